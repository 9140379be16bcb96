#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace mirel::dashboard {
class DashboardAccountPresenting;
}
namespace mirel::notifications {
class DashboardAppMessageModel;
class DashboardNotificationPopover;
class DashboardSystemNotificationPrimer;
}  // namespace mirel::notifications

namespace mirel::app {

// The dashboard's notification popover and primer over the dashboard's root view: the popover
// at the top-trailing corner (56 below the top, 32 from the trailing edge) while open, fed from
// the inbox, the account and the coordinator; the primer alert while the coordinator wants it
// and nothing else is in front (`othersInFront` tells about the dashboard's own sheets and
// alerts). Main thread.
class DashboardNotificationsPresenter final : public QObject {
    Q_OBJECT
public:
    DashboardNotificationsPresenter(QWidget& host, notifications::DashboardAppMessageModel& inbox,
                                    dashboard::DashboardAccountPresenting& account,
                                    std::function<bool()> othersInFront, QObject* parent = nullptr);
    ~DashboardNotificationsPresenter() override;

    bool isShown() const;
    const std::optional<std::string>& selectedItemID() const { return selectedItemID_; }
    notifications::DashboardNotificationPopover* popover() const;

    // The bell.
    void open();
    // A clicked "app_message" notification: shows the popover on that message (once listed) and
    // marks it read.
    void openAppMessage(const std::string& messageID);
    void dismiss();
    // Re-decides the primer after the dashboard's own sheets or alerts changed.
    void updatePrimer();

private:
    void refresh();
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& host_;
    notifications::DashboardAppMessageModel& inbox_;
    dashboard::DashboardAccountPresenting& account_;
    std::function<bool()> othersInFront_;
    QPointer<notifications::DashboardNotificationPopover> popover_;
    notifications::DashboardSystemNotificationPrimer* primer_ = nullptr;
    std::optional<std::string> selectedItemID_;
};

}  // namespace mirel::app
