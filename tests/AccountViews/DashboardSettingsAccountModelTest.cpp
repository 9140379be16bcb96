/*
 * Checks how a picture file becomes an avatar upload and how the account settings model moves
 * through profile saving, e-mail and WeChat binding, removal and ID copying. Real image files go
 * to the preparer directly or through the model, while account calls go to a scripted set of
 * actions. Those actions park their completion, so a test can inspect the busy phase, cancel or
 * start something else, and then deliver the answer by hand. Signing an account in through
 * synchronizeAccount comes first in the model tests, because what the model accepts depends on
 * what that account has bound.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <fstream>

#include "AccountViews/AccountViewsTestUsers.h"
#include "Mirel/Account/Models/DashboardAvatarPreparer.h"
#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::account::testing {
namespace {

using Kind = DashboardAvatarPreparationError::Kind;
using ConnectionKind = DashboardSettingsConnectionPhase::Kind;
namespace fs = std::filesystem;

class AvatarFiles {
public:
    // The encoder follows format and ignores the suffix in name, so a test can store PNG data
    // under a .jpg name and the reverse.
    fs::path image(int width, int height, const char* format, const std::string& name,
                   QColor fill = Qt::red) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(fill);
        const fs::path file = folder.path() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), format));
        return file;
    }
    fs::path bytes(const std::string& content, const std::string& name) {
        const fs::path file = folder.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out. Binary mode keeps line-feed bytes untouched, which the
        // PNG signature case relies on.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    mirel::testing::TemporaryDirectory folder;
};

// Returns the kind of the preparation error; an exception of another type passes through and fails
// the test. If preparation succeeds, the failure is recorded here and encodeFailed is returned, a
// kind no caller expects, so the caller's comparison fails too.
Kind failureOf(const fs::path& file) {
    try {
        DashboardAvatarPreparer::prepare(file);
    } catch (const DashboardAvatarPreparationError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "prepared " << file;
    return Kind::encodeFailed;
}

TEST(DashboardAvatarPreparer, MakesA512JPEGOnWhiteFromEitherFormat) {
    AvatarFiles files;
    const auto prepared = DashboardAvatarPreparer::prepare(
        files.image(1000, 600, "PNG", "wide.jpg", Qt::transparent));
    EXPECT_EQ(prepared.upload.fileName, "avatar.jpg");
    EXPECT_EQ(prepared.upload.contentType, "image/jpeg");
    EXPECT_EQ(prepared.upload.pixelWidth, 512);
    EXPECT_EQ(prepared.upload.pixelHeight, 512);
    EXPECT_TRUE(prepared.upload.data.starts_with("\xFF\xD8\xFF"));
    EXPECT_EQ(prepared.preview.size(), QSize(512, 512));
    // Qt::transparent has zero colour channels, so merely dropping alpha would give a gray near 0.
    // The bound is 240 rather than 255 because JPEG is lossy.
    EXPECT_GT(qGray(prepared.preview.pixel(256, 256)), 240);  // transparency became white
    // 128 pixels a side is accepted although the result is larger, while 127 is refused in the
    // next test, which pins the lower limit.
    EXPECT_NO_THROW(DashboardAvatarPreparer::prepare(files.image(128, 128, "JPEG", "small.png")));
    AccountUseCases::validateAvatar(prepared.upload);
}

TEST(DashboardAvatarPreparer, RefusesWhatCannotBeAnAvatar) {
    AvatarFiles files;
    EXPECT_EQ(failureOf(files.bytes("", "empty.png")), Kind::unreadable);
    EXPECT_EQ(failureOf(files.folder.path() / "missing.png"), Kind::unreadable);
    // 5242881 is 5 × 1024 × 1024 + 1. The content is no picture either, so expecting tooLarge also
    // fixes the order: size is judged before format.
    EXPECT_EQ(failureOf(files.bytes(std::string(5242881, 'x'), "big.png")), Kind::tooLarge);
    EXPECT_EQ(failureOf(files.bytes("\xFF\xD8", "short.jpg")), Kind::unsupportedFormat);
    // The .png name does not help: the format is recognised from the content.
    EXPECT_EQ(failureOf(files.bytes("GIF89a....", "anim.png")), Kind::unsupportedFormat);
    // A complete PNG signature followed by junk counts as damaged, not as an unsupported format,
    // because the type was recognised before decoding failed.
    EXPECT_EQ(failureOf(files.bytes(std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", "bad.png")),
              Kind::damaged);
    // One side out of range is enough: 500 is acceptable but 127 is not, and below 4097 is too
    // long although 200 is fine.
    EXPECT_EQ(failureOf(files.image(127, 500, "PNG", "narrow.png")), Kind::invalidDimensions);
    EXPECT_EQ(failureOf(files.image(4097, 200, "PNG", "long.png")), Kind::invalidDimensions);
}

// Actions whose answers the test gives by hand.
struct ScriptedActions {
    // The lambdas capture this, so the script has to stay in place and outlive the model that
    // holds them. The tests declare it before the model for that reason.
    DashboardSettingsAccountActions actions() {
        DashboardSettingsAccountActions result;
        result.saveProfile = [this](const std::string& name,
                                    const std::optional<AccountAvatarUpload>&, std::stop_token,
                                    auto done) {
            savedNames.push_back(name);
            pendingUser = done;
        };
        // Answers before returning, unlike the account actions, so a test sees the model already
        // waiting for the code right after it asks for one. The reply is the same whatever address
        // was sent.
        result.sendBindingEmailCode = [this](const std::string& email, std::stop_token, auto done) {
            sentEmails.push_back(email);
            done(support::Outcome<SendAccountBindingEmailCodeResult>::success(
                {"ada@example.com", "request_1", {}, {}}));
        };
        result.bindEmail = [this](const std::string&, const std::string&, std::stop_token,
                                  auto done) { pendingUser = done; };
        result.bindWechat = [this](DashboardAccountModel::OpenWechatAuthorization, std::stop_token,
                                   auto done) { pendingUser = done; };
        result.unbindEmail = [this](std::stop_token, auto done) { pendingUser = done; };
        result.unbindWechat = [this](std::stop_token, auto done) { pendingUser = done; };
        result.copyAccountID = [this]() -> std::string {
            if (copyFails) {
                throw AccountIDCopyFailure(AccountIDCopyFailure::Code::clipboardUnavailable,
                                           "暂时无法复制用户 ID。", true, true, "请再次点击复制。");
            }
            return "1234567890";
        };
        return result;
    }
    std::vector<std::string> savedNames;
    std::vector<std::string> sentEmails;
    // One slot shared by saving, both bindings and both removals: a newer action overwrites the
    // older completion. It is empty until one of them starts, which shows whether a request
    // reached the actions.
    DashboardAccountModel::Completion<AccountUser> pendingUser;
    bool copyFails = false;
};

// A chosen picture is read and prepared off the window thread: the call returns at once, the
// newest choice is the one shown, a file that is no picture fails the profile, and a picture
// still being read when the account signs out is dropped.
TEST(DashboardSettingsAccountModel, AvatarsArePreparedInTheBackground) {
    ScriptedActions script;
    AvatarFiles files;
    DashboardSettingsAccountModel model(script.actions());
    model.synchronizeAccount(person("ada@example.com", false), QImage());
    model.importAvatar(files.image(600, 600, "PNG", "red.png", Qt::red));
    model.importAvatar(files.image(600, 600, "PNG", "blue.png", Qt::blue));
    // Nothing has run the event loop since the import, so an image here would mean the work was
    // done inside the call.
    EXPECT_TRUE(model.avatarImage().isNull());
    // Waiting processes events, which lets the background result arrive. The first image to appear
    // must already be blue; accepting the superseded red one would end the wait early and fail the
    // colour checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.avatarImage().isNull(); }, 30000));
    EXPECT_GT(model.avatarImage().pixelColor(256, 256).blue(), 200);
    EXPECT_LT(model.avatarImage().pixelColor(256, 256).red(), 60);
    // The display name was not touched, so the picture alone makes the profile dirty.
    EXPECT_TRUE(model.profileIsDirty());

    model.importAvatar(files.bytes("not a picture", "broken.png"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.profilePhase().kind == DashboardSettingsProfilePhase::Kind::failed; },
        30000));

    model.cancelProfileChanges();
    model.importAvatar(files.image(600, 600, "PNG", "green.png", Qt::green));
    // Signs out with no event processing since the green import, so its result is still
    // outstanding.
    model.synchronizeAccount(std::nullopt, QImage());
    // A later import's arrival shows the signed-out one was dropped, not merely slower.
    model.synchronizeAccount(person("ada@example.com", false), QImage());
    model.importAvatar(files.image(600, 600, "PNG", "red-again.png", Qt::red));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.avatarImage().isNull(); }, 30000));
    // Separates the candidates: green and the earlier blue both have almost no red, so either one
    // showing up here fails.
    EXPECT_GT(model.avatarImage().pixelColor(256, 256).red(), 200);
}

TEST(DashboardSettingsAccountModel, ProfileValidationAndSaving) {
    ScriptedActions script;
    DashboardSettingsAccountModel model(script.actions());
    model.synchronizeAccount(person("ada@example.com", false), QImage());
    // Trailing spaces are trimmed before comparing with the committed name, so this is no change.
    model.setDraftDisplayName("Ada  ");
    EXPECT_FALSE(model.profileIsDirty());
    // One character is below the minimum of 2, so saving stops at validation and the action is not
    // called.
    model.setDraftDisplayName("A");
    model.saveProfile();
    EXPECT_EQ(model.profilePhase().message, "Check your profile.");
    EXPECT_EQ(model.displayNameValidationMessage(), "Enter 2–20 characters");
    EXPECT_TRUE(script.savedNames.empty());
    model.setDraftDisplayName("  Grace ");
    EXPECT_FALSE(model.displayNameValidationMessage());
    std::vector<QString> toasts;
    QObject::connect(
        &model, &DashboardSettingsAccountModel::toastRequested,
        [&toasts](const QString& message, const QString&) { toasts.push_back(message); });
    model.saveProfile();
    // The action receives the trimmed name: "  Grace " arrives as "Grace".
    ASSERT_EQ(script.savedNames, std::vector<std::string>{"Grace"});
    EXPECT_EQ(model.profilePhase().kind, DashboardSettingsProfilePhase::Kind::saving);
    model.cancelProfileChanges();  // ignored while saving
    // The answer carries the new name, as the model takes its committed state from the returned
    // account.
    AccountUser grace = person("ada@example.com", false);
    grace.displayName = "Grace";
    script.pendingUser(support::Outcome<AccountUser>::success(grace));
    EXPECT_EQ(model.profilePhase().kind, DashboardSettingsProfilePhase::Kind::saved);
    EXPECT_EQ(model.committedDisplayName(), "Grace");
    EXPECT_EQ(toasts, std::vector<QString>{"Saved"});
}

TEST(DashboardSettingsAccountModel, SignInMethodsFollowTheirPhases) {
    ScriptedActions script;
    DashboardSettingsAccountModel model(script.actions());
    // Switches the model's texts to Chinese, which the alert and toast checks below expect; the
    // tests that skip this call expect English.
    model.setEnglish(false);
    model.synchronizeAccount(person(std::nullopt, true), QImage());
    model.presentEmailBinding();
    ASSERT_TRUE(model.showsEmailBinding());
    model.setBindingEmail("  Ada@Example.COM ");
    model.sendBindingEmailCode();
    // The address is trimmed and lowercased before it is sent.
    EXPECT_EQ(script.sentEmails, std::vector<std::string>{"ada@example.com"});
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::awaitingEmailCode);
    model.setBindingEmailCode("123456");
    model.bindEmail();
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::bindingEmail);
    // The parked completion is never answered here, so the model must return to idle by itself,
    // closing the form and dropping the challenge.
    model.cancelConnectionWork();
    EXPECT_FALSE(model.showsEmailBinding());
    EXPECT_FALSE(model.emailBindingChallenge());
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::idle);

    // A conflict while binding WeChat shows an alert; removal toasts name the method.
    model.synchronizeAccount(person("ada@example.com", false), QImage());
    // Needs an account without WeChat, otherwise the request is ignored. The script never calls
    // the authorization callback, so null will do.
    model.bindWechat(nullptr);
    script.pendingUser(support::Outcome<AccountUser>::failure(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::conflict, "该微信已被其他账号绑定", false))));
    ASSERT_TRUE(model.connectionAlert());
    EXPECT_EQ(model.connectionAlert()->title, "无法绑定微信");
    // A conflict goes to the alert and leaves the phase idle, unlike the failures in the next test
    // that end in the failed phase.
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::idle);

    std::vector<QString> toasts;
    QObject::connect(
        &model, &DashboardSettingsAccountModel::toastRequested,
        [&toasts](const QString& message, const QString&) { toasts.push_back(message); });
    model.setPendingConnectionRemoval(DashboardSettingsConnectionKind::email);
    model.confirmConnectionRemoval(DashboardSettingsConnectionKind::email);
    EXPECT_FALSE(model.pendingConnectionRemoval());
    // The returned account has no e-mail, and that is what clears boundEmail.
    script.pendingUser(support::Outcome<AccountUser>::success(person(std::nullopt, true)));
    EXPECT_EQ(toasts, std::vector<QString>{"邮箱已解绑"});
    EXPECT_FALSE(model.boundEmail());

    script.copyFails = true;
    // Clears the WeChat alert, so the one checked next can only come from copying.
    model.dismissConnectionAlert();
    model.copyAccountID();
    ASSERT_TRUE(model.connectionAlert());
    // The alert joins the failure's message and its recovery hint with a line break.
    EXPECT_EQ(model.connectionAlert()->message, "暂时无法复制用户 ID。\n请再次点击复制。");
    EXPECT_FALSE(model.isCopyingAccountID());
}

// A binding or removal the account ends with `cancelled` by itself failed and says so; one this
// model cancelled, or a bare cancellation, returns silently to where the user was.
TEST(DashboardSettingsAccountModel, OnlyItsOwnCancellationIsSilentForBindingAndRemoval) {
    ScriptedActions script;
    DashboardSettingsAccountModel model(script.actions());
    model.synchronizeAccount(person(std::nullopt, true), QImage());
    const auto fail = [&script](std::exception_ptr error) {
        script.pendingUser(support::Outcome<AccountUser>::failure(std::move(error)));
    };
    const std::string cancelledText = AccountFailure::cancelled().message;

    model.presentEmailBinding();
    model.setBindingEmail("ada@example.com");
    model.sendBindingEmailCode();
    model.setBindingEmailCode("123456");
    model.bindEmail();
    // The model cancelled nothing, so this counts as a real failure and its text is shown.
    fail(std::make_exception_ptr(AccountFailure::cancelled()));
    EXPECT_EQ(model.connectionPhase(),
              (DashboardSettingsConnectionPhase{ConnectionKind::failed, {}, cancelledText}));
    // Retrying straight from the failed phase works because the challenge and the typed code were
    // kept.
    model.bindEmail();
    fail(std::make_exception_ptr(support::OperationCancelled()));
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::awaitingEmailCode);
    EXPECT_TRUE(model.emailBindingChallenge());
    EXPECT_TRUE(model.showsEmailBinding());

    model.confirmConnectionRemoval(DashboardSettingsConnectionKind::wechat);
    fail(std::make_exception_ptr(AccountFailure::cancelled()));
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::failed);
    model.confirmConnectionRemoval(DashboardSettingsConnectionKind::wechat);
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::unbinding);
    model.cancelConnectionRemoval();  // the confirmation is gone already: nothing to drop
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::unbinding);
    model.cancelConnectionWork();
    // The same error that produced the failed phase above is now silent, because the model itself
    // cancelled this removal first.
    fail(std::make_exception_ptr(AccountFailure::cancelled()));
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::idle);
    EXPECT_FALSE(model.connectionAlert());
}

// Refused preconditions change nothing and start nothing.
TEST(DashboardSettingsAccountModel, RefusedSignInMethodRequestsDoNothing) {
    ScriptedActions script;
    DashboardSettingsAccountModel model(script.actions());
    model.synchronizeAccount(person("ada@example.com", true), QImage());
    model.presentEmailBinding();  // an e-mail is bound already
    EXPECT_FALSE(model.showsEmailBinding());
    // A code alone is not enough: the form never opened, so no challenge exists to bind with.
    model.setBindingEmailCode("123456");
    model.bindEmail();          // no challenge
    model.bindWechat(nullptr);  // WeChat is bound already
    EXPECT_EQ(model.connectionPhase().kind, ConnectionKind::idle);
    EXPECT_FALSE(script.pendingUser);

    std::vector<QString> toasts;
    QObject::connect(
        &model, &DashboardSettingsAccountModel::toastRequested,
        [&toasts](const QString& message, const QString&) { toasts.push_back(message); });
    model.confirmConnectionRemoval(DashboardSettingsConnectionKind::wechat);
    // Had this second removal started, it would have replaced the parked completion and the toast
    // would name the e-mail instead of WeChat.
    model.confirmConnectionRemoval(DashboardSettingsConnectionKind::email);  // one at a time
    script.pendingUser(support::Outcome<AccountUser>::success(person("ada@example.com", false)));
    EXPECT_EQ(toasts, std::vector<QString>{"WeChat unbound"});
    EXPECT_FALSE(model.isWechatBound());
    EXPECT_TRUE(model.boundEmail());
}

}  // namespace
}  // namespace mirel::account::testing
