#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardLegalLinks.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "TestSupport/AccessibleNames.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::account::testing {
namespace {

using workspace::testing::waitUntil;

class LoginSheet : public ::testing::Test {
protected:
    LoginSheet() {
        service->onSendEmailCode = [](const SendAccountEmailCodeRequest& request) {
            const auto now = std::chrono::system_clock::now();
            return SendAccountEmailCodeResult{"ada@example.com", request.requestID,
                                              now + std::chrono::seconds(600),
                                              now + std::chrono::seconds(60)};
        };
        model.setPresentedSheet(DashboardAccountPresentation::login);
        model.setPreferredSignInMethod(DashboardSignInMethod::email);
    }

    // Shows the sheet with the agreement ticked and a code sent to ada@example.com.
    void sendCode() {
        sheet.show();
        sheet.agreementBox()->setChecked(true);
        QTest::keyClicks(sheet.emailField(), "ada@example.com");
        QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
        ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction(); }));
    }
    // WeChat sign-ins start with `token` as their login and poll token, and an address the panel
    // cannot load (no web view in tests).
    void startWechatWith(const std::string& token) {
        service->onStartWechatLogin = [token](const StartAccountWechatLoginRequest& request) {
            return StartAccountWechatLoginResult{
                token,
                token,
                "not an address",
                std::chrono::system_clock::now() + std::chrono::seconds(60),
                2,
                request.requestID};
        };
    }
    std::shared_ptr<FakeAccountService> service = std::make_shared<FakeAccountService>();
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr))};
    DashboardLoginSheet sheet{model};
};

TEST_F(LoginSheet, TheAgreementComesBeforeACodeIsSent) {
    sheet.show();
    QTest::keyClicks(sheet.emailField(), "Ada@Example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.agreementPrompt()->isHidden());
    EXPECT_EQ(service->calls.load(), 0);
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());

    QTest::mouseClick(sheet.agreementAcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    EXPECT_TRUE(sheet.agreementBox()->isChecked());
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::codeSent);
    EXPECT_TRUE(sheet.codeField()->isVisible());
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());     // "Enter Code" until digits arrive
    EXPECT_FALSE(sheet.codeStatusButton()->isEnabled());  // the resend waits for its minute
}

TEST_F(LoginSheet, CancellingTheAgreementSendsNothingAndKeepsTheAddress) {
    sheet.show();
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    // Held down, the agreement button is drawn at 82 % at once; released, whole again.
    QTest::mousePress(sheet.agreementCancelButton(), Qt::LeftButton);
    EXPECT_EQ(widgets::pressedOpacityOf(*sheet.agreementCancelButton()), 0.82);
    QTest::mouseRelease(sheet.agreementCancelButton(), Qt::LeftButton);
    EXPECT_EQ(widgets::pressedOpacityOf(*sheet.agreementCancelButton()), 1.0);
    EXPECT_TRUE(sheet.agreementPrompt()->isHidden());
    EXPECT_EQ(service->calls.load(), 0);
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::requestCode);
    EXPECT_EQ(sheet.emailField()->text(), "ada@example.com");
}

TEST_F(LoginSheet, AddressesAndCodesAreCheckedAsTyped) {
    struct EmailCase {
        QString address;
        bool sendable;
    };
    for (const EmailCase& test : std::vector<EmailCase>{
             {"  Ada@Example.COM \n", true},
             {"a@b@c.d", true},
             {"", false},
             {"ada", false},
             {"@example.com", false},
             {"ada@example", false},
             {"ada lovelace@example.com", false},
             {QString(243, 'a') + "@example.com", false},  // 255 characters
             {QString(242, 'a') + "@example.com", true},
         }) {
        EXPECT_EQ(DashboardLoginSheet::isSendableEmail(test.address), test.sendable)
            << test.address.toStdString();
    }
    EXPECT_EQ(DashboardLoginSheet::normalizedCode("12-34 56"), "123456");
    EXPECT_EQ(DashboardLoginSheet::normalizedCode("1234567"), "123456");
    EXPECT_EQ(DashboardLoginSheet::normalizedCode("a1b2"), "12");
    EXPECT_EQ(DashboardLoginSheet::normalizedCode(QString::fromUtf8("١٢٣")),
              QString::fromUtf8("١٢٣"));

    sheet.show();
    QTest::keyClicks(sheet.emailField(), "ada@example");
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    QTest::keyClicks(sheet.emailField(), ".com");
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
}

