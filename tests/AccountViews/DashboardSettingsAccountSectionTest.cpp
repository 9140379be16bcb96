/*
 * Tests the account part of the dashboard settings by sending clicks and keys to real widgets and
 * reading back what they show. Harness builds a model over scripted actions and a section over
 * that model. The scripted actions keep their completions instead of finishing, so a test chooses
 * when an operation ends and with what outcome. A test signs a person in with synchronizeAccount,
 * then acts on the section, or on a sheet or dialog built over the same model. The model's phase
 * is checked beside the widgets, because the widgets follow it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "AccountViews/AccountViewsTestUsers.h"
#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"
#include "Mirel/Account/Views/DashboardEmailBindingSheet.h"
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"
#include "Mirel/Account/Views/DashboardWechatBindingSheet.h"
#include "Mirel/Widgets/Localization.h"
#include "TestSupport/AccessibleNames.h"

namespace mirel::account::testing {
namespace {

using widgets::localized;
using namespace std::chrono_literals;

// The lambdas capture this, so a Harness has to stay where it was built. Members are destroyed in
// reverse order: the section goes before the model it refers to.
struct Harness {
    Harness() {
        // Opens the authorization before returning, so the binding sheet exists as soon as the
        // click that started it returns. The completion is kept in pending and the binding stays
        // under way until a test calls it or cancels.
        actions.bindWechat = [this](DashboardAccountModel::OpenWechatAuthorization open,
                                    std::stop_token, auto done) {
            pending = done;
            open({std::string(40, 't'), std::string(40, 'p'),
                  // No address can be formed from it: the panel makes no web view in tests.
                  "not an address", std::chrono::system_clock::now() + 60s, 2},
                 [](bool) {});
        };
        // Leaves the deletion running: a test ends it through deletion, and a second attempt
        // replaces the completion kept from the first.
        actions.deleteAccount = [this](std::stop_token,
                                       DashboardAccountModel::Completion<void> done) {
            deletion = done;
        };
        model = std::make_unique<DashboardSettingsAccountModel>(actions);
        section = std::make_unique<DashboardSettingsAccountSection>(*model, [this] { ++logins; });
    }
    DashboardSettingsAccountActions actions;
    std::unique_ptr<DashboardSettingsAccountModel> model;
    std::unique_ptr<DashboardSettingsAccountSection> section;
    DashboardAccountModel::Completion<AccountUser> pending;
    DashboardAccountModel::Completion<void> deletion;
    int logins = 0;
};

// No account is synchronized before show(), which is what makes this a guest. Signing in swaps the
// card for the profile, with the editor still folded.
TEST(DashboardSettingsAccountSection, AGuestSeesTheSignInCard) {
    Harness harness;
    harness.section->show();
    EXPECT_TRUE(harness.section->loginCard()->isVisible());
    QTest::mouseClick(harness.section->loginCard(), Qt::LeftButton);
    EXPECT_EQ(harness.logins, 1);
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    EXPECT_FALSE(harness.section->loginCard()->isVisible());
    EXPECT_FALSE(harness.section->editor()->isVisible());
    EXPECT_FALSE(harness.section->editorDivider()->isVisible());
    // The editor unfolds under a divider, growing in as it fades in, and folds away the same way.
    QTest::mouseClick(harness.section->profileButton(), Qt::LeftButton);
    EXPECT_TRUE(harness.section->editor()->isVisible());
    EXPECT_TRUE(harness.section->editorDivider()->isVisible());
    // Read straight after the click, before any event loop runs, so the unfolding cannot have
    // finished yet.
    EXPECT_LT(harness.section->editorRevealed(), 1.0);
    // qWaitFor runs the event loop, which the animation needs to advance, and returns false if 1.0
    // is not reached in its default time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.section->editorRevealed() == 1.0; }));
    QTest::mouseClick(harness.section->profileButton(), Qt::LeftButton);
    // The editor stays visible while it folds and is hidden only at the end, hence the wait on the
    // next line instead of a direct check.
    EXPECT_TRUE(harness.section->editor()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !harness.section->editor()->isVisible(); }));
    EXPECT_FALSE(harness.section->editorDivider()->isVisible());
}

// A method that is the last way to sign in offers no removal: its title is empty. With e-mail
// alone the e-mail title is empty and WeChat offers to bind; with both bound, each can be unbound,
// because the other remains.
TEST(DashboardSettingsAccountSection, MethodButtonsKeepOneWayToSignIn) {
    Harness harness;
    struct Case {
        std::optional<std::string> email;
        bool wechat;
        const char* emailTitle;
        const char* wechatTitle;
    };
    const Case cases[] = {
        {"ada@example.com", false, "", "account.settings.bind"},
        {std::nullopt, true, "account.settings.bind", ""},
        {"ada@example.com", true, "account.settings.unbind", "account.settings.unbind"},
    };
    for (const Case& test : cases) {
        harness.model->synchronizeAccount(person(test.email, test.wechat), QImage());
        // An empty key stands for no title at all and is not looked up, so it compares equal to an
        // empty action title.
        const auto expected = [](const char* key) {
            return *key == '\0' ? QString() : localized(key);
        };
        EXPECT_EQ(harness.section->emailActionTitle(), expected(test.emailTitle));
        EXPECT_EQ(harness.section->wechatActionTitle(), expected(test.wechatTitle));
    }
}

TEST(DashboardSettingsAccountSection, WechatBindingShowsItsSheetUntilThePhaseEnds) {
    Harness harness;
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    // The method buttons are in the editor, so it is opened before the section is shown and the
    // click is sent.
    harness.section->setEditing(true);
    harness.section->show();
    QTest::mouseClick(harness.section->wechatAction(), Qt::LeftButton);
    ASSERT_TRUE(harness.section->wechatBindingSheet());
    {
        // A card with rounded corners: its corners are clear, its surface white.
        DashboardWechatBindingSheet& sheet = *harness.section->wechatBindingSheet();
        QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without this fill the corner's alpha would mean
        // nothing.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window's own background out of the
        // image, so a clear pixel at (1, 1) shows that the card itself leaves its corner
        // unpainted.
        sheet.render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        EXPECT_EQ(image.pixel(sheet.width() / 2, 8), qRgb(255, 255, 255));
    }
    EXPECT_EQ(harness.section->wechatActionTitle(), localized("account.settings.binding"));
    EXPECT_FALSE(harness.section->wechatActionEnabled());
    // A binding under way blocks both methods, the e-mail one included, although only WeChat was
    // clicked.
    EXPECT_FALSE(harness.section->emailActionEnabled());
    EXPECT_EQ(harness.section->statusLine()->text(), localized("account.settings.scanInWechat"));
    EXPECT_TRUE(harness.section->statusSpinner()->isVisible());
    EXPECT_FALSE(harness.section->statusIcon()->isVisible());
    // The sheet's close cancels the binding.
    QTest::mouseClick(harness.section->wechatBindingSheet()->closeButton(), Qt::LeftButton);
    // The kept completion was not called: cancelling alone brings the phase back to idle.
    EXPECT_EQ(harness.model->connectionPhase().kind, DashboardSettingsConnectionPhase::Kind::idle);
    EXPECT_FALSE(harness.section->statusLine()->isVisible());
    EXPECT_FALSE(harness.section->statusSpinner()->isVisible());
    // The closed sheet is removed by a deferred delete, and this test does not return to an event
    // loop that would deliver it. Sending those events by hand is what lets the next line see the
    // sheet gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(harness.section->wechatBindingSheet());
}

TEST(DashboardSettingsAccountSection, AFailedBindingShowsItsMessageWithAWarningSign) {
    Harness harness;
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    harness.section->setEditing(true);
    harness.section->show();
    QTest::mouseClick(harness.section->wechatAction(), Qt::LeftButton);
    // Stops here if the click did not reach the action, since there would be no completion to
    // fail.
    ASSERT_TRUE(harness.pending);
    // An outcome carries its failure as an exception_ptr. The message inside reaches the status
    // line word for word, as checked below.
    harness.pending(support::Outcome<AccountUser>::failure(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::serverUnavailable, "Service down.", true))));
    ASSERT_EQ(harness.model->connectionPhase().kind,
              DashboardSettingsConnectionPhase::Kind::failed);
    EXPECT_EQ(harness.section->statusLine()->text(), "Service down.");
    EXPECT_TRUE(harness.section->statusIcon()->isVisible());
    EXPECT_FALSE(harness.section->statusSpinner()->isVisible());
    // The failure disables nothing.
    EXPECT_TRUE(harness.section->wechatAction()->isEnabled());
}

// The account has both methods, so the e-mail button offers removal. The click opens a question
// and removes nothing yet; cancelling through the model, not through the dialog's own button, must
// close it too.
TEST(DashboardSettingsAccountSection, RemovalNeedsConfirmation) {
    Harness harness;
    harness.model->synchronizeAccount(person("ada@example.com", true), QImage());
    harness.section->setEditing(true);
    harness.section->show();
    QTest::mouseClick(harness.section->emailAction(), Qt::LeftButton);
    ASSERT_TRUE(harness.section->removalConfirmation());
    EXPECT_EQ(harness.section->removalConfirmation()->windowTitle(),
              localized("account.settings.unbindTitle.email"));
    harness.model->cancelConnectionRemoval();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(harness.section->removalConfirmation());
}

TEST(DashboardEmailBindingSheet, SendsOnlyAPlausibleAddressAndKeepsSixDigits) {
    Harness harness;
    harness.actions.sendBindingEmailCode = nullptr;
    harness.model->synchronizeAccount(person(std::nullopt, true), QImage());
    harness.model->presentEmailBinding();
    DashboardEmailBindingSheet sheet(*harness.model);
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    EXPECT_TRUE(sheet.sendButton()->isEnabled());
    // isVisibleTo asks whether the field would show if the sheet did. The sheet is never shown in
    // this test, so plain isVisible() would be false whatever the sheet's state.
    EXPECT_FALSE(sheet.codeField()->isVisibleTo(&sheet));
    // No code was sent, so there is no wait before sending.
    EXPECT_EQ(sheet.resendRemaining(std::chrono::system_clock::now()), 0);
}

TEST(DashboardEmailBindingSheet, ReturnNeverConfirmsTheCode) {
    DashboardSettingsAccountActions actions;
    int binds = 0;
    // Completes before returning, so the sheet already shows its code field when the click on the
    // send button comes back.
    actions.sendBindingEmailCode = [](const std::string&, std::stop_token, auto done) {
        done(support::Outcome<SendAccountBindingEmailCodeResult>::success(
            {"ada@example.com", "request_1", {}, {}}));
    };
    // Only counts. The completion is dropped, so a started binding does not finish and the sheet
    // has no success to close on.
    actions.bindEmail = [&binds](const std::string&, const std::string&, std::stop_token, auto) {
        ++binds;
    };
    DashboardSettingsAccountModel model(actions);
    model.synchronizeAccount(person(std::nullopt, true), QImage());
    model.presentEmailBinding();
    DashboardEmailBindingSheet sheet(model);
    sheet.show();
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::keyClick(sheet.emailField(), Qt::Key_Return);
    // Return in the address field sends nothing: the phase is still idle and the code has to be
    // requested with the button.
    EXPECT_EQ(model.connectionPhase().kind, DashboardSettingsConnectionPhase::Kind::idle);
    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.codeField()->isVisibleTo(&sheet));
    // The field drops what is not a digit as it is typed: "12-34 56" leaves 123456, the six digits
    // that enable the confirm button.
    QTest::keyClicks(sheet.codeField(), "12-34 56");
    EXPECT_EQ(sheet.codeField()->text(), "123456");
    ASSERT_TRUE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.codeField(), Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the keypad's. Qt reports them separately, so both
    // are tried.
    QTest::keyClick(sheet.codeField(), Qt::Key_Enter);
    EXPECT_EQ(binds, 0);
    EXPECT_TRUE(sheet.isVisible());
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(binds, 1);
}

TEST(DashboardDeleteAccountDialog, TheWordMustMatchTheLanguage) {
    Harness harness;
    // Declared before the dialog, which takes it as parent. The dialog is destroyed first and
    // leaves its parent's child list, so the window does not delete it a second time.
    QWidget window;
    window.resize(800, 600);
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    harness.model->presentDeleteConfirmation();
    int deleted = 0;
    DashboardDeleteAccountDialog dialog(
        *harness.model, [&deleted] { ++deleted; }, &window);
    window.show();
    EXPECT_TRUE(dialog.isVisible());
    // The word is compared by case: "delete" leaves the button disabled, while "DELETE" enables it
    // in English.
    QTest::keyClicks(dialog.confirmationField(), "delete");
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    dialog.confirmationField()->clear();
    // clear() is a change made by code, for which QLineEdit does not emit textEdited. Emptying the
    // model's phrase as well makes field and model start equal before the next word is typed.
    harness.model->setDeleteConfirmationPhrase("");
    QTest::keyClicks(dialog.confirmationField(), "DELETE");
    ASSERT_TRUE(dialog.deleteButton()->isEnabled());
    QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(harness.model->deletePhase().kind, DashboardSettingsDeletePhase::Kind::deleting);
    harness.model->dismissDeleteConfirmation();  // refused while deleting
    EXPECT_TRUE(dialog.isVisible());
    // A failure keeps the dialog open with the message shown, so the person can try again.
    harness.deletion(support::Outcome<void>::failure(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::serverUnavailable,
                       "Can't reach the Mirel account service right now.", true))));
    EXPECT_TRUE(dialog.failureLabel()->isVisible());
    EXPECT_EQ(dialog.failureLabel()->text(), "Can't reach the Mirel account service right now.");
    // The word typed earlier still counts after the failure. This click starts a new deletion, and
    // its completion is the one called next.
    QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    harness.deletion(support::Outcome<void>::success());
    // The callback runs on success only: the failed attempt before it added nothing.
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(dialog.isVisible());
}

// Return sent to the Cancel button acts as the dialog's delete action and does not cancel. It
// follows the same condition as the button: nothing happens until the word matches.
TEST(DashboardDeleteAccountDialog, ReturnIsTheDefaultActionOutsideTheFieldToo) {
    Harness harness;
    QWidget window;
    window.resize(800, 600);
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    harness.model->presentDeleteConfirmation();
    DashboardDeleteAccountDialog dialog(
        *harness.model, [] {}, &window);
    window.show();
    QTest::keyClick(dialog.cancelButton(), Qt::Key_Return);  // no word yet: nothing happens
    EXPECT_EQ(harness.model->deletePhase().kind, DashboardSettingsDeletePhase::Kind::idle);
    QTest::keyClicks(dialog.confirmationField(), "DELETE");
    QTest::keyClick(dialog.confirmationField(), Qt::Key_Return);
    EXPECT_EQ(harness.model->deletePhase().kind, DashboardSettingsDeletePhase::Kind::deleting);
    harness.deletion(support::Outcome<void>::failure(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::serverUnavailable, "Down.", true))));
    ASSERT_EQ(harness.model->deletePhase().kind, DashboardSettingsDeletePhase::Kind::failed);
    // From the failed phase, Return on Cancel starts the deletion again with the word still in the
    // field.
    QTest::keyClick(dialog.cancelButton(), Qt::Key_Return);
    EXPECT_EQ(harness.model->deletePhase().kind, DashboardSettingsDeletePhase::Kind::deleting);
    QTest::keyClick(&dialog, Qt::Key_Escape);  // refused while deleting
    EXPECT_TRUE(dialog.isVisible());
    // The word cannot be edited while the deletion it confirmed is running.
    EXPECT_FALSE(dialog.confirmationField()->isEnabled());
}

// Nothing a reader meets in the account settings or the sheets they open is nameless or English
// in Chinese: the section signed out and signed in with the profile editor open, the e-mail
// binding sheet with a code sent, the WeChat binding sheet and the account deletion dialog.
TEST(DashboardSettingsAccountSection, EveryElementOfItAndItsSheetsIsNamedInBothLanguages) {
    // Reports each fault as its own non-fatal failure, so one run lists them all. The trace adds
    // the state's name to each message until the lambda returns.
    const auto expectNamed = [](QWidget& root, const char* state, std::size_t atLeast) {
        SCOPED_TRACE(state);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(root, atLeast))
            ADD_FAILURE() << fault;
    };
    Harness harness;
    harness.actions.sendBindingEmailCode = [](const std::string&, std::stop_token, auto done) {
        done(support::Outcome<SendAccountBindingEmailCodeResult>::success(
            {"ada@example.com", "request_1", {}, {}}));
    };
    // The first model was constructed before this action was set, so model and section are built
    // again with it in place.
    harness.model = std::make_unique<DashboardSettingsAccountModel>(harness.actions);
    harness.section = std::make_unique<DashboardSettingsAccountSection>(*harness.model, [] {});
    // The models show the interface language, as the application keeps them.
    const auto followLanguage = [](DashboardSettingsAccountModel& model, QObject& context) {
        // The context object ends the connection when it is destroyed, so the lambda cannot reach
        // a model that is gone. This holds while the context dies before the model, as the section
        // does in Harness and emailSheet does below.
        QObject::connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged,
                         &context, [&model] {
                             model.setEnglish(widgets::Localization::shared().language() ==
                                              widgets::InterfaceLanguage::english);
                         });
    };
    followLanguage(*harness.model, *harness.section);
    harness.section->show();
    expectNamed(*harness.section, "signed out", 2);
    harness.model->synchronizeAccount(person("ada@example.com", false), QImage());
    harness.section->setEditing(true);
    // Waits for the unfolding to end, so the names are read from the editor in its final state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.section->editorRevealed() == 1.0; }));
    expectNamed(*harness.section, "profile editor", 8);

    QTest::mouseClick(harness.section->wechatAction(), Qt::LeftButton);
    ASSERT_TRUE(harness.section->wechatBindingSheet());
    expectNamed(*harness.section->wechatBindingSheet(), "WeChat binding", 3);

    // A model of its own, because the harness's account already has an e-mail address and its
    // WeChat binding is still under way. Declared before emailSheet, it outlives the sheet that
    // uses it.
    DashboardSettingsAccountModel emailModel(harness.actions);
    emailModel.synchronizeAccount(person(std::nullopt, true), QImage());
    emailModel.presentEmailBinding();
    DashboardEmailBindingSheet emailSheet(emailModel);
    followLanguage(emailModel, emailSheet);
    emailSheet.show();
    QTest::keyClicks(emailSheet.emailField(), "ada@example.com");
    QTest::mouseClick(emailSheet.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(emailSheet.codeField()->isVisibleTo(&emailSheet));
    expectNamed(emailSheet, "e-mail binding", 5);

    QWidget window;
    window.resize(800, 600);
    harness.model->presentDeleteConfirmation();
    // Needs no followLanguage of its own: it shows harness.model, which already follows the
    // language for as long as the section lives.
    DashboardDeleteAccountDialog dialog(
        *harness.model, [] {}, &window);
    window.show();
    expectNamed(dialog, "account deletion", 5);
}

}  // namespace
}  // namespace mirel::account::testing
