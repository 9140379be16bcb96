/*
 * Builds the account, download, crash report, update and support chat objects in dependency order
 * and connects them. One HTTP transport is shared by them, and whether a service configuration
 * exists decides which parts are made at all. The constructor only wires; start() then begins the
 * crash report upload, if consent is recorded, and the repeating update checks. Update checks run
 * in the background on shared ownership of the controller and a stop token, while flags on this
 * object keep checks of the same kind from overlapping.
 */
#include "Mirel/App/Launch/MirelAccountComposition.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Account/Service/FileCommunityQRCodeCache.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelCommunityQRCodeService.h"
#include "Mirel/Account/Service/SecretServiceSessionStore.h"
#include "Mirel/Account/Service/UnconfiguredAccountService.h"
#include "Mirel/Diagnostics/CrashReportUploadTask.h"
#include "Mirel/Diagnostics/CrashReportUploader.h"
#include "Mirel/Diagnostics/CrashReportWriter.h"
#include "Mirel/Diagnostics/MirelUpdateController.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Downloads/MirelResourceAccessService.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Service/MirelSupportChatService.h"
#include "Mirel/SupportChat/Service/SupportChatUseCases.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {

namespace {

// Replaces the clipboard's text (main thread).
class SystemClipboardWriter final : public account::AccountIDClipboardWriting {
public:
    void writeText(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) {
            // Throwing tells the caller that nothing was copied, which a plain return would hide.
            throw std::runtime_error("no clipboard");
        }
        clipboard->setText(QString::fromStdString(text));
    }
};

// The consent reader and setCrashReportUploadAllowed share this key; changing it makes a recorded
// choice read as no consent.
constexpr const char* kCrashReportConsentKey = "diagnostics/crashReportUploadAllowed";

// QSettings can be neither copied nor moved, so the object has to be returned as an unnamed
// temporary, which is built directly in the caller.
QSettings crashConsentSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirel"),
                     QStringLiteral("Mirel"));
}

// The consent the settings record (kCrashReportConsentKey in the per-user settings); without a
// recorded yes, nothing is uploaded.
class RecordedCrashReportConsent final : public diagnostics::CrashReportConsentProviding {
public:
    // The settings are opened anew on each call, so a changed choice counts from the next question
    // on, without rebuilding the uploader that holds this object.
    bool allowsCrashReportUpload() const override {
        return crashConsentSettings()
            .value(QString::fromLatin1(kCrashReportConsentKey), false)
            .toBool();
    }
};

}  // namespace

// Hands the support chat's reply notifications to the poster the application sets once its
// notifications exist; until then (and without one) they are dropped.
class ForwardedSupportReplyNotifications final
    : public supportchat::SupportReplyNotificationPosting {
public:
    // Not owned. Whoever sets it must keep the poster alive or set null again before it goes away.
    supportchat::SupportReplyNotificationPosting* target = nullptr;
    void synchronize(const std::optional<std::string>& accountID) override {
        if (target)
            target->synchronize(accountID);
    }
    void notificationContextDidBecomeAvailable() override {
        if (target)
            target->notificationContextDidBecomeAvailable();
    }
    void schedule(const supportchat::SupportReplyNotification& notification) override {
        if (target)
            target->schedule(notification);
    }
};

// Members are destroyed in reverse order of declaration, so the support model goes before the
// notifications it posts through. The client, community, resource service, resource access and
// support model stay null when there is no configuration.
struct MirelAccountComposition::Parts {
    std::shared_ptr<account::HTTPTransporting> transport =
        std::make_shared<account::CurlHTTPTransport>();
    std::optional<account::MirelServiceConfiguration> configuration =
        account::MirelServiceConfiguration::fromBuildSettings();
    std::shared_ptr<account::MirelAccountHTTPClient> client;
    std::shared_ptr<account::AccountServicing> service;
    std::shared_ptr<account::CommunityUseCases> community;
    std::shared_ptr<downloads::ResourceAccessServicing> resourceService;
    std::shared_ptr<downloads::InstallationResourceAccessController> resourceAccess;
    std::shared_ptr<account::AccountUseCases> useCases;
    std::unique_ptr<account::DashboardAccountModel> model;
    std::shared_ptr<diagnostics::CrashReportUploader> uploader;
    std::unique_ptr<diagnostics::CrashReportUploadTask> uploadTask;
    std::shared_ptr<diagnostics::MirelUpdateController> updates;
    std::unique_ptr<QTimer> updateCheckTimer;
    // Declared before the support model, which posts through it.
    std::unique_ptr<ForwardedSupportReplyNotifications> supportNotifications =
        std::make_unique<ForwardedSupportReplyNotifications>();
    std::unique_ptr<supportchat::DashboardSupportModel> support;
    // The account last handed to the support model; empty means signed out, which is also the
    // state before the first hand-over.
    std::optional<std::string> supportAccount;
};

