/*
 * Keeps one message box in step with two conditions, the host's and the coordinator's. Coordinator
 * changes, localization callbacks and calls from the host all lead to update, which tests both
 * conditions afresh, then builds, opens or hides the box. A click on either button goes through
 * answer back to the coordinator.
 */
#include "Mirel/Notifications/Views/DashboardSystemNotificationPrimer.h"

#include <QMessageBox>
#include <QPushButton>

#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::notifications {

using widgets::localized;

DashboardSystemNotificationPrimer::DashboardSystemNotificationPrimer(
    MirelSystemNotificationCoordinator& coordinator, QWidget& host,
    std::function<bool()> canPresent, QObject* parent)
    : QObject(parent), coordinator_(coordinator), host_(host), canPresent_(std::move(canPresent)) {
    connect(&coordinator_, &MirelSystemNotificationCoordinator::changed, this,
            &DashboardSystemNotificationPrimer::update);
    widgets::Localization::shared().track(this, [this] {
        if (alert_) {
            alert_->deleteLater();
            // deleteLater leaves the box alive until the event loop runs, so the pointer has to be
            // cleared by hand. Otherwise update would find the old box and reuse it with its old
            // texts.
            alert_.clear();
        }
        update();
    });
}

// The box is a child of the host, not of this object, and would otherwise outlive it. If the host
// has already deleted it, the QPointer is null and the delete does nothing.
DashboardSystemNotificationPrimer::~DashboardSystemNotificationPrimer() {
    delete alert_.data();
}

QMessageBox* DashboardSystemNotificationPrimer::alert() const {
    return alert_.data();
}

bool DashboardSystemNotificationPrimer::isPresented() const {
    // The coordinator is not consulted while something else is in front.
    return canPresent_() && coordinator_.presentsPrimer();
}

void DashboardSystemNotificationPrimer::update() {
    if (!isPresented()) {
        // Hidden but kept, so the next presentation reuses the same box.
        if (alert_ && alert_->isVisible()) {
            alert_->hide();
        }
        return;
    }
    if (!alert_) {
        auto* alert = new QMessageBox(&host_);
        alert->setObjectName(QStringLiteral("dashboard.notifications.primer"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setIcon(QMessageBox::Information);
        alert->setText(localized("notifications.primer.title"));
        alert->setInformativeText(localized("notifications.primer.message"));
        QPushButton* enable =
            alert->addButton(localized("notifications.primer.enable"), QMessageBox::AcceptRole);
        QPushButton* notNow =
            alert->addButton(localized("notifications.primer.notNow"), QMessageBox::RejectRole);
        alert->setDefaultButton(enable);
        alert->setEscapeButton(notNow);
        connect(enable, &QPushButton::clicked, this, [this] { answer(true); });
        connect(notNow, &QPushButton::clicked, this, [this] { answer(false); });
        alert_ = alert;
    }
    // Repeated updates leave an open box alone.
    if (!alert_->isVisible()) {
        alert_->open();
    }
}

void DashboardSystemNotificationPrimer::answer(bool enable) {
    if (enable) {
        coordinator_.requestAuthorization();
    } else {
        coordinator_.completePrimer(SystemNotificationPrimerChoice::deferred);
    }
    // Dismissing the alert clears the wish in both cases.
    coordinator_.setPresentsPrimer(false);
    if (alert_) {
        alert_->hide();
    }
}

}  // namespace mirel::notifications