TEST_F(LoginSheet, AWrongCodeIsInvalidUntilTriedAgain) {
    service->onLogin = [](const LoginAccountWithEmailCodeRequest&) -> LoginAccountResult {
        throw AccountFailure(AccountFailure::Code::invalidVerificationCode,
                             "The verification code is incorrect.", false);
    };
    sendCode();
    QTest::keyClicks(sheet.codeField(), "12a3");
    EXPECT_EQ(sheet.codeField()->text(), "123");
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::enteringCode);
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    sheet.codeField()->setText("12 34-56");  // pasted with spaces and dashes
    EXPECT_EQ(sheet.codeField()->text(), "123456");
    ASSERT_TRUE(sheet.primaryButton()->isEnabled());
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == DashboardLoginSheet::Phase::invalid; }));
    EXPECT_EQ(sheet.primaryButton()->text(), widgets::localized("account.login.tryAgain"));
    EXPECT_EQ(sheet.codeStatusButton()->text(), widgets::localized("account.login.incorrect"));
    EXPECT_EQ(sheet.failureLabel()->text(), widgets::localized("account.login.note.invalid"));
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.codeField()->text().isEmpty());
    EXPECT_FALSE(model.failure().has_value());
    EXPECT_NE(sheet.phase(), DashboardLoginSheet::Phase::invalid);
}

TEST_F(LoginSheet, AnExpiredCodeIsNeverSentAndOffersANewOne) {
    // The sheet's clock is the test's: eleven minutes pass at once.
    auto now =
        std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
    sheet.setClockForTesting([now] { return *now; });
    service->onSendEmailCode = [now](const SendAccountEmailCodeRequest& request) {
        return SendAccountEmailCodeResult{"ada@example.com", request.requestID,
                                          *now + std::chrono::seconds(600),
                                          *now + std::chrono::seconds(60)};
    };
    sendCode();
    QTest::keyClicks(sheet.codeField(), "123456");
    *now += std::chrono::minutes(11);
    sheet.updateTimers(*now);
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::expired);
    EXPECT_EQ(sheet.primaryButton()->text(), widgets::localized("account.login.resendCode"));
    EXPECT_FALSE(sheet.codeField()->isEnabled());
    const int before = service->calls.load();
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    // A new code, not a sign-in.
    ASSERT_TRUE(waitUntil([&] { return service->calls.load() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction(); }));
    EXPECT_FALSE(model.failure().has_value());  // a sign-in would fail: the fake has no answer
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::codeSent);
}

TEST_F(LoginSheet, TheAddressCanBeChangedAfterACodeWasSent) {
    sendCode();
    EXPECT_FALSE(sheet.emailField()->isEnabled());
    QTest::mouseClick(sheet.changeEmailButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::editingEmail);
    EXPECT_TRUE(sheet.emailField()->isEnabled());
    sheet.emailField()->setText("  ADA@example.com ");
    EXPECT_EQ(sheet.primaryButton()->text(), widgets::localized("account.login.continue"));
    const int before = service->calls.load();
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(service->calls.load(), before);
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::codeSent);
}

TEST_F(LoginSheet, ARateLimitHoldsSendingForItsWait) {
    service->onSendEmailCode =
        [](const SendAccountEmailCodeRequest&) -> SendAccountEmailCodeResult {
        throw AccountFailure(AccountFailure::Code::rateLimited, "请求过于频繁。", true);
    };
    const auto start = std::chrono::system_clock::now();
    sheet.setClockForTesting([start] { return start; });
    sheet.show();
    sheet.agreementBox()->setChecked(true);
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_EQ(sheet.resendSecondsRemaining(), 60);
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    EXPECT_EQ(sheet.failureLabel()->text(),
              widgets::localized("account.login.rateLimited", {{"seconds", 60}}));
    sheet.updateTimers(start + std::chrono::seconds(61));
    EXPECT_FALSE(model.failure().has_value());
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
}