MirelAccountComposition::MirelAccountComposition(std::string version, QObject* parent)
    : QObject(parent), parts_(std::make_unique<Parts>()) {
    // First, so that a crash anywhere later still leaves a report.
    diagnostics::CrashReportWriter::install(diagnostics::CrashReportWriter::defaultFolder(),
                                            version);
    const std::filesystem::path mirelFolder = support::applicationSupportDirectory();
    Parts& parts = *parts_;
    if (parts.configuration) {
        parts.client = std::make_shared<account::MirelAccountHTTPClient>(
            *parts.configuration, parts.transport,
            std::make_shared<account::SecretServiceSessionStore>(mirelFolder),
            std::make_shared<account::FileAccountSessionMetadataStore>(mirelFolder), mirelFolder);
        // The account service is the client itself, so calls through either pointer share one
        // session.
        parts.service = parts.client;
        parts.community = std::make_shared<account::CommunityUseCases>(
            account::CommunityUseCases{std::make_shared<account::MirelCommunityQRCodeService>(
                parts.client, parts.transport,
                std::make_shared<account::FileCommunityQRCodeCache>(support::cachesDirectory()))});
        parts.resourceService =
            std::make_shared<downloads::MirelResourceAccessService>(parts.client);
        parts.resourceAccess = std::make_shared<downloads::InstallationResourceAccessController>(
            parts.resourceService, std::make_shared<downloads::InstallationResourceAccessStore>(),
            std::make_shared<downloads::MirelResourcePackageInstaller>(parts.transport,
                                                                       mirelFolder));
    } else {
        // Gives the use cases a service in either case, so the account model below is built the
        // same way with or without a configuration.
        parts.service = std::make_shared<account::UnconfiguredAccountService>();
    }
    parts.useCases = std::make_shared<account::AccountUseCases>(
        parts.service, account::CopyAccountIDUseCase(std::make_shared<SystemClipboardWriter>()));
    // The one resource access controller fills two collaborator roles. It and the community use
    // cases are null here without a configuration.
    parts.model = std::make_unique<account::DashboardAccountModel>(
        parts.useCases, account::DashboardAccountCollaborators{
                            parts.community, parts.resourceAccess, parts.resourceAccess});
    if (parts.client) {
        // A session shown offline comes back online once the service confirms it again.
        parts.client->setSessionConfirmedObserver(parts.model->sessionConfirmationReceiver());
        // A session the service refuses on a call is checked, and ended when refused again.
        parts.client->setSessionRefusedObserver(parts.model->sessionRefusalReceiver());
    }
    parts.uploader = std::make_shared<diagnostics::CrashReportUploader>(
        parts.configuration, parts.transport, diagnostics::CrashReportWriter::defaultFolder(),
        mirelFolder, std::make_shared<RecordedCrashReportConsent>());
    parts.uploadTask = std::make_unique<diagnostics::CrashReportUploadTask>(parts.uploader);
    parts.updates = std::make_shared<diagnostics::MirelUpdateController>(
        diagnostics::UpdateFeedSettings::fromBuildSettings(), parts.transport, version, mirelFolder,
        [] {
            // The language is read when the controller calls this, not now, so a later change of
            // the interface language is seen.
            return widgets::Localization::shared().language() ==
                   widgets::InterfaceLanguage::english;
        });
    if (parts.client) {
        // Reply notifications wait for the notification coordinator's port.
        parts.support = std::make_unique<supportchat::DashboardSupportModel>(
            supportchat::SupportChatUseCases(std::make_shared<supportchat::MirelSupportChatService>(
                parts.client, parts.transport)),
            parts.supportNotifications.get());
        // The support chat follows the signed-in account.
        auto follow = [this] {
            const account::AccountSessionState& session = parts_->model->session();
            std::optional<std::string> id =
                session.user ? std::optional(session.user->id) : std::nullopt;
            // The model's change signal does not say what changed, so the ids are compared. Going
            // from signed out to "a" synchronizes once, further changes with "a" do nothing, and
            // signing out synchronizes with an empty id.
            if (id != parts_->supportAccount) {
                parts_->supportAccount = id;
                parts_->support->synchronize(id);
            }
        };
        connect(parts.model.get(), &account::DashboardAccountModel::changed, this, follow);
        // Covers a session the model already holds, for which no signal may follow. If it is
        // signed out, both ids are empty and nothing is sent.
        follow();
    }
}

// May be called at any time after construction, since the support model keeps the forwarder and
// not this pointer. Null drops notifications again.
void MirelAccountComposition::setSupportReplyNotifications(
    supportchat::SupportReplyNotificationPosting* notifications) {
    parts_->supportNotifications->target = notifications;
}

// Null when the service is not configured; callers have to test it.
supportchat::DashboardSupportModel* MirelAccountComposition::supportModel() const {
    return parts_->support.get();
}

// Runs before the members are destroyed, so checks still in the background see the stop request.
// They hold the update controller themselves, so it outlives the parts for as long as they need
// it.
MirelAccountComposition::~MirelAccountComposition() {
    stop_.request_stop();
}

bool MirelAccountComposition::crashReportUploadAllowed() const {
    return RecordedCrashReportConsent().allowsCrashReportUpload();
}

