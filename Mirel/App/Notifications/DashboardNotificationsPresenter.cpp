/*
 * Keeps the notification popover and the system notification primer in step with the inbox, the
 * coordinator and the account. Their change signals lead to refresh(), which hands the popover a
 * complete new state and then lets the primer decide again; a changed account sheet concerns the
 * primer alone. The popover is created on the first open() and only hidden by dismiss(), so later
 * openings reuse the same widget. The selected message is kept here and reaches the popover as
 * part of that state.
 */
#include "Mirel/App/Notifications/DashboardNotificationsPresenter.h"

#include <QEvent>
#include <QWidget>

#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Notifications/Views/DashboardNotificationPopover.h"
#include "Mirel/Notifications/Views/DashboardSystemNotificationPrimer.h"

namespace mirel::app {

using notifications::DashboardNotificationPopover;

DashboardNotificationsPresenter::DashboardNotificationsPresenter(
    QWidget& host, notifications::DashboardAppMessageModel& inbox,
    dashboard::DashboardAccountPresenting& account, std::function<bool()> othersInFront,
    QObject* parent)
    : QObject(parent),
      host_(host),
      inbox_(inbox),
      account_(account),
      othersInFront_(std::move(othersInFront)) {
    // Created before the signals are connected, because updatePrimer() uses primer_ without a null
    // check. The callback tells whether the way is clear: popover not visible, no account sheet,
    // and nothing reported by othersInFront_; an empty function counts as nothing in front.
    primer_ = new notifications::DashboardSystemNotificationPrimer(
        inbox_.systemNotifications(), host_,
        [this] {
            return !isShown() && !account_.presentedSheet().has_value() &&
                   !(othersInFront_ && othersInFront_());
        },
        this);
    connect(&inbox_, &notifications::DashboardAppMessageModel::changed, this,
            &DashboardNotificationsPresenter::refresh);
    connect(&inbox_.systemNotifications(),
            &notifications::MirelSystemNotificationCoordinator::changed, this,
            &DashboardNotificationsPresenter::refresh);
    connect(&account_, &dashboard::DashboardAccountPresenting::authenticationChanged, this,
            &DashboardNotificationsPresenter::refresh);
    connect(&account_, &dashboard::DashboardAccountPresenting::presentedSheetChanged, this,
            &DashboardNotificationsPresenter::updatePrimer);
    host_.installEventFilter(this);
}

DashboardNotificationsPresenter::~DashboardNotificationsPresenter() {
    // The popover is a child of the host, which may outlive this object or may already have
    // deleted it. In the second case the QPointer is null and the delete does nothing.
    delete popover_.data();
}

bool DashboardNotificationsPresenter::isShown() const {
    return popover_ && popover_->isVisible();
}

DashboardNotificationPopover* DashboardNotificationsPresenter::popover() const {
    return popover_.data();
}

void DashboardNotificationsPresenter::open() {
    if (!popover_) {
        auto* popover = new DashboardNotificationPopover(&host_);
        connect(popover, &DashboardNotificationPopover::selectedItemChanged, this,
                [this](const std::optional<std::string>& id) {
                    selectedItemID_ = id;
                    refresh();
                });
        connect(popover, &DashboardNotificationPopover::dismissRequested, this,
                &DashboardNotificationsPresenter::dismiss);
        connect(popover, &DashboardNotificationPopover::markReadRequested, this,
                [this](const std::string& id) { inbox_.markRead(id); });
        connect(popover, &DashboardNotificationPopover::retryRequested, this,
                [this] { inbox_.load(true); });
        connect(popover, &DashboardNotificationPopover::systemNotificationAuthorizationRequested,
                this, [this] { inbox_.systemNotifications().requestAuthorization(); });
        popover_ = popover;
    }
    // State and position are set before show(), so the popover does not appear with old content or
    // in an old place.
    refresh();
    place();
    popover_->show();
    popover_->raise();
    popover_->setFocus();
    // The update inside refresh() may have run while the popover was still hidden; only now does
    // isShown() hold the primer back.
    updatePrimer();
}

void DashboardNotificationsPresenter::openAppMessage(const std::string& messageID) {
    // Set before open(), so that the first state the popover receives already carries the
    // selection.
    selectedItemID_ = messageID;
    open();
    inbox_.openMessage(messageID);
}

void DashboardNotificationsPresenter::dismiss() {
    selectedItemID_.reset();
    if (popover_) {
        popover_->hide();
    }
    // Comes after hide(), since the primer's condition reads the popover's visibility.
    updatePrimer();
}

void DashboardNotificationsPresenter::updatePrimer() {
    primer_->update();
}

void DashboardNotificationsPresenter::refresh() {
    if (popover_) {
        popover_->setState({inbox_.phase(), inbox_.items(), !account_.isAuthenticated(),
                            inbox_.systemNotifications().authorization(), selectedItemID_});
    }
    updatePrimer();
}

void DashboardNotificationsPresenter::place() {
    if (!popover_) {
        return;
    }
    const int margin = DashboardNotificationPopover::kShadowMargin;
    // The widget is larger than its visible panel by the shadow margin, so both coordinates step
    // back by it. With a host 1200 wide, a panel of 360 and a margin of 20, x is 788 and y is 36,
    // which puts the panel's right edge at 1168, 32 from the host's.
    popover_->move(host_.width() - 32 - DashboardNotificationPopover::kWidth - margin, 56 - margin);
}

bool DashboardNotificationsPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_ && event->type() == QEvent::Resize) {
        place();
    }
    // The resize is only observed, not consumed, so the host still handles it.
    return QObject::eventFilter(watched, event);
}

}  // namespace mirel::app