// A refusal whose message is 4 MB, as the service could send it, reaches the note clipped to a
// sentence's length with an ellipsis: the window never lays out the whole answer.
TEST_F(LoginSheet, AFourMegabyteServiceMessageIsShownClipped) {
    const std::string body = R"({"code":7,"msg":")" + std::string(4 * 1024 * 1024, 'w') + R"("})";
    service->onSendEmailCode = [body](const SendAccountEmailCodeRequest&) {
        MirelAccountHTTPClient::decodeEnvelope({200, {}, body});
        return SendAccountEmailCodeResult{};
    };
    sheet.show();
    sheet.agreementBox()->setChecked(true);
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    const QString shown = sheet.failureLabel()->text();
    EXPECT_EQ(shown.size(), 300);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

TEST_F(LoginSheet, TheAgreementRowIsARoundTickWithItsTwoLinks) {
    auto& localization = widgets::Localization::shared();
    const widgets::InterfaceLanguage previous = localization.language();
    localization.setLanguage(widgets::InterfaceLanguage::english);
    sheet.show();
    QApplication::processEvents();
    QLabel* label = sheet.agreementLabel();
    QCheckBox* tick = sheet.agreementBox();
    // Without configured addresses the two pages are drawn as text, not links, and say why.
    ::unsetenv("MIREL_TERMS_URL");
    ::unsetenv("MIREL_PRIVACY_URL");
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(label->text().contains("Terms"));
    EXPECT_TRUE(label->text().contains("Privacy Policy"));
    EXPECT_FALSE(label->text().contains("<a "));
    EXPECT_EQ(label->toolTip(), widgets::localized("account.login.agreementLinksUnavailable"));
    // Configured, they become links.
    ::setenv("MIREL_TERMS_URL", "https://example.com/terms", 1);
    ::setenv("MIREL_PRIVACY_URL", "https://example.com/privacy", 1);
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_TRUE(label->text().contains(QStringLiteral("《用户协议》")));
    EXPECT_TRUE(label->text().contains("href=\"terms\""));
    EXPECT_TRUE(label->text().contains("href=\"privacy\""));
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_EQ(tick->accessibleName(), QStringLiteral("同意用户协议和隐私政策"));
    localization.setLanguage(widgets::InterfaceLanguage::english);
    ::unsetenv("MIREL_TERMS_URL");
    ::unsetenv("MIREL_PRIVACY_URL");

    // The card shows at 0.8 of its 480 × 620 design: 384 × 496. The row fits inside the footer's
    // margins; the 18-point circle (at the card's scale) ticks and unticks.
    EXPECT_EQ(sheet.size(), QSize(384, 496));
    EXPECT_LE(label->geometry().right(), sheet.width() - loginCardLength(32));
    EXPECT_EQ(tick->size(), QSize(loginCardLength(18), loginCardLength(18)));
    EXPECT_EQ(tick->accessibleDescription(), QStringLiteral("Not selected"));
    const auto clickAt = [tick](QPoint point) {
        QTest::mousePress(tick, Qt::LeftButton, {}, point);
        QTest::mouseRelease(tick, Qt::LeftButton, {}, point);
    };
    clickAt(QPoint(9, 9));
    EXPECT_TRUE(tick->isChecked());
    EXPECT_EQ(tick->accessibleDescription(), QStringLiteral("Selected"));
    clickAt(QPoint(9, 9));
    EXPECT_FALSE(tick->isChecked());
    localization.setLanguage(previous);
}

TEST_F(LoginSheet, VerifyingShowsTheSpinnerOnAFullColourButton) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    service->onLogin = [release](const LoginAccountWithEmailCodeRequest&) -> LoginAccountResult {
        while (!*release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw AccountFailure(AccountFailure::Code::invalidVerificationCode, "验证码不正确。",
                             false);
    };
    sendCode();
    EXPECT_FALSE(sheet.verifyingSpinner()->isVisible());
    sheet.codeField()->setText("123456");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == DashboardLoginSheet::Phase::verifying; }));
    EXPECT_TRUE(sheet.verifyingSpinner()->isVisible());
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    EXPECT_TRUE(sheet.primaryButton()->property("verifying").toBool());
    EXPECT_TRUE(sheet.primaryButton()->icon().isNull());
    *release = true;
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == DashboardLoginSheet::Phase::invalid; }));
    EXPECT_FALSE(sheet.verifyingSpinner()->isVisible());
    EXPECT_FALSE(sheet.primaryButton()->property("verifying").toBool());
}

