/*
 * Translates the notification requests of export, conversation, update check and support chat into
 * the coordinator's single request type and passes them on. The systemNotificationRequest()
 * overloads do the translation for the first three, and the schedule() methods do the posting.
 * Export and conversation requests name their kind as text, which may be unknown, so their
 * translation can come back empty and nothing is posted. Update and support requests have a kind
 * fixed in the code and always go through.
 */
#include "Mirel/App/Notifications/MirelNotificationPorts.h"

#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"

namespace mirel::app {

using notifications::MirelSystemNotificationDestination;
using notifications::MirelSystemNotificationKind;

std::optional<notifications::ScheduleSystemNotificationRequest> systemNotificationRequest(
    const workspace::ScheduleSystemNotificationRequest& request) {
    const std::optional<MirelSystemNotificationKind> kind =
        notifications::systemNotificationKindFromString(request.kind);
    if (!kind) {
        return std::nullopt;
    }
    const workspace::SystemNotificationDestination& destination = request.destination;
    // Every destination kind other than revealFile is treated as a workspace export, so a kind
    // added later would also land there until it gets a case of its own.
    MirelSystemNotificationDestination target =
        destination.kind == workspace::SystemNotificationDestination::Kind::revealFile
            ? MirelSystemNotificationDestination::revealFile(destination.file.string())
            : MirelSystemNotificationDestination::workspaceExport(destination.projectID,
                                                                  destination.jobID);
    // The kind is dereferenced only after the check above. The values are listed in field order:
    // ID, kind, title, body, destination.
    return notifications::ScheduleSystemNotificationRequest{
        request.notificationID, *kind, request.title, request.body, std::move(target)};
}

// The texts arrive as QString and are converted to UTF-8. The destination is always a
// conversation, identified by its project and turn.
std::optional<notifications::ScheduleSystemNotificationRequest> systemNotificationRequest(
    const conversation::ConversationNotificationRequest& request) {
    const std::optional<MirelSystemNotificationKind> kind =
        notifications::systemNotificationKindFromString(request.kind);
    if (!kind) {
        return std::nullopt;
    }
    return notifications::ScheduleSystemNotificationRequest{
        request.notificationID, *kind, request.title.toStdString(), request.body.toStdString(),
        MirelSystemNotificationDestination::workspaceConversation(request.projectID,
                                                                  request.turnID)};
}

// Returns a plain request and not an optional, because no text has to be parsed for the kind. The
// destination is a kind alone, with no file or ID.
notifications::ScheduleSystemNotificationRequest systemNotificationRequest(
    const diagnostics::UpdateNotificationRequest& request) {
    return {
        request.notificationID, MirelSystemNotificationKind::updateAvailable, request.title,
        request.body,
        MirelSystemNotificationDestination::of(MirelSystemNotificationDestination::Kind::updates)};
}

void ExportSystemNotifications::schedule(const workspace::ScheduleSystemNotificationRequest& r) {
    // A request with an unknown kind is dropped here without telling the caller, since the method
    // returns nothing.
    if (std::optional<notifications::ScheduleSystemNotificationRequest> request =
            systemNotificationRequest(r)) {
        coordinator_.schedule(*request);
    }
}

void ConversationSystemNotifications::schedule(
    const conversation::ConversationNotificationRequest& r) {
    if (std::optional<notifications::ScheduleSystemNotificationRequest> request =
            systemNotificationRequest(r)) {
        coordinator_.schedule(*request);
    }
}

// An empty account ID is passed on as well, so the coordinator also hears when there is no
// account.
void SupportReplySystemNotifications::synchronize(const std::optional<std::string>& accountID) {
    coordinator_.synchronize(accountID);
}

void SupportReplySystemNotifications::notificationContextDidBecomeAvailable() {
    coordinator_.notificationContextDidBecomeAvailable();
}

void SupportReplySystemNotifications::schedule(
    const supportchat::SupportReplyNotification& notification) {
    // Built in place, as there is no overload for support replies. The destination carries only
    // the support kind, not the ID of a particular reply.
    coordinator_.schedule(notifications::ScheduleSystemNotificationRequest{
        notification.notificationID, notifications::MirelSystemNotificationKind::supportReply,
        notification.title, notification.body,
        notifications::MirelSystemNotificationDestination::of(
            notifications::MirelSystemNotificationDestination::Kind::support)});
}

// Unlike the other posters' schedule(), this one returns the coordinator's result, so the caller
// can act on a notification that was not posted.
bool UpdateSystemNotifications::schedule(const diagnostics::UpdateNotificationRequest& request) {
    return coordinator_.scheduleAndWait(systemNotificationRequest(request), {});
}

}  // namespace mirel::app
