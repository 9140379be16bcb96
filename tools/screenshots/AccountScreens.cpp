// Writes PNGs of the account views with a made-up account service, in English and Simplified
// Chinese, off screen: the login sheet in each phase, <output>/<lang>-login-sheet.png (the
// address typed), -login-agreement.png (Get Code asks for the agreement first),
// -login-code-sent.png, -login-entering.png (three digits typed), -login-verifying.png,
// -login-invalid.png (a wrong code), -login-expired.png, -login-editing.png (the address being
// changed after a code was sent), -login-rate-limited.png and -login-wechat.png (WeChat first);
// <output>/<lang>-settings-account.png (signed in, the profile editor unfolded, a failed
// binding), <output>/<lang>-wechat-panel.png (connecting) and
// <output>/<lang>-wechat-panel-failed.png (the page did not load), and
// <output>/<lang>-delete-account.png (the confirmation word typed) and
// <output>/<lang>-bind-email.png (a code sent, its confirmation failed) and
// <output>/<lang>-bind-wechat.png (the WeChat binding sheet, its page not loaded) and
// <output>/<lang>-delete-account-failed.png (a deletion the service refused).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QPushButton>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/UnconfiguredAccountService.h"
#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"
#include "Mirel/Account/Views/DashboardEmailBindingSheet.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"
#include "Mirel/Account/Views/DashboardWechatBindingSheet.h"
#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

namespace {

using namespace mirel;

// Runs the event loop in 5 ms steps until the condition holds, so queued work and repaints go on
// meanwhile. It gives up after 400 rounds, about two seconds, and returns nothing: the caller goes
// on either way. A condition that already holds returns at once without handling any event.
void waitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 400 && !condition(); ++round) {
        QTest::qWait(5);
    }
}

