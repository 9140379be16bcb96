#pragma once

#include <memory>

#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Diagnostics/MirelUpdateController.h"
#include "Mirel/Notifications/System/SystemNotificationRecords.h"
#include "Mirel/SupportChat/Models/SupportReplyNotificationPosting.h"
#include "Mirel/Workspace/Export/WorkspaceExportPorts.h"

namespace mirel::notifications {
class MirelSystemNotificationCoordinator;
}

namespace mirel::app {

// The notification requests of the export panel, the agent conversation and the update check in
// the coordinator's terms. None for a kind the coordinator does not know.
std::optional<notifications::ScheduleSystemNotificationRequest> systemNotificationRequest(
    const workspace::ScheduleSystemNotificationRequest& request);
std::optional<notifications::ScheduleSystemNotificationRequest> systemNotificationRequest(
    const conversation::ConversationNotificationRequest& request);
notifications::ScheduleSystemNotificationRequest systemNotificationRequest(
    const diagnostics::UpdateNotificationRequest& request);

// The export panel's poster over the coordinator (main thread).
class ExportSystemNotifications final : public workspace::SystemNotificationScheduling {
public:
    explicit ExportSystemNotifications(notifications::MirelSystemNotificationCoordinator& c)
        : coordinator_(c) {}
    void schedule(const workspace::ScheduleSystemNotificationRequest& request) override;

private:
    notifications::MirelSystemNotificationCoordinator& coordinator_;
};

// The agent conversation's poster over the coordinator (main thread).
class ConversationSystemNotifications final
    : public conversation::ConversationNotificationScheduling {
public:
    explicit ConversationSystemNotifications(notifications::MirelSystemNotificationCoordinator& c)
        : coordinator_(c) {}
    void schedule(const conversation::ConversationNotificationRequest& request) override;

private:
    notifications::MirelSystemNotificationCoordinator& coordinator_;
};

// The support chat's reply poster over the coordinator (main thread); a click leads to the
// support page.
class SupportReplySystemNotifications final : public supportchat::SupportReplyNotificationPosting {
public:
    explicit SupportReplySystemNotifications(notifications::MirelSystemNotificationCoordinator& c)
        : coordinator_(c) {}
    void synchronize(const std::optional<std::string>& accountID) override;
    void notificationContextDidBecomeAvailable() override;
    void schedule(const supportchat::SupportReplyNotification& notification) override;

private:
    notifications::MirelSystemNotificationCoordinator& coordinator_;
};

// The update check's poster: called on the check's worker thread, it blocks until the desktop
// answered. A click leads to the update check.
class UpdateSystemNotifications final : public diagnostics::UpdateNotificationScheduling {
public:
    explicit UpdateSystemNotifications(notifications::MirelSystemNotificationCoordinator& c)
        : coordinator_(c) {}
    bool schedule(const diagnostics::UpdateNotificationRequest& request) override;

private:
    notifications::MirelSystemNotificationCoordinator& coordinator_;
};

}  // namespace mirel::app
