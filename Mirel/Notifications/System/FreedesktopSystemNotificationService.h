#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Mirel/Notifications/System/SystemNotificationUseCases.h"

namespace mirel::notifications {

// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications on the session bus). The desktop has no permission prompt: a
// server that answers reads as authorized, no server as denied. Each posted notification carries
// its kind, route and values as "x-mirel-…" hints and is remembered by the server's identifier,
// so that a click (ActionInvoked "default") becomes `clicked` with its destination; the
// server's NotificationClosed forgets it. The same system identifier posts once per run.
//
// Calls of SystemNotificationServicing block on the bus and may run on any thread (they are
// serialised); the object itself and `clicked` belong to the main thread.
class FreedesktopSystemNotificationService final : public QObject,
                                                   public SystemNotificationServicing {
    Q_OBJECT
public:
    explicit FreedesktopSystemNotificationService(
        QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~FreedesktopSystemNotificationService() override;

    SystemNotificationAuthorization inspectAuthorization() override;
    SystemNotificationAuthorization requestAuthorization() override;
    std::string schedule(const ScheduleSystemNotificationRequest& request) override;

    // The hint names of the posted values.
    static constexpr const char* kCategoryHint = "x-mirel-category";
    static constexpr const char* kThreadHint = "x-mirel-thread";

Q_SIGNALS:
    // A posted notification was clicked.
    void clicked(const mirel::notifications::MirelSystemNotificationDestination& destination);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    // Whether a signal comes from the process that owns the notification server's name.
    bool isFromServer(const QDBusMessage& message) const;

    struct Posted {
        std::string category;
        std::map<std::string, std::string> userInfo;
    };

    QDBusConnection connection_;
    std::mutex callMutex_;  // one bus call at a time
    mutable std::mutex stateMutex_;
    std::set<std::string> scheduledIdentifiers_;
    std::map<uint, Posted> posted_;
};

}  // namespace mirel::notifications