// Answers a code request at once (or with a rate limit); a sign-in waits until released and
// then finds the code wrong; everything else as an unconfigured build does.
class ScreenshotAccountService final : public account::UnconfiguredAccountService {
public:
    account::SendAccountEmailCodeResult sendEmailCode(
        const account::SendAccountEmailCodeRequest& request, std::stop_token) override {
        // Read at each request, so one service can first send a code and later refuse, once main
        // sets the flag.
        if (rateLimited) {
            throw account::AccountFailure(account::AccountFailure::Code::rateLimited,
                                          "Too many requests.", true, true, 45);
        }
        // Taken once, so that both times below count from the same instant: 600 seconds for the
        // first and 42 for the second. The expired picture depends on the first being shorter than
        // the 11 minutes main adds to the clock.
        const auto now = std::chrono::system_clock::now();
        // The answer carries the request's own ID back, but the address is fixed, so main has to
        // type the same one.
        return {"ada@example.com", request.requestID, now + std::chrono::seconds(600),
                now + std::chrono::seconds(42)};
    }
    account::LoginAccountResult login(const account::LoginAccountWithEmailCodeRequest&,
                                      std::stop_token stop) override {
        // Blocks the calling thread, so it has to run away from the GUI thread: main takes the
        // verifying picture and sets release while this loop is still waiting. A stop request ends
        // the loop too, so a cancelled sign-in does not hang.
        while (!release && !stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Reached after a release and after a stop alike; no path through this method returns a
        // result.
        throw account::AccountFailure(account::AccountFailure::Code::invalidVerificationCode,
                                      "Incorrect code.", false);
    }
    // WeChat stays connecting until released.
    account::StartAccountWechatLoginResult startWechatLogin(
        const account::StartAccountWechatLoginRequest& request, std::stop_token stop) override {
        // The same hold as in login, with the same flag. Because one flag releases both, the
        // WeChat picture uses a service of its own.
        while (!release && !stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return account::UnconfiguredAccountService::startWechatLogin(request, stop);
    }
    // Atomic because main sets it while a held call reads it on another thread. It is not set
    // back, so after a release later calls on the same service pass straight through.
    std::atomic<bool> release{false};
    std::atomic<bool> rateLimited{false};
};

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, since Qt picks its platform plugin there. It
    // also replaces a value the caller's environment may have set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    // Creates missing parent folders as well and accepts a folder that exists. QPixmap::save does
    // not create folders, so this has to come before the first picture.
    std::filesystem::create_directories(output);
    // std::pair deduces const char* for both prefixes, so the two pairs have one type and fit one
    // initializer list although the texts differ in length.
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        // Set before the widgets of this round are built, so that they start out in the right
        // language.
        widgets::Localization::shared().setLanguage(language);
        // New for each language, so release and rateLimited start out false again. main keeps its
        // own shared pointer to set the flags while the model uses the service.
        auto service = std::make_shared<ScreenshotAccountService>();
        account::DashboardAccountModel model(std::make_shared<account::AccountUseCases>(
            service, account::CopyAccountIDUseCase(nullptr)));
        // The model is put into the login state with e-mail as the method before the sheet is
        // built on it. The WeChat model below gets no preferred method, which is what lets its
        // sheet open on WeChat.
        model.setPresentedSheet(account::DashboardAccountPresentation::login);
        model.setPreferredSignInMethod(account::DashboardSignInMethod::email);
        // Waits 50 ms first, so that pending layout and paint events are handled before the widget
        // is drawn into a pixmap. The name is joined to the language prefix: "en" and
        // "-login-sheet.png" give build/screenshots/en-login-sheet.png with the default output.
        const auto save = [&](QWidget& widget, const char* name) {
            QTest::qWait(50);
            widget.grab().save(
                QString::fromStdString((output / (std::string(prefix) + name)).string()));
        };
        {
            // WeChat first: the panel over the card (no service, so it cannot connect).
            auto connecting = std::make_shared<ScreenshotAccountService>();
            // A separate model and service, so that releasing this attempt leaves the sign-in of
            // the e-mail sheet still held.
            account::DashboardAccountModel wechatModel(std::make_shared<account::AccountUseCases>(
                connecting, account::CopyAccountIDUseCase(nullptr)));
            wechatModel.setPresentedSheet(account::DashboardAccountPresentation::login);
            account::DashboardLoginSheet wechat(wechatModel);
            wechat.show();
            // The picture is taken only if the sheet opened on WeChat; otherwise no file is
            // written for this state.
            if (wechat.isWechatMode()) {
                save(wechat, "-login-wechat.png");
            }
            // Lets the held WeChat call end and waits for the model to become idle, before the end
            // of the block destroys the sheet and then the model.
            connecting->release = true;
            waitFor([&] { return !wechatModel.isPerformingAction(); });
        }
        account::DashboardLoginSheet sheet(model);
        sheet.show();
        // Sends a key event for each character, so the field reacts as it does to typing, unlike
        // setText further down.
        QTest::keyClicks(sheet.emailField(), "ada@example.com");
        save(sheet, "-login-sheet.png");
        sheet.primaryButton()->click();
        save(sheet, "-login-agreement.png");
        // Accepting also sends the code request: the primary button is not clicked again before
        // the challenge is awaited.
        sheet.agreementAcceptButton()->click();
        // Both parts are needed: the challenge shows that the code was sent, and the idle model
        // that the sheet no longer shows a running request.
        waitFor([&] {
            return model.verificationChallenge().has_value() && !model.isPerformingAction();
        });
        save(sheet, "-login-code-sent.png");
        sheet.codeField()->setFocus();
        QTest::keyClicks(sheet.codeField(), "123");
        save(sheet, "-login-entering.png");
        // Completes the code to 123456. The service refuses any code, so the digits matter only to
        // the field.
        QTest::keyClicks(sheet.codeField(), "456");
        sheet.primaryButton()->click();
        // The held login keeps the model busy, so the verifying state lasts until release is set
        // and the picture cannot miss it.
        waitFor([&] { return model.isPerformingAction(); });
        save(sheet, "-login-verifying.png");
        // Now login leaves its loop and throws the wrong-code failure; the model is idle again
        // once that has arrived.
        service->release = true;
        waitFor([&] { return !model.isPerformingAction(); });
        save(sheet, "-login-invalid.png");
        sheet.changeEmailButton()->click();
        sheet.emailField()->setText("grace@example.com");
        save(sheet, "-login-editing.png");
        sheet.changeEmailButton()->click();
        // Hands the sheet a later time instead of waiting for it: 11 minutes are 660 seconds, past
        // the 600 seconds the service gave the code and past the 42 seconds as well.
        sheet.updateTimers(std::chrono::system_clock::now() + std::chrono::minutes(11));
        save(sheet, "-login-expired.png");
        // Set before the click, because the request started by the click reads it. With the code
        // expired, the primary button asks for a new one, which ends in the rate limit.
        service->rateLimited = true;
        sheet.primaryButton()->click();
        waitFor([&] { return !model.isPerformingAction() && model.failure().has_value(); });
        save(sheet, "-login-rate-limited.png");
    }
    // This pass needs no service: the settings models take their actions as functions, and the
    // ones that answer call done before they return, so nothing has to be released.
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        const auto file = [&](const char* name) {
            return QString::fromStdString((output / (std::string(prefix) + name)).string());
        };
        // The settings account section, signed in, editor unfolded, a binding that failed.
        account::DashboardSettingsAccountActions actions;
        actions.bindWechat = [](account::DashboardAccountModel::OpenWechatAuthorization,
                                std::stop_token, auto done) {
            // make_exception_ptr wraps the failure without throwing it, so it reaches the model as
            // an outcome and not as an exception out of the action.
            done(support::Outcome<account::AccountUser>::failure(std::make_exception_ptr(
                account::AccountFailure(account::AccountFailure::Code::sessionExpired,
                                        "微信绑定已过期，请重新扫码。", true))));
        };
        account::DashboardSettingsAccountModel settings(actions);
        // The model is told its language separately from the shared localization, so both have to
        // be set in each round.
        settings.setEnglish(language == widgets::InterfaceLanguage::english);
        settings.synchronizeAccount(
            account::AccountUser{"1234567890", std::nullopt, std::string("ada@example.com"),
                                 std::string("Ada Lovelace"), std::nullopt, false},
            QImage());
        QWidget page;
        // Auto-fill paints the Window colour of the palette, so changing that role makes the
        // background white. The WeChat panel below uses the same palette.
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        page.setAutoFillBackground(true);
        // Lives on the stack although page is its parent. It has to be declared after page, so
        // that it is destroyed first and detaches itself; in the other order page would delete it
        // too.
        account::DashboardSettingsAccountSection section(
            settings, [] {}, &page);
        section.setEditing(true);
        // The action ignores the function that would open WeChat, so a null one will do; the
        // binding fails within the call.
        settings.bindWechat(nullptr);
        // The editor unfolds with a short animation; the picture shows it unfolded.
        (void)QTest::qWaitFor([&] { return section.editorRevealed() == 1.0; });
        // Sized only after the editor has unfolded, since the size hint is read here. With margins
        // of 20 on each side a section 600 high gives a page of 560 by 640.
        section.setGeometry(20, 20, 520, section.sizeHint().height());
        page.resize(560, section.height() + 40);
        page.show();
        QTest::qWait(50);
        page.grab().save(file("-settings-account.png"));

