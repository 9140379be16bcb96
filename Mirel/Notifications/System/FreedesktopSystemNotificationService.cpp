/*
 * Shows desktop notifications through the freedesktop notification server on D-Bus and reports
 * clicks on them. schedule() sends a notification and files its routing data in posted_ under the
 * id the server returns; actionInvoked() uses that id to recover the destination and emits
 * clicked, and notificationClosed() drops the entry. callMutex_ lets one blocking server call run
 * at a time, while stateMutex_ guards the two bookkeeping containers and is not held during those
 * calls.
 */
#include "Mirel/Notifications/System/FreedesktopSystemNotificationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

namespace mirel::notifications {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Limits each blocking call separately; a caller waiting for callMutex_ may first sit out another
// call's 5 seconds.
constexpr int kCallTimeoutMilliseconds = 5000;

// Every ASCII capital gets its own dash, so a key "messageID" would become "x-message-i-d".
QString hintName(std::string_view userInfoKey) {
    // "mirelNotificationRoute" -> "x-mirel-notification-route"
    QString name = QStringLiteral("x-");
    for (const char c : userInfoKey) {
        if (c >= 'A' && c <= 'Z') {
            name += QLatin1Char('-');
            name += QLatin1Char(static_cast<char>(c - 'A' + 'a'));
        } else {
            name += QLatin1Char(c);
        }
    }
    return name;
}

}  // namespace

// The empty service name subscribes to these signals from any sender, and the trailing
// QDBusMessage parameter gives the slots the sender to check.
FreedesktopSystemNotificationService::FreedesktopSystemNotificationService(
    QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Each signal's sender is checked against the server's current owner of the name.
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString, QDBusMessage)));
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

// The arguments must match those of the constructor's connect calls, or the subscriptions are not
// found.
FreedesktopSystemNotificationService::~FreedesktopSystemNotificationService() {
    connection_.disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                           SLOT(actionInvoked(uint, QString, QDBusMessage)));
    connection_.disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                           SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

// A missing bus connection and a server that fails to answer in time both count as denied. The
// last flag reflects whether the server lists the "sound" capability.
SystemNotificationAuthorization FreedesktopSystemNotificationService::inspectAuthorization() {
    const std::lock_guard lock(callMutex_);
    if (!connection_.isConnected()) {
        return {SystemNotificationAuthorizationStatus::denied, false, false};
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> reply =
        connection_.call(call, QDBus::Block, kCallTimeoutMilliseconds);
    if (!reply.isValid()) {
        return {SystemNotificationAuthorizationStatus::denied, false, false};
    }
    return {SystemNotificationAuthorizationStatus::authorized, true,
            reply.value().contains(QStringLiteral("sound"))};
}

SystemNotificationAuthorization FreedesktopSystemNotificationService::requestAuthorization() {
    // Nothing to ask: the server either shows notifications or is absent.
    return inspectAuthorization();
}

// Blocks until the server answers or the call times out, and throws std::runtime_error on failure.
// An identifier that was sent successfully stays recorded after its notification closes, so
// scheduling the same notificationID again returns without showing anything.
std::string FreedesktopSystemNotificationService::schedule(
    const ScheduleSystemNotificationRequest& request) {
    const std::string identifier =
        MirelSystemNotificationMetadata::systemIdentifier(request.notificationID);
    {
        const std::lock_guard lock(stateMutex_);
        // Reserved before the call rather than after it, so that two threads with the same
        // identifier cannot both send; the second returns at once, even while the first is still
        // waiting.
        if (!scheduledIdentifiers_.insert(identifier).second) {
            return identifier;
        }
    }
    const std::map<std::string, std::string> userInfo =
        MirelSystemNotificationMetadata::userInfo(request);
    QVariantMap hints;
    hints.insert(QString::fromLatin1(kCategoryHint),
                 QString::fromUtf8(MirelSystemNotificationMetadata::kCategory.data(),
                                   qsizetype(MirelSystemNotificationMetadata::kCategory.size())));
    hints.insert(
        QString::fromLatin1(kThreadHint),
        QString::fromStdString(MirelSystemNotificationMetadata::threadIdentifier(request.kind)));
    hints.insert(QStringLiteral("x-mirel-identifier"), QString::fromStdString(identifier));
    for (const auto& [key, value] : userInfo) {
        hints.insert(hintName(key), QString::fromStdString(value));
    }
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("mirel"));

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notification servers read the body as markup: text from outside is escaped so that it
    // shows as written. The summary is plain text by the protocol.
    call << QStringLiteral("Mirel") << 0u << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(request.body).toHtmlEscaped()
         << QStringList{QStringLiteral("default"), QString()} << hints << -1;
    QDBusReply<uint> reply;
    {
        const std::lock_guard lock(callMutex_);
        reply = connection_.call(call, QDBus::Block, kCallTimeoutMilliseconds);
    }
    const std::lock_guard lock(stateMutex_);
    if (!reply.isValid()) {
        // A later call may try again.
        scheduledIdentifiers_.erase(identifier);
        throw std::runtime_error(reply.error().message().toStdString());
    }
    // Keyed by the server's number because the signals carry that and not our identifier.
    posted_[reply.value()] =
        Posted{std::string(MirelSystemNotificationMetadata::kCategory), userInfo};
    return identifier;
}

// Signals carry the sender's unique bus name, such as ":1.42", so the well-known name is resolved
// to its current owner before comparing. Asking each time keeps this right after the server
// restarts under a new unique name.
bool FreedesktopSystemNotificationService::isFromServer(const QDBusMessage& message) const {
    QDBusConnectionInterface* bus = connection_.interface();
    if (bus == nullptr) {
        return false;
    }
    const QDBusReply<QString> owner = bus->serviceOwner(kService);
    return owner.isValid() && owner.value() == message.service();
}

void FreedesktopSystemNotificationService::actionInvoked(uint id, const QString& action,
                                                         const QDBusMessage& message) {
    // The action is compared first, which spares the bus query for other actions.
    if (action != QLatin1String("default") || !isFromServer(message)) {
        return;
    }
    std::optional<MirelSystemNotificationDestination> destination;
    {
        const std::lock_guard lock(stateMutex_);
        const auto found = posted_.find(id);
        if (found == posted_.end()) {
            return;
        }
        destination = MirelSystemNotificationMetadata::destinationOfClick(found->second.category,
                                                                          found->second.userInfo);
    }
    // Emitted after the lock is released, so a directly connected slot can call schedule() without
    // stateMutex_ being held.
    if (destination) {
        Q_EMIT clicked(*destination);
    }
}

void FreedesktopSystemNotificationService::notificationClosed(uint id, uint /*reason*/,
                                                              const QDBusMessage& message) {
    if (!isFromServer(message)) {
        return;
    }
    const std::lock_guard lock(stateMutex_);
    // Erasing an id that was never posted here does nothing, so closures of other applications'
    // notifications are harmless.
    posted_.erase(id);
}

}  // namespace mirel::notifications
