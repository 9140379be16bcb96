#pragma once

#include <QObject>

#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"

namespace mirel::account {
class DashboardAccountModel;
}
namespace mirel::diagnostics {
class CrashReportUploader;
class MirelUpdateController;
}  // namespace mirel::diagnostics
namespace mirel::downloads {
class InstallationResourceAccessController;
}
namespace mirel::supportchat {
class DashboardSupportModel;
}

namespace mirel::app {

// The web account side of the composition root, built once on the main thread before any
// window: the service configuration, the one account client with its Secret Service and
// metadata stores, the community QR code service and cache, resource access (service calls,
// store, package installer, controller), the account model, the crash-report writer (installed
// at once) and uploader, and the update controller. A build without a service address gets the
// unconfigured account service and no resource access or uploads.
class MirelAccountComposition final : public QObject {
    Q_OBJECT

public:
    explicit MirelAccountComposition(std::string version, QObject* parent = nullptr);
    ~MirelAccountComposition() override;

    // After launch: the first crash-report upload 30 seconds later (with consent) and a quiet
    // update check.
    void start();

    // Whether this build reaches an account service (a service address is configured).
    bool isServiceConfigured() const;
    // The dashboard's account model (the dashboard and the settings reach it through
    // DashboardAccountModelAdapter and SettingsAccountConnection).
    account::DashboardAccountModel& accountModel();
    // The actions the settings account section runs (the model's awaited actions).
    account::DashboardSettingsAccountActions settingsActions();
    // None in a build without a service address.
    std::shared_ptr<downloads::InstallationResourceAccessController> resourceAccess() const;
    diagnostics::MirelUpdateController& updates();
    // The one support chat model, following the signed-in account; none in a build without a
    // service address.
    supportchat::DashboardSupportModel* supportModel() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::stop_source stop_;
};

}  // namespace mirel::app