        // The WeChat panel while it connects, and after the page failed to load.
        account::DashboardWechatLoginPanel panel(
            "account.wechat.useEmail", account::DashboardWechatNavigationPolicy(std::nullopt));
        panel.setPalette(white);
        panel.setAutoFillBackground(true);
        panel.resize(300, 320);
        panel.show();
        QTest::qWait(50);
        panel.grab().save(file("-wechat-panel.png"));
        // A challenge without a loadable address: no page, so the failure stays in view.
        panel.setChallenge(account::DashboardWechatLoginChallenge{
            "transaction", "credential", "not an address", std::chrono::system_clock::now(), 2});
        // Reports the failed load by hand, as no page was opened that could fail by itself. The
        // connecting picture has to be taken before this.
        panel.pageFailed();
        QTest::qWait(50);
        panel.grab().save(file("-wechat-panel-failed.png"));

        // The delete-account dialog with the confirmation word typed.
        actions.deleteAccount = [](std::stop_token, auto) {};
        QWidget window;
        window.resize(720, 560);
        settings.presentDeleteConfirmation();
        // The word is asked of the model, so it matches in either language, and it is set before
        // the dialog is built.
        settings.setDeleteConfirmationPhrase(settings.expectedDeletePhrase());
        account::DashboardDeleteAccountDialog dialog(
            settings, [] {}, &window);
        window.show();
        QTest::qWait(50);
        // Grabs the parent window, so the picture shows the dialog within an area of 720 by 560.
        window.grab().save(file("-delete-account.png"));

