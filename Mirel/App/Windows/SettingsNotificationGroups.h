#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace mirel::notifications {
class DashboardAppMessageModel;
class MirelSystemNotificationCoordinator;
struct SystemNotificationAuthorization;
}  // namespace mirel::notifications
namespace mirel::settings {
class DashboardSettingsModel;
}

namespace mirel::app {

// The status text key of the settings' desktop-notification row, as the coordinator last read
// the permission: none while it is not known yet (the row shows a spinner then).
std::optional<std::string> systemNotificationStatusKey(
    const std::optional<notifications::SystemNotificationAuthorization>& authorization,
    bool hasFailure);
// Whether that row asks for the permission when clicked: known, never asked, no request running.
bool systemNotificationRowCanRequest(
    const notifications::MirelSystemNotificationCoordinator& coordinator);

// What the Notifications and Help groups open.
struct SettingsNotificationGroupActions {
    std::function<void()> openNotifications;  // the app messages
    std::function<void()> openFeedback;       // the support chat
};

// The signed-in user's Notifications group (app messages with the inbox's sync state, the
// desktop notification permission) and Help group (contact), one widget that hides itself while
// nobody is signed in.
QWidget* makeSettingsNotificationGroups(
    settings::DashboardSettingsModel& model, notifications::DashboardAppMessageModel& inbox,
    notifications::MirelSystemNotificationCoordinator& coordinator,
    SettingsNotificationGroupActions actions);

}  // namespace mirel::app
