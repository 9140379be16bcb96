#include "Mirel/App/Launch/MirelAccountComposition.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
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
#include "Mirel/App/Notifications/MirelSystemNotificationDestination.h"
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
            throw std::runtime_error("no clipboard");
        }
        clipboard->setText(QString::fromStdString(text));
    }
};

// The consent the settings record ("diagnostics/crashReportUploadAllowed" in the per-user
// settings); without a recorded yes, nothing is uploaded.
class RecordedCrashReportConsent final : public diagnostics::CrashReportConsentProviding {
public:
    bool allowsCrashReportUpload() const override {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                 QStringLiteral("Mirel"), QStringLiteral("Mirel"));
        return settings.value(QStringLiteral("diagnostics/crashReportUploadAllowed"), false)
            .toBool();
    }
};

// Posts the update notification on the session's notification service; a click leads to the
// "updates" destination.
class DesktopUpdateNotifications final : public diagnostics::UpdateNotificationScheduling {
public:
    bool schedule(const diagnostics::UpdateNotificationRequest& request) override {
        const std::optional<MirelSystemNotificationDestination> destination =
            MirelSystemNotificationDestination::fromRoute("updates", std::nullopt, std::nullopt);
        if (!destination) {
            return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("x-mirel-route"), QStringLiteral("updates"));
        hints.insert(QStringLiteral("x-mirel-id"), QString::fromStdString(request.notificationID));
        call << QStringLiteral("Mirel") << 0u << QString() << QString::fromStdString(request.title)
             << QString::fromStdString(request.body)
             << QStringList{QStringLiteral("default"), QString()} << hints << -1;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

}  // namespace

struct MirelAccountComposition::Parts {
    std::shared_ptr<account::HTTPTransporting> transport =
        std::make_shared<account::CurlHTTPTransport>();
    std::optional<account::MirelServiceConfiguration> configuration =
        account::MirelServiceConfiguration::fromBuildSettings();
    std::shared_ptr<account::MirelAccountHTTPClient> client;
    std::shared_ptr<account::AccountServicing> service;
    std::shared_ptr<account::CommunityUseCases> community;
    std::shared_ptr<downloads::InstallationResourceAccessController> resourceAccess;
    std::shared_ptr<account::AccountUseCases> useCases;
    std::unique_ptr<account::DashboardAccountModel> model;
    std::shared_ptr<diagnostics::CrashReportUploader> uploader;
    std::shared_ptr<diagnostics::MirelUpdateController> updates;
    std::unique_ptr<supportchat::DashboardSupportModel> support;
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
        parts.service = parts.client;
        parts.community = std::make_shared<account::CommunityUseCases>(
            account::CommunityUseCases{std::make_shared<account::MirelCommunityQRCodeService>(
                parts.client, parts.transport,
                std::make_shared<account::FileCommunityQRCodeCache>(support::cachesDirectory()))});
        parts.resourceAccess = std::make_shared<downloads::InstallationResourceAccessController>(
            std::make_shared<downloads::MirelResourceAccessService>(parts.client),
            std::make_shared<downloads::InstallationResourceAccessStore>(),
            std::make_shared<downloads::MirelResourcePackageInstaller>(parts.transport,
                                                                       mirelFolder));
    } else {
        parts.service = std::make_shared<account::UnconfiguredAccountService>();
    }
    parts.useCases = std::make_shared<account::AccountUseCases>(
        parts.service, account::CopyAccountIDUseCase(std::make_shared<SystemClipboardWriter>()));
    parts.model = std::make_unique<account::DashboardAccountModel>(
        parts.useCases, account::DashboardAccountCollaborators{
                            parts.community, parts.resourceAccess, parts.resourceAccess});
    parts.uploader = std::make_shared<diagnostics::CrashReportUploader>(
        parts.configuration, parts.transport, diagnostics::CrashReportWriter::defaultFolder(),
        mirelFolder, std::make_shared<RecordedCrashReportConsent>());
    parts.updates = std::make_shared<diagnostics::MirelUpdateController>(
        diagnostics::UpdateFeedSettings::fromBuildSettings(), parts.transport, version, mirelFolder,
        [] {
            return widgets::Localization::shared().language() ==
                   widgets::InterfaceLanguage::english;
        });
    parts.updates->setNotifications(std::make_shared<DesktopUpdateNotifications>());
    if (parts.client) {
        // Reply notifications wait for the notification coordinator's port.
        parts.support = std::make_unique<supportchat::DashboardSupportModel>(
            supportchat::SupportChatUseCases(std::make_shared<supportchat::MirelSupportChatService>(
                parts.client, parts.transport)),
            nullptr);
        // The support chat follows the signed-in account.
        auto follow = [this] {
            const account::AccountSessionState& session = parts_->model->session();
            std::optional<std::string> id =
                session.user ? std::optional(session.user->id) : std::nullopt;
            if (id != parts_->supportAccount) {
                parts_->supportAccount = id;
                parts_->support->synchronize(id);
            }
        };
        connect(parts.model.get(), &account::DashboardAccountModel::changed, this, follow);
        follow();
    }
}

supportchat::DashboardSupportModel* MirelAccountComposition::supportModel() const {
    return parts_->support.get();
}

MirelAccountComposition::~MirelAccountComposition() {
    stop_.request_stop();
}

void MirelAccountComposition::start() {
    const std::stop_token stop = stop_.get_token();
    std::shared_ptr<diagnostics::CrashReportUploader> uploader = parts_->uploader;
    QTimer::singleShot(std::chrono::seconds(30), this, [this, uploader, stop] {
        support::runInBackground(
            this, [uploader, stop] { uploader->run(stop); }, [](support::Outcome<void>) {});
    });
    std::shared_ptr<diagnostics::MirelUpdateController> updates = parts_->updates;
    if (updates->canCheckForUpdates()) {
        support::runInBackground(
            this, [updates, stop] { return updates->checkForUpdates(false, stop); },
            [](support::Outcome<std::optional<diagnostics::AvailableUpdate>>) {});
    }
}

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

diagnostics::MirelUpdateController& MirelAccountComposition::updates() {
    return *parts_->updates;
}

}  // namespace mirel::app