TEST(LoginPrimaryButton, PressingDimsAndShrinksItEasedEvenWithReducedMotion) {
    QWidget window;
    window.setStyleSheet(
        "QWidget { background: white; }"
        "QPushButton { background: black; border: none; }");
    window.resize(320, 44);
    auto* button = new DashboardLoginPrimaryButton(&window);
    button->resize(320, 44);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint centre = button->rect().center();
    const QImage resting = window.grab().toImage();

    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        widgets::Motion::setReducedOverride(reduced);
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        EXPECT_DOUBLE_EQ(button->pressOpacity(), 1.0);  // eases in, never jumps
        ASSERT_TRUE(waitUntil([&] { return std::abs(button->pressOpacity() - 0.88) < 1e-9; }));
        EXPECT_DOUBLE_EQ(button->pressScale(), 0.99);
        // Drawn dimmer over what lies behind it, and shrunk away from its edges.
        const QImage pressed = window.grab().toImage();
        EXPECT_GT(QColor(pressed.pixel(centre)).lightness(),
                  QColor(resting.pixel(centre)).lightness());
        EXPECT_NE(pressed.pixel(0, centre.y()), resting.pixel(0, centre.y()));
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
        EXPECT_LT(button->pressOpacity(), 1.0);  // eases back
        ASSERT_TRUE(waitUntil([&] { return button->pressOpacity() == 1.0; }));
        EXPECT_DOUBLE_EQ(button->pressScale(), 1.0);
        EXPECT_EQ(window.grab().toImage(), resting);
    }
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST(LoginSpinner, TurnsOnceEveryOneAndAHalfSecondsFromTheClock) {
    using namespace std::chrono;
    const system_clock::time_point reference{seconds(978307200)};  // 2001-01-01 UTC
    EXPECT_NEAR(DashboardLoginSpinner::angleAt(reference), 0, 1e-3);
    EXPECT_NEAR(DashboardLoginSpinner::angleAt(reference + milliseconds(375)), 90, 1e-3);
    EXPECT_NEAR(DashboardLoginSpinner::angleAt(reference + milliseconds(1500)), 0, 1e-3);
}

TEST(LegalLinks, OnlyAbsoluteWebAddressesCount) {
    EXPECT_TRUE(DashboardLegalLinks::parse("https://example.com/terms"));
    EXPECT_TRUE(DashboardLegalLinks::parse(" http://example.com/privacy "));
    for (const char* text : {"", "example.com/terms", "/terms", "file:///etc/passwd",
                             "javascript:alert(1)", "https://"}) {
        EXPECT_FALSE(DashboardLegalLinks::parse(QString::fromLatin1(text))) << text;
    }
}

TEST_F(LoginSheet, WechatSignInWaitsForTheAgreementBeforeItCompletes) {
    const std::string token(40, 't');
    startWechatWith(token);
    service->onPollWechatLogin = [token](const PollAccountWechatLoginRequest&) {
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::authorized,
                                            token};
    };
    service->onWechatTicket = [](const LoginAccountWithWechatTicketRequest& request) {
        return LoginAccountResult{
            {"1234567890", {}, std::string("ada@example.com"), std::string("Ada"), {}, true},
            request.requestID,
            {}};
    };
    sheet.show();
    QTest::mouseClick(sheet.wechatButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.isWechatMode());
    ASSERT_TRUE(sheet.wechatPanel());
    EXPECT_FALSE(sheet.emailField()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !sheet.agreementPrompt()->isHidden(); }));
    EXPECT_EQ(model.wechatLoginPhase(), DashboardWechatLoginPhase::waitingForAuthorization);
    EXPECT_FALSE(model.isAuthenticated());
    QTest::mouseClick(sheet.agreementAcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.isAuthenticated(); }));
}

// With no sign-in yet the sheet opens on WeChat; declining the agreement for a scanned code
// closes the sheet and abandons the WeChat sign-in.
TEST_F(LoginSheet, WechatFirstAndDecliningTheAgreementCloses) {
    const std::string token(40, 't');
    startWechatWith(token);
    service->onPollWechatLogin = [token](const PollAccountWechatLoginRequest&) {
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::authorized,
                                            token};
    };
    model.setPreferredSignInMethod(std::nullopt);
    sheet.show();
    EXPECT_TRUE(sheet.isWechatMode());
    ASSERT_TRUE(waitUntil([&] { return !sheet.agreementPrompt()->isHidden(); }));
    QTest::mouseClick(sheet.agreementCancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model.presentedSheet().has_value());
    EXPECT_EQ(model.wechatLoginPhase(), DashboardWechatLoginPhase::idle);
    EXPECT_FALSE(model.isAuthenticated());
}

