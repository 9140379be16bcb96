// Writes PNGs of the account views with a made-up account service, in English and Simplified
// Chinese, off screen: <output>/<lang>-login-sheet.png (the address typed) and
// <output>/<lang>-login-sheet-code.png (the code sent, two digits typed, a failure shown).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <iostream>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/UnconfiguredAccountService.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

namespace {

using namespace mirel;

void waitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 400 && !condition(); ++round) {
        QTest::qWait(5);
    }
}

// Answers a code request at once; everything else as an unconfigured build does.
class ScreenshotAccountService final : public account::UnconfiguredAccountService {
public:
    account::SendAccountEmailCodeResult sendEmailCode(
        const account::SendAccountEmailCodeRequest& request, std::stop_token) override {
        const auto now = std::chrono::system_clock::now();
        return {"ada@example.com", request.requestID, now + std::chrono::seconds(600),
                now + std::chrono::seconds(42)};
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    std::filesystem::create_directories(output);
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        auto service = std::make_shared<ScreenshotAccountService>();
        account::DashboardAccountModel model(std::make_shared<account::AccountUseCases>(
            service, account::CopyAccountIDUseCase(nullptr)));
        model.setPresentedSheet(account::DashboardAccountPresentation::login);
        account::DashboardLoginSheet sheet(model);
        sheet.show();
        QTest::keyClicks(sheet.emailField(), "ada@example.com");
        QTest::qWait(50);
        sheet.grab().save(
            QString::fromStdString((output / (std::string(prefix) + "-login-sheet.png")).string()));

        model.sendEmailCode("ada@example.com");
        waitFor([&] {
            return model.verificationChallenge().has_value() && !model.isPerformingAction();
        });
        QTest::keyClicks(sheet.codeField(), "12");
        model.setFailure(account::AccountFailure(
            account::AccountFailure::Code::invalidVerificationCode, "验证码不正确。", false));
        QTest::qWait(50);
        sheet.grab().save(QString::fromStdString(
            (output / (std::string(prefix) + "-login-sheet-code.png")).string()));
    }
    std::cout << "account screens written to " << output << "\n";
    return 0;
}
