#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mirel::account {
class DashboardAccountModel;
class MirelAccountHTTPClient;
}  // namespace mirel::account
namespace mirel::notifications {
class DashboardAppMessageModel;
class FreedesktopSystemNotificationService;
class MirelSystemNotificationCoordinator;
struct MirelSystemNotificationDestination;
}  // namespace mirel::notifications
namespace mirel::workspace {
class SystemNotificationScheduling;
}
namespace mirel::conversation {
class ConversationNotificationScheduling;
}
namespace mirel::diagnostics {
class UpdateNotificationScheduling;
}

namespace mirel::supportchat {
class SupportReplyNotificationPosting;
}

namespace mirel::app {

// The notification side of the composition root, built once: the desktop notification service
// (freedesktop, session bus), the primer store in the user's settings file, their use cases and
// the one coordinator; the in-app message use cases over the account client and the one inbox;
// and the posters the export panel, the agent conversation and the update check use. Without an
// account client (no service address) the inbox's calls fail as signed out. Main thread.
class MirelNotificationComposition final : public QObject {
    Q_OBJECT
public:
    // `settingsFile`: the per-user settings file that keeps the primer's outcome.
    MirelNotificationComposition(std::shared_ptr<account::MirelAccountHTTPClient> client,
                                 QString settingsFile, QObject* parent = nullptr);
    ~MirelNotificationComposition() override;

    notifications::MirelSystemNotificationCoordinator& coordinator() const;
    notifications::DashboardAppMessageModel& inbox() const;
    notifications::FreedesktopSystemNotificationService& service() const;
    workspace::SystemNotificationScheduling& exportNotifications() const;
    std::shared_ptr<conversation::ConversationNotificationScheduling> conversationNotifications()
        const;
    std::shared_ptr<diagnostics::UpdateNotificationScheduling> updateNotifications() const;
    supportchat::SupportReplyNotificationPosting& supportReplyNotifications() const;

    // Hands the signed-in account to the inbox now and whenever it changes; refreshes stale
    // messages and rereads the permission whenever the application becomes active.
    void follow(account::DashboardAccountModel& accountModel);
    // Runs `route` on the main thread for every clicked notification.
    void onClick(
        std::function<void(const notifications::MirelSystemNotificationDestination&)> route);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::optional<std::optional<std::string>> followedAccount_;
};

}  // namespace mirel::app