// Nothing a reader meets on the card is nameless or English in Chinese, in each of its states:
// the address form, the agreement prompt over the card, a code sent with the resend countdown,
// verifying, and WeChat's panel in the form's place.
TEST_F(LoginSheet, EveryElementIsNamedInBothLanguages) {
    const auto expectNamed = [&](const char* state, std::size_t atLeast = 8) {
        SCOPED_TRACE(state);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(sheet, atLeast))
            ADD_FAILURE() << fault;
    };
    sheet.show();
    expectNamed("address");
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_FALSE(sheet.agreementPrompt()->isHidden());
    // The prompt covers the card: the sheet, the prompt, its card, title, text and two buttons.
    expectNamed("agreement prompt", 7);
    QTest::mouseClick(sheet.agreementAcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction(); }));
    expectNamed("code sent");

    auto release = std::make_shared<std::atomic<bool>>(false);
    service->onLogin = [release](const LoginAccountWithEmailCodeRequest&) -> LoginAccountResult {
        while (!*release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw AccountFailure(AccountFailure::Code::invalidVerificationCode, "wrong", false);
    };
    sheet.codeField()->setText("123456");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == DashboardLoginSheet::Phase::verifying; }));
    expectNamed("verifying");
    *release = true;
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == DashboardLoginSheet::Phase::invalid; }));

    const std::string token(40, 't');
    startWechatWith(token);
    service->onPollWechatLogin = [](const PollAccountWechatLoginRequest&) {
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::pending, {}};
    };
    QTest::mouseClick(sheet.wechatButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.isWechatMode());
    ASSERT_TRUE(waitUntil([&] {
        return model.wechatLoginPhase() == DashboardWechatLoginPhase::waitingForAuthorization ||
               model.wechatLoginPhase() == DashboardWechatLoginPhase::showingQRCode;
    }));
    expectNamed("WeChat");
}

}  // namespace
}  // namespace mirel::account::testing

namespace mirel::account::testing {
namespace {

// While the agreement prompt shows, Tab goes round its buttons only and a reader meets nothing
// of the card behind it; gone, the card is reachable again and its decoration still hidden.
TEST_F(LoginSheet, TheAgreementPromptHoldsTheKeyboardAndTheReader) {
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    const std::size_t before = mirel::testing::shownAccessibles(sheet).size();
    const auto readable = [](QWidget* widget) {
        return !QAccessible::queryAccessibleInterface(widget)->state().invisible;
    };
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_FALSE(sheet.agreementPrompt()->isHidden());
    for (int press = 0; press < 6; ++press) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(sheet.agreementPrompt()->isAncestorOf(focused))
            << "Tab reached " << focused->metaObject()->className() << " "
            << focused->objectName().toStdString() << " behind the prompt";
        QTest::keyClick(focused, press % 2 == 0 ? Qt::Key_Tab : Qt::Key_Backtab);
    }
    EXPECT_FALSE(readable(sheet.emailField()));
    EXPECT_FALSE(readable(sheet.wechatButton()));
    EXPECT_TRUE(readable(sheet.agreementAcceptButton()));

    QTest::mouseClick(sheet.agreementCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.agreementPrompt()->isHidden());
    EXPECT_TRUE(readable(sheet.emailField()));
    EXPECT_TRUE(readable(sheet.wechatButton()));
    EXPECT_EQ(mirel::testing::shownAccessibles(sheet).size(), before)
        << "the prompt going showed or hid more than it covered";
    for (const std::string& fault : mirel::testing::accessibleNameFaults(sheet, 8))
        ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace mirel::account::testing

namespace mirel::account::testing {
namespace {

// Escape cancels the agreement prompt, in either language (after a change of language too),
// sending nothing and putting the focus back in the address; Return agrees.
TEST_F(LoginSheet, EscapeCancelsTheAgreementPromptAndReturnAgrees) {
    auto& strings = widgets::Localization::shared();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    for (const widgets::InterfaceLanguage language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        strings.setLanguage(language);
        QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
        ASSERT_FALSE(sheet.agreementPrompt()->isHidden());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // A button's shortcut clicks it a moment later.
        EXPECT_TRUE(waitUntil([&] { return sheet.agreementPrompt()->isHidden(); }))
            << "Escape left the prompt shown";
        EXPECT_EQ(QApplication::focusWidget(), sheet.emailField());
        EXPECT_EQ(service->calls.load(), 0);
    }
    strings.setLanguage(widgets::InterfaceLanguage::english);
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_FALSE(sheet.agreementPrompt()->isHidden());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return sheet.agreementPrompt()->isHidden(); }));
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    EXPECT_TRUE(sheet.agreementBox()->isChecked());
}

}  // namespace
}  // namespace mirel::account::testing
