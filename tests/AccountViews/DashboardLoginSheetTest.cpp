#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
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

    auto* accept = sheet.agreementPrompt()->findChildren<QPushButton*>().back();
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    EXPECT_TRUE(sheet.agreementBox()->isChecked());
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::codeSent);
    EXPECT_TRUE(sheet.codeField()->isVisible());
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());  // the resend waits for its minute
}

TEST_F(LoginSheet, TheAgreementWrapsInsideTheCardAndItsTextTogglesTheBox) {
    auto& localization = widgets::Localization::shared();
    const widgets::InterfaceLanguage previous = localization.language();
    localization.setLanguage(widgets::InterfaceLanguage::english);
    sheet.show();
    QApplication::processEvents();
    QLabel* label = sheet.agreementLabel();
    ASSERT_EQ(label->text(), widgets::localized("account.login.agreement"));
    // The whole text fits: inside the card's 40-pixel margins and tall enough for every line.
    EXPECT_LE(label->geometry().right(), sheet.width() - 40);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(sheet.agreementBox()->accessibleName(), label->text());

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(sheet.agreementBox()->isChecked());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(sheet.agreementBox()->isChecked());
    localization.setLanguage(previous);
}

TEST_F(LoginSheet, SixDigitsSignInAndAWrongCodeShowsTheFailure) {
    service->onLogin = [](const LoginAccountWithEmailCodeRequest&) -> LoginAccountResult {
        throw AccountFailure(AccountFailure::Code::invalidVerificationCode, "验证码不正确。",
                             false);
    };
    sheet.show();
    sheet.agreementBox()->setChecked(true);
    QTest::keyClicks(sheet.emailField(), "ada@example.com");
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    QTest::keyClicks(sheet.codeField(), "12a3456");
    EXPECT_EQ(sheet.codeField()->text(), "123456");
    EXPECT_EQ(sheet.phase(), DashboardLoginSheet::Phase::enteringCode);
    ASSERT_TRUE(sheet.primaryButton()->isEnabled());
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction() && model.failure(); }));
    EXPECT_EQ(sheet.failureLabel()->text(), "验证码不正确。");
    EXPECT_FALSE(model.isAuthenticated());
}

TEST_F(LoginSheet, WechatSignInWaitsForTheAgreementBeforeItCompletes) {
    const std::string token(40, 't');
    service->onStartWechatLogin = [token](const StartAccountWechatLoginRequest& request) {
        // An address the panel cannot load: no web view in tests.
        return StartAccountWechatLoginResult{
            token,
            token,
            "not an address",
            std::chrono::system_clock::now() + std::chrono::seconds(60),
            2,
            request.requestID};
    };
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
    QTest::mouseClick(sheet.agreementPrompt()->findChildren<QPushButton*>().last(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.isAuthenticated(); }));
}

}  // namespace
}  // namespace mirel::account::testing
