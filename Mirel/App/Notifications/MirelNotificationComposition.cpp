/*
 * Builds the objects behind the application's notifications, owns them and hands them out. The
 * constructor works from the bottom up: the desktop service, the coordinator over it, then the
 * inbox and the four posters, which all work through that one coordinator. follow() and onClick()
 * are separate steps that connect the finished objects to the account, the application's state and
 * the handling of clicks.
 */
#include "Mirel/App/Notifications/MirelNotificationComposition.h"

#include <QGuiApplication>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/App/Notifications/MirelNotificationPorts.h"
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/Messages/MirelAppMessageService.h"
#include "Mirel/Notifications/System/FreedesktopSystemNotificationService.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Notifications/System/SettingsSystemNotificationPrimerStore.h"

namespace mirel::app {

namespace {

// The inbox's service in a build without a service address: nobody is signed in.
class SignedOutAppMessageService final : public notifications::AppMessageServicing {
public:
    notifications::LoadAppMessagesResult loadAppMessages(
        const notifications::LoadAppMessagesRequest&, std::stop_token) override {
        // Throws instead of returning an empty result, which would look like an account that
        // simply has no messages.
        throw account::AccountFailure::loginRequired();
    }
    notifications::MarkAppMessageReadResult markAppMessageRead(
        const notifications::MarkAppMessageReadRequest&, std::stop_token) override {
        throw account::AccountFailure::loginRequired();
    }
};

}  // namespace

// The order of the members matters: they are destroyed from last to first, so the inbox and the
// posters go before the coordinator they refer to. The conversation and update posters are shared,
// but the coordinator is not: holding such a poster does not keep the coordinator alive, so it
// must not be used once the composition is gone.
struct MirelNotificationComposition::Parts {
    std::shared_ptr<notifications::FreedesktopSystemNotificationService> service;
    std::unique_ptr<notifications::MirelSystemNotificationCoordinator> coordinator;
    std::unique_ptr<notifications::DashboardAppMessageModel> inbox;
    std::unique_ptr<ExportSystemNotifications> exportNotifications;
    std::shared_ptr<ConversationSystemNotifications> conversationNotifications;
    std::shared_ptr<UpdateSystemNotifications> updateNotifications;
    std::unique_ptr<SupportReplySystemNotifications> supportReplyNotifications;
};

MirelNotificationComposition::MirelNotificationComposition(
    std::shared_ptr<account::MirelAccountHTTPClient> client, QString settingsFile, QObject* parent)
    : QObject(parent), parts_(std::make_unique<Parts>()) {
    using namespace notifications;
    Parts& parts = *parts_;
    parts.service = std::make_shared<FreedesktopSystemNotificationService>();
    parts.coordinator = std::make_unique<MirelSystemNotificationCoordinator>(
        SystemNotificationUseCases(parts.service),
        SystemNotificationPrimerUseCases(
            std::make_shared<SettingsSystemNotificationPrimerStore>(std::move(settingsFile))));
    // The choice is made once here, so the inbox has a service to call either way and needs no
    // special case for a null client.
    std::shared_ptr<AppMessageServicing> messages;
    if (client) {
        messages = std::make_shared<MirelAppMessageService>(std::move(client));
    } else {
        messages = std::make_shared<SignedOutAppMessageService>();
    }
    parts.inbox = std::make_unique<DashboardAppMessageModel>(AppMessageUseCases(messages),
                                                             *parts.coordinator);
    parts.exportNotifications = std::make_unique<ExportSystemNotifications>(*parts.coordinator);
    parts.conversationNotifications =
        std::make_shared<ConversationSystemNotifications>(*parts.coordinator);
    parts.updateNotifications = std::make_shared<UpdateSystemNotifications>(*parts.coordinator);
    parts.supportReplyNotifications =
        std::make_unique<SupportReplySystemNotifications>(*parts.coordinator);
}

// The constructor fills every part, so the accessors dereference without a check. The references
// they return are valid only as long as the composition lives.
supportchat::SupportReplyNotificationPosting&
MirelNotificationComposition::supportReplyNotifications() const {
    return *parts_->supportReplyNotifications;
}

// Defaulted here and not in the header, because the unique_ptr can delete Parts only where the
// struct is fully defined.
MirelNotificationComposition::~MirelNotificationComposition() = default;

notifications::MirelSystemNotificationCoordinator& MirelNotificationComposition::coordinator()
    const {
    return *parts_->coordinator;
}

notifications::DashboardAppMessageModel& MirelNotificationComposition::inbox() const {
    return *parts_->inbox;
}

notifications::FreedesktopSystemNotificationService& MirelNotificationComposition::service() const {
    return *parts_->service;
}

workspace::SystemNotificationScheduling& MirelNotificationComposition::exportNotifications() const {
    return *parts_->exportNotifications;
}

// Returned as a shared pointer, so the caller can keep the poster without tying it to this call.
std::shared_ptr<conversation::ConversationNotificationScheduling>
MirelNotificationComposition::conversationNotifications() const {
    return parts_->conversationNotifications;
}

std::shared_ptr<diagnostics::UpdateNotificationScheduling>
MirelNotificationComposition::updateNotifications() const {
    return parts_->updateNotifications;
}

// The lambda holds the account model by reference. That model is also the sender of the connection
// and this object its context, so the connection ends when either is destroyed.
void MirelNotificationComposition::follow(account::DashboardAccountModel& accountModel) {
    const auto synchronize = [this, &accountModel] {
        std::optional<std::string> accountID;
        if (const auto& user = accountModel.session().user) {
            accountID = user->id;
        }
        // The model's changed signal does not say what changed. While user "a" stays signed in,
        // later signals find the same ID and stop here, so the inbox is not synchronized again for
        // nothing.
        if (followedAccount_ == accountID) {
            return;
        }
        followedAccount_ = accountID;
        parts_->inbox->synchronize(accountID);
    };
    // The connection below reports only later changes, so the current account is handed over
    // directly.
    synchronize();
    connect(&accountModel, &account::DashboardAccountModel::changed, this, synchronize);
    // qGuiApp must already exist when follow() is called. Changes to states other than active are
    // ignored.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    parts_->inbox->refreshIfStale();
                    parts_->coordinator->applicationDidBecomeActive();
                }
            });
}

void MirelNotificationComposition::onClick(
    std::function<void(const notifications::MirelSystemNotificationDestination&)> route) {
    // Each call adds a connection and replaces none, so after two calls a click runs both routes.
    // With this object as context, they stop when it is destroyed.
    connect(parts_->service.get(), &notifications::FreedesktopSystemNotificationService::clicked,
            this, std::move(route));
}

}  // namespace mirel::app
