/*
 * Answers desktop notification calls over D-Bus on a thread of its own, so a reply still comes
 * while the test is blocked in a call. Bus calls arrive as slots on that thread, while the test
 * reads the records and sets the refusal flag from its own, so both sides take the object's mutex.
 * Signals to the client are built by hand and sent over the same named connection.
 */
#include "Notifications/TestNotificationServer.h"

#include <QDBusMessage>
#include <QMetaObject>
#include <cstdlib>

namespace mirel::notifications::testing {

QStringList TestNotificationServerObject::GetCapabilities() {
    return {QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("sound")};
}

uint TestNotificationServerObject::Notify(const QString& appName, uint, const QString&,
                                          const QString& summary, const QString& body,
                                          const QStringList& actions, const QVariantMap& hints,
                                          int) {
    const std::lock_guard lock(mutex);
    // After an error reply Qt ignores the slot's return value, so the caller sees the error and
    // not the 0. A refused call is not recorded and uses up no id: accepted, refused, accepted
    // gives ids 1 and 2.
    if (failNotify) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        return 0;
    }
    const uint id = nextID++;
    received.push_back({id, appName, summary, body, actions, hints});
    return id;
}

void TestNotificationServerObject::CloseNotification(uint) {}

QString TestNotificationServerObject::GetServerInformation(QString& vendor, QString& version,
                                                           QString& specVersion) {
    vendor = QStringLiteral("Mirel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("mirel-test-server");
}

TestNotificationServer::TestNotificationServer()
    : connectionName_(QStringLiteral("mirel-test-notification-server")) {
    thread_.start();
    object_ = new TestNotificationServerObject;
    object_->moveToThread(&thread_);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    // The object is registered before the name, so a client that sees the name can already call
    // it. A step that fails, such as a name that is already owned, leaves registered_ false.
    registered_ = connection.isConnected() &&
                  connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                            object_, QDBusConnection::ExportAllSlots) &&
                  connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

TestNotificationServer::~TestNotificationServer() {
    {
        // This handle must be gone before disconnectFromBus, because the connection stays open
        // while a QDBusConnection still refers to it.
        QDBusConnection connection(connectionName_);
        connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    // Deletes the object on the thread it lives on. That needs a running event loop, so it has to
    // come before quit.
    QMetaObject::invokeMethod(
        object_, [object = object_] { delete object; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::vector<ReceivedNotification> TestNotificationServer::received() const {
    const std::lock_guard lock(object_->mutex);
    return object_->received;
}

void TestNotificationServer::setFailNotify(bool fail) {
    const std::lock_guard lock(object_->mutex);
    object_->failNotify = fail;
}

void TestNotificationServer::click(uint id, const QString& action) {
    QDBusConnection connection(connectionName_);
    QDBusMessage invoked = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    invoked << id << action;
    connection.send(invoked);
}

void TestNotificationServer::close(uint id) {
    QDBusConnection connection(connectionName_);
    QDBusMessage closed = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    // The argument's C++ type picks its D-Bus type: 2u goes out unsigned like the id, a plain 2
    // would go out signed.
    closed << id << 2u;
    connection.send(closed);
}

bool onPrivateNotificationBus() {
    // Only the variable's presence counts, so a value of 0 still gives true.
    return std::getenv("MIREL_PRIVATE_NOTIFICATION_BUS") != nullptr;
}

}  // namespace mirel::notifications::testing