        // The e-mail binding sheet: a code sent, its confirmation refused.
        account::DashboardSettingsAccountActions bindingActions;
        bindingActions.sendBindingEmailCode = [](const std::string&, std::stop_token, auto done) {
            done(support::Outcome<account::SendAccountBindingEmailCodeResult>::success(
                {"ada@example.com", "request_1", std::nullopt,
                 std::chrono::system_clock::now() + std::chrono::seconds(42)}));
        };
        bindingActions.bindEmail = [](const std::string&, const std::string&, std::stop_token,
                                      auto done) {
            done(support::Outcome<account::AccountUser>::failure(std::make_exception_ptr(
                account::AccountFailure(account::AccountFailure::Code::invalidArgument,
                                        "验证码不正确，请重新输入。", false))));
        };
        account::DashboardSettingsAccountModel binding(bindingActions);
        binding.setEnglish(language == widgets::InterfaceLanguage::english);
        // Unlike the account above, this one has no e-mail address, since that is what is being
        // bound.
        binding.synchronizeAccount(
            account::AccountUser{"1234567890", std::nullopt, std::nullopt,
                                 std::string("Ada Lovelace"), std::nullopt, false},
            QImage());
        // The calls follow the order of a user's steps: open, enter the address, request the code,
        // enter it, confirm. Both actions answer within the call, so each step finds the one
        // before it answered, and the sheet is built afterwards.
        binding.presentEmailBinding();
        binding.setBindingEmail("ada@example.com");
        binding.sendBindingEmailCode();
        binding.setBindingEmailCode("123456");
        binding.bindEmail();
        account::DashboardEmailBindingSheet sheet(binding);
        sheet.show();
        QTest::qWait(50);
        sheet.grab().save(file("-bind-email.png"));

        // The delete-account dialog after the service refused the deletion.
        account::DashboardSettingsAccountActions refusing;
        refusing.deleteAccount = [](std::stop_token, auto done) {
            done(support::Outcome<void>::failure(std::make_exception_ptr(
                account::AccountFailure(account::AccountFailure::Code::serverUnavailable,
                                        "暂时无法连接 Mirel 账户服务。", true))));
        };
        account::DashboardSettingsAccountModel refused(refusing);
        refused.setEnglish(language == widgets::InterfaceLanguage::english);
        refused.synchronizeAccount(
            account::AccountUser{"1234567890", std::nullopt, std::string("ada@example.com"),
                                 std::string("Ada Lovelace"), std::nullopt, false},
            QImage());
        refused.presentDeleteConfirmation();
        refused.setDeleteConfirmationPhrase(refused.expectedDeletePhrase());
        QWidget refusedWindow;
        refusedWindow.resize(720, 560);
        // Built before the deletion is tried, so the failure reaches a dialog that already exists.
        // Like the section above, it has to be declared after its parent.
        account::DashboardDeleteAccountDialog refusedDialog(
            refused, [] {}, &refusedWindow);
        refused.deleteAccount([] {});
        refusedWindow.show();
        QTest::qWait(50);
        refusedWindow.grab().save(file("-delete-account-failed.png"));

        // The WeChat binding sheet over a challenge without a loadable page.
        account::DashboardWechatBindingSheet wechatSheet(
            account::DashboardWechatLoginChallenge{"transaction", "credential", "not an address",
                                                   std::chrono::system_clock::now(), 2},
            [] {});
        wechatSheet.show();
        QTest::qWait(50);
        wechatSheet.grab().save(file("-bind-wechat.png"));
    }
    // Streaming a path puts it in quotation marks, so the folder appears quoted in the message.
    std::cout << "account screens written to " << output << "\n";
    return 0;
}
