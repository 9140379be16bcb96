/*
 * Builds one container with two list groups and ties it to the settings, inbox and permission
 * models. What changes later is rewritten by a single refresh lambda from the models' current
 * state, once before the container is returned and again on a change signal from one of the three.
 * Two free functions decide the permission row's text and whether it can be clicked. The container
 * is the context of the connections, so they end when it is deleted; the models are captured by
 * reference and have to live as long as it does.
 */
#include "Mirel/App/Windows/SettingsNotificationGroups.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {

using notifications::SystemNotificationAuthorizationStatus;
using widgets::localized;

// The order of the tests sets their priority. A permission not read yet gives no key even if there
// was a failure, and a failure hides whatever status was read. For an authorized application,
// alerts count before sounds: alerts off gives bannersOff whether or not sounds are on, and alerts
// on with sounds off gives silent.
std::optional<std::string> systemNotificationStatusKey(
    const std::optional<notifications::SystemNotificationAuthorization>& authorization,
    bool hasFailure) {
    if (!authorization) {
        return std::nullopt;
    }
    if (hasFailure) {
        return "settings.notifications.unavailable";
    }
    switch (authorization->status) {
        case SystemNotificationAuthorizationStatus::notDetermined:
            return "settings.notifications.allow";
        case SystemNotificationAuthorizationStatus::denied:
            return "settings.notifications.denied";
        case SystemNotificationAuthorizationStatus::authorized:
            if (!authorization->alertsEnabled) {
                return "settings.notifications.bannersOff";
            }
            return authorization->soundsEnabled ? "settings.notifications.on"
                                                : "settings.notifications.silent";
    }
    // Reached only with a status outside the cases above, which the row then treats like an
    // unknown one. Leaving out a default case lets the compiler point out an enumerator that is
    // not handled.
    return std::nullopt;
}

bool systemNotificationRowCanRequest(
    const notifications::MirelSystemNotificationCoordinator& coordinator) {
    // The test for a present authorization has to come before the status is read through it.
    return !coordinator.isRequestingAuthorization() && coordinator.authorization() &&
           coordinator.authorization()->status ==
               SystemNotificationAuthorizationStatus::notDetermined;
}

namespace {

// Puts the widgets side by side in the given order and, through the layout, makes them children of
// the new widget. That widget has no parent yet, so the caller has to hand it to an owner.
QWidget* trailingStack(std::initializer_list<QWidget*> widgets) {
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    return trailing;
}

QString inboxStatus(notifications::DashboardNotificationPhase phase) {
    switch (phase) {
        case notifications::DashboardNotificationPhase::loading:
            return localized("settings.notifications.syncing");
        // An empty inbox is a successful sync with nothing in it, so it reads the same as a loaded
        // one.
        case notifications::DashboardNotificationPhase::loaded:
        case notifications::DashboardNotificationPhase::empty:
            return localized("settings.notifications.synced");
        case notifications::DashboardNotificationPhase::error:
            return localized("settings.notifications.syncFailed");
    }
    return {};
}

}  // namespace

// The container is returned without a parent; the caller becomes responsible for it and normally
// passes it on by placing it in a layout.
QWidget* makeSettingsNotificationGroups(
    settings::DashboardSettingsModel& model, notifications::DashboardAppMessageModel& inbox,
    notifications::MirelSystemNotificationCoordinator& coordinator,
    SettingsNotificationGroupActions actions) {
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("settings.notificationGroups"));
    auto* stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    // Notifications: the app messages with the inbox's sync state, then the desktop permission.
    auto* notificationsGroup =
        new settings::DashboardSettingsListGroup(localized("settings.notifications"));
    auto* inboxValue = settings::makeSettingsListValue();
    auto* messagesRow = new settings::DashboardSettingsListRow(
        "bell", localized("settings.notifications.appMessages"),
        trailingStack({inboxValue, settings::makeSettingsListChevron()}), true);
    messagesRow->setObjectName(QStringLiteral("settings.notifications.appMessages"));
    // The callback is copied into the lambda because actions is a parameter and is gone once this
    // function returns. An empty callback makes the click do nothing.
    QObject::connect(messagesRow, &QPushButton::clicked, container,
                     [open = actions.openNotifications] {
                         if (open) {
                             open();
                         }
                     });
    notificationsGroup->addRow(messagesRow);

    auto* systemValue = settings::makeSettingsListValue();
    QWidget* systemSpinner = settings::makeSettingsListSpinner();
    auto* systemChevron = settings::makeSettingsListChevron();
    auto* systemRow = new settings::DashboardSettingsListRow(
        "bell.badge", localized("settings.notifications.system"),
        trailingStack({systemSpinner, systemValue, systemChevron}), true);
    // The condition is tested again at the click instead of relying on the last refresh, so a
    // click that arrives while a request is already running does not start a second one.
    QObject::connect(systemRow, &QPushButton::clicked, container, [&coordinator] {
        if (systemNotificationRowCanRequest(coordinator)) {
            coordinator.requestAuthorization();
        }
    });
    notificationsGroup->addRow(systemRow);
    stack->addWidget(notificationsGroup);

    // Help: the support chat.
    auto* helpGroup = new settings::DashboardSettingsListGroup(localized("settings.help"));
    auto* contactRow = new settings::DashboardSettingsListRow(
        "envelope", localized("settings.help.contact"), settings::makeSettingsListChevron(), true);
    contactRow->setObjectName(QStringLiteral("settings.help.contact"));
    QObject::connect(contactRow, &QPushButton::clicked, container, [open = actions.openFeedback] {
        if (open) {
            open();
        }
    });
    helpGroup->addRow(contactRow);
    stack->addWidget(helpGroup);

    // The widgets are captured as plain pointers. They are used only through connections that have
    // the container as context.
    const auto refresh = [&model, &inbox, &coordinator, container, inboxValue, systemRow,
                          systemValue, systemSpinner, systemChevron] {
        container->setVisible(model.isAuthenticated());
        inboxValue->setText(inboxStatus(inbox.phase()));
        const std::optional<std::string> key = systemNotificationStatusKey(
            coordinator.authorization(), coordinator.failureMessage().has_value());
        // A running request shows the spinner even when a key is known. With the status
        // notDetermined and a request under way, the key is settings.notifications.allow, yet the
        // text and the chevron are hidden and the row cannot be clicked.
        const bool waiting = coordinator.isRequestingAuthorization() || !key;
        systemSpinner->setVisible(waiting);
        systemValue->setVisible(!waiting);
        // Without a key the previous text stays in the label, which is hidden at that moment.
        if (key) {
            systemValue->setText(localized(*key));
        }
        const bool clickable = systemNotificationRowCanRequest(coordinator);
        systemChevron->setVisible(clickable);
        systemRow->setClickable(clickable);
        // The object name follows the state, so a lookup by name finds the row only under the name
        // that fits what it can do now.
        systemRow->setObjectName(clickable
                                     ? QStringLiteral("settings.notifications.system.request")
                                     : QStringLiteral("settings.notifications.system.status"));
    };
    QObject::connect(&model, &settings::DashboardSettingsModel::changed, container, refresh);
    QObject::connect(&inbox, &notifications::DashboardAppMessageModel::changed, container, refresh);
    QObject::connect(&coordinator, &notifications::MirelSystemNotificationCoordinator::changed,
                     container, refresh);
    // The signals report later changes only; this call fills in the first state.
    refresh();
    return container;
}

}  // namespace mirel::app
