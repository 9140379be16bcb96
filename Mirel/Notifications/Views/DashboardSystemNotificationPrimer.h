#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMessageBox;
class QWidget;

namespace mirel::notifications {

class MirelSystemNotificationCoordinator;

// Shows the notification primer as an alert over the dashboard while the coordinator wants it
// and the dashboard has nothing else in front (`canPresent`): "Enable Notifications" (Return)
// asks for the permission, "Not Now" (Escape) puts it off; either closes the alert and clears
// the coordinator's wish. When something comes in front the alert hides without touching the
// wish and returns when it goes. The host calls `update` whenever `canPresent` may have changed.
// Main thread.
class DashboardSystemNotificationPrimer final : public QObject {
    Q_OBJECT
public:
    DashboardSystemNotificationPrimer(MirelSystemNotificationCoordinator& coordinator,
                                      QWidget& host, std::function<bool()> canPresent,
                                      QObject* parent = nullptr);
    ~DashboardSystemNotificationPrimer() override;

    // Whether the alert should be on screen: canPresent and the coordinator's wish.
    bool isPresented() const;
    void update();
    QMessageBox* alert() const;

private:
    void answer(bool enable);

    MirelSystemNotificationCoordinator& coordinator_;
    QWidget& host_;
    std::function<bool()> canPresent_;
    QPointer<QMessageBox> alert_;
};

}  // namespace mirel::notifications
