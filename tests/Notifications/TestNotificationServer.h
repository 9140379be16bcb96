#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <vector>

namespace mirel::notifications::testing {

// One Notify call the server received.
struct ReceivedNotification {
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The server's object on the bus (lives on the server's own thread).
class TestNotificationServerObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit TestNotificationServerObject(QObject* parent = nullptr) : QObject(parent) {}

    std::mutex mutex;
    std::vector<ReceivedNotification> received;
    bool failNotify = false;
    uint nextID = 1;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesID, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
};

// A freedesktop notification server of our own on the current session bus (tests run on a
// private bus): it records Notify calls and can play a click. Its own connection and thread keep
// it answering while the test's main thread blocks in a call.
class TestNotificationServer {
public:
    TestNotificationServer();
    ~TestNotificationServer();
    bool isRegistered() const { return registered_; }

    std::vector<ReceivedNotification> received() const;
    void setFailNotify(bool fail);
    // Sends ActionInvoked(id, action); `close` sends NotificationClosed(id, 2).
    void click(uint id, const QString& action = QStringLiteral("default"));
    void close(uint id);

private:
    QThread thread_;
    TestNotificationServerObject* object_ = nullptr;
    QString connectionName_;
    bool registered_ = false;
};

// Whether the tests run on the private bus that run_with_notification_bus.sh starts.
bool onPrivateNotificationBus();

}  // namespace mirel::notifications::testing
