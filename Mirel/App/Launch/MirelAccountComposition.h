#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"

namespace mirel::account {
class DashboardAccountModel;
class MirelAccountHTTPClient;
}  // namespace mirel::account
namespace mirel::diagnostics {
class CrashReportUploader;
class MirelUpdateController;
struct UpdateCheckResult;
}  // namespace mirel::diagnostics
namespace mirel::downloads {
class InstallationResourceAccessController;
class ResourceAccessServicing;
}  // namespace mirel::downloads
namespace mirel::supportchat {
class DashboardSupportModel;
class SupportReplyNotificationPosting;
}  // namespace mirel::supportchat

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

    // After launch: the first crash-report upload pass at once (with consent) and quiet update
    // checks, now and then at the background interval.
    void start();

    // Whether the person agreed that crash reports are sent (recorded in the per-user settings;
    // no by default). Agreeing after launch sends the waiting reports at once.
    bool crashReportUploadAllowed() const;
    void setCrashReportUploadAllowed(bool allowed);

    // Whether this build reaches an account service (a service address is configured).
    bool isServiceConfigured() const;
    // The dashboard's account model (the dashboard and the settings reach it through
    // DashboardAccountModelAdapter and SettingsAccountConnection).
    account::DashboardAccountModel& accountModel();
    // The actions the settings account section runs (the model's awaited actions).
    account::DashboardSettingsAccountActions settingsActions();
    // None in a build without a service address.
    std::shared_ptr<downloads::InstallationResourceAccessController> resourceAccess() const;
    // The resource calls of the web service (catalog, credentials, previews); none in a build
    // without a service address.
    std::shared_ptr<downloads::ResourceAccessServicing> resourceService() const;
    diagnostics::MirelUpdateController& updates();
    // Whether a check the person asks for may start now (a feed is configured, none runs).
    bool canCheckForUpdates() const;
    // A check the person asked for, on a worker; `done` gets its result on the main thread (a
    // check that threw counts as failed). Nothing starts while one runs.
    void checkForUpdatesInteractively(std::function<void(diagnostics::UpdateCheckResult)> done);
    // The one web client; none in a build without a service address.
    std::shared_ptr<account::MirelAccountHTTPClient> client() const;
    // The one support chat model, following the signed-in account; none in a build without a
    // service address.
    supportchat::DashboardSupportModel* supportModel() const;
    // Where the support chat posts reply notifications from now on (none: nowhere); it must
    // outlive this composition.
    void setSupportReplyNotifications(supportchat::SupportReplyNotificationPosting* notifications);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::stop_source stop_;
    bool interactiveCheckRunning_ = false;
    void runCrashReportUpload();
    void runBackgroundUpdateCheck();
    bool backgroundCheckRunning_ = false;
    bool crashUploadDue_ = false;
    bool crashUploadRan_ = false;
};

}  // namespace mirel::app