void MirelAccountComposition::setCrashReportUploadAllowed(bool allowed) {
    QSettings settings = crashConsentSettings();
    settings.setValue(QString::fromLatin1(kCrashReportConsentKey), allowed);
    // Writes the choice to permanent storage now instead of leaving it to a later event loop pass.
    settings.sync();
    // If start() found no consent, the upload it wanted is made up for here. Before start()
    // nothing is due, so a yes is only recorded.
    if (allowed && crashUploadDue_ && !crashUploadRan_) {
        runCrashReportUpload();
    }
}

// The uploads of one run (both passes), once, and only with consent.
void MirelAccountComposition::runCrashReportUpload() {
    // Set before the consent test, so that a refused attempt is remembered. The ran flag is set
    // only once consent is there, which leaves a later yes able to start the upload.
    crashUploadDue_ = true;
    if (crashUploadRan_ || !crashReportUploadAllowed()) {
        return;
    }
    crashUploadRan_ = true;
    parts_->uploadTask->start();
}

void MirelAccountComposition::start() {
    runCrashReportUpload();
    // An existing timer marks an earlier start(), so a second call adds neither another timer nor
    // another immediate check.
    if (!parts_->updates->canCheckForUpdates() || parts_->updateCheckTimer) {
        return;
    }
    // Background checks run at launch and then on a fixed interval for as long as the
    // application runs, as an updater does.
    parts_->updateCheckTimer = std::make_unique<QTimer>();
    parts_->updateCheckTimer->setInterval(
        diagnostics::MirelUpdateController::kBackgroundCheckInterval);
    connect(parts_->updateCheckTimer.get(), &QTimer::timeout, this,
            [this] { runBackgroundUpdateCheck(); });
    parts_->updateCheckTimer->start();
    // The timer first fires after a whole interval, so the check at launch is made directly.
    runBackgroundUpdateCheck();
}

void MirelAccountComposition::runBackgroundUpdateCheck() {
    // A timer tick that arrives while a check is still running is dropped, not queued.
    if (backgroundCheckRunning_) {
        return;
    }
    backgroundCheckRunning_ = true;
    const std::stop_token stop = stop_.get_token();
    std::shared_ptr<diagnostics::MirelUpdateController> updates = parts_->updates;
    // The work captures the controller and the token by value and not this object, which may be
    // destroyed while the check runs. Only the completion touches members.
    support::runInBackground(
        this, [updates, stop] { return updates->checkForUpdates(false, stop); },
        [this](support::Outcome<std::optional<diagnostics::AvailableUpdate>>) {
            // The outcome is not looked at, so a failed check frees the flag just as a successful
            // one does.
            backgroundCheckRunning_ = false;
        });
}

// True exactly when client(), supportModel(), resourceAccess() and resourceService() return
// something other than null.
bool MirelAccountComposition::isServiceConfigured() const {
    return parts_->configuration.has_value();
}

account::DashboardAccountModel& MirelAccountComposition::accountModel() {
    return *parts_->model;
}

account::DashboardSettingsAccountActions MirelAccountComposition::settingsActions() {
    return account::DashboardSettingsAccountActions::of(*parts_->model);
}

std::shared_ptr<downloads::InstallationResourceAccessController>
MirelAccountComposition::resourceAccess() const {
    return parts_->resourceAccess;
}

std::shared_ptr<downloads::ResourceAccessServicing> MirelAccountComposition::resourceService()
    const {
    return parts_->resourceService;
}

diagnostics::MirelUpdateController& MirelAccountComposition::updates() {
    return *parts_->updates;
}

// False during an interactive check as well, but a background check does not affect it.
bool MirelAccountComposition::canCheckForUpdates() const {
    return parts_->updates->canCheckForUpdates() && !interactiveCheckRunning_;
}

void MirelAccountComposition::checkForUpdatesInteractively(
    std::function<void(diagnostics::UpdateCheckResult)> done) {
    // When a check is refused here, done is not called, so a caller waiting for it should ask
    // canCheckForUpdates() first.
    if (!canCheckForUpdates()) {
        return;
    }
    interactiveCheckRunning_ = true;
    std::shared_ptr<diagnostics::MirelUpdateController> updates = parts_->updates;
    const std::stop_token stop = stop_.get_token();
    support::runInBackground(
        this, [updates, stop] { return updates->checkForUpdatesInteractively(stop); },
        [this, done = std::move(done)](support::Outcome<diagnostics::UpdateCheckResult> outcome) {
            // Cleared before done runs, so that done already sees checking as possible and may
            // start another one.
            interactiveCheckRunning_ = false;
            // A check that ended without a result is passed on as a failed status, so done gets an
            // answer in both cases.
            done(outcome.succeeded() ? outcome.get()
                                     : diagnostics::UpdateCheckResult{
                                           diagnostics::UpdateCheckResult::Status::failed, {}});
        });
}

std::shared_ptr<account::MirelAccountHTTPClient> MirelAccountComposition::client() const {
    return parts_->client;
}

}  // namespace mirel::app
