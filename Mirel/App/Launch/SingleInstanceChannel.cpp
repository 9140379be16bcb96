/*
 * Lets a file lock decide which process is the running instance and carries open requests to it
 * over a Unix socket. claimOrForward alternates between claim and forward until one settles the
 * matter. The sending side uses plain system calls, since it may run before Qt's event loop
 * exists; the listening side is driven by Qt signals, from listen through acceptConnections to
 * readFrom. Both sides share the framing helpers. The lock has to be held before listen, which
 * replaces whatever socket file it finds.
 */
#include "Mirel/App/Launch/SingleInstanceChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <thread>

#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDescriptor.h"

namespace mirel::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kOpenKey = "open";
constexpr const char* kAcceptedKey = "accepted";
// A connection that has not delivered its request by then is closed.
constexpr int kConnectionTimeoutMilliseconds = 5000;

// The length counts the body alone, not its own four bytes: the 17-byte body {"accepted":true} is
// preceded by 00 00 00 11. Shifting gives this order whatever the machine's own byte order.
QByteArray frame(const QJsonObject& object) {
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto size = static_cast<std::uint32_t>(body.size());
    QByteArray message;
    message.reserve(body.size() + 4);
    message.append(static_cast<char>((size >> 24) & 0xff));
    message.append(static_cast<char>((size >> 16) & 0xff));
    message.append(static_cast<char>((size >> 8) & 0xff));
    message.append(static_cast<char>(size & 0xff));
    message.append(body);
    return message;
}

// Needs four readable bytes. They are read as unsigned because a plain char of 0x80 or more may be
// negative and would spread its sign into the higher bits. The bytes 00 01 00 02 give 65538.
std::uint32_t frameLength(const char* header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative timeout as waiting without end; zero makes it
    // look once and return.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool waitFor(int descriptor, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        // An error or hang-up also counts as ready; the send or recv that follows is what reports
        // it.
        if (ready > 0) {
            return true;
        }
        // Zero means the time ran out. A wait cut short by a signal starts again with only the
        // time still left.
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool sendAll(int descriptor, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(descriptor, POLLOUT, deadline)) {
            return false;
        }
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE here instead of
        // making send return an error.
        const ssize_t written = ::send(descriptor, bytes.constData() + sent,
                                       static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        sent += written;
    }
    return true;
}

bool receiveExactly(int descriptor, char* destination, std::size_t size,
                    Clock::time_point deadline) {
    std::size_t received = 0;
    while (received < size) {
        if (!waitFor(descriptor, POLLIN, deadline)) {
            return false;
        }
        const ssize_t count = ::recv(descriptor, destination + received, size - received, 0);
        // The peer closed its end before the whole message came; a partial message is of no use.
        if (count == 0) {
            return false;
        }
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        received += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

SingleInstanceChannel::SingleInstanceChannel(std::filesystem::path socketPath,
                                             support::FileLock lock)
    : socketPath_(std::move(socketPath)), lock_(std::move(lock)) {}

SingleInstanceChannel::~SingleInstanceChannel() {
    // The server is closed while lock_ is still held, since members are destroyed after this body.
    // Left to QObject's deletion of children, the socket file would go after the lock, when
    // another process might already have claimed the role.
    if (server_ != nullptr) {
        server_->close();  // removes the socket file
    }
}

long long SingleInstanceChannel::peerUserID(int socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials)) {
        // No user identifier equals -1 once widened to long long, so a failed lookup also fails
        // the callers' comparison with geteuid.
        return -1;
    }
    return static_cast<long long>(credentials.uid);
}

std::unique_ptr<SingleInstanceChannel> SingleInstanceChannel::claim(
    const std::filesystem::path& runtimeDirectory) {
    // The folder comes first because the lock file is created inside it.
    support::preparePrivateDirectory(runtimeDirectory);
    std::optional<support::FileLock> lock =
        support::FileLock::tryAcquireExclusive(runtimeDirectory / kLockFileName);
    if (!lock) {
        return nullptr;
    }
    return std::unique_ptr<SingleInstanceChannel>(
        new SingleInstanceChannel(runtimeDirectory / kSocketName, std::move(*lock)));
}

SingleInstanceChannel::ForwardOutcome SingleInstanceChannel::forward(
    const std::filesystem::path& runtimeDirectory, const std::vector<std::string>& paths,
    std::chrono::milliseconds timeout) {
    // One deadline covers sending and receiving, so a slow send leaves less time to wait for the
    // answer.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string socketPath = (runtimeDirectory / kSocketName).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null, which the copy below includes; one that does
    // not fit is refused, not cut short.
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return ForwardOutcome::failed;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return ForwardOutcome::failed;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
        // Either there is no socket file or nobody listens on it. Only these two let
        // claimOrForward try again; other errors are final.
        return errno == ENOENT || errno == ECONNREFUSED ? ForwardOutcome::noRunningInstance
                                                        : ForwardOutcome::failed;
    }
    // Checked before anything is sent, so the paths do not reach another user's process.
    if (peerUserID(socket.get()) != static_cast<long long>(::geteuid())) {
        return ForwardOutcome::failed;
    }

    QJsonArray list;
    for (const std::string& path : paths) {
        list.append(QString::fromStdString(path));
    }
    const QByteArray request = frame(QJsonObject{{kOpenKey, list}});
    // The request includes its four-byte header while the limit is for the body: a body of exactly
    // 1048576 bytes makes 1048580 and still passes.
    if (static_cast<std::size_t>(request.size()) > kMaximumMessageBytes + 4 ||
        !sendAll(socket.get(), request, deadline)) {
        return ForwardOutcome::failed;
    }
    char header[4];
    if (!receiveExactly(socket.get(), header, sizeof(header), deadline)) {
        return ForwardOutcome::failed;
    }
    const std::uint32_t length = frameLength(header);
    // The length comes from the peer, so it is bounded before a buffer of that size is allocated.
    if (length == 0 || length > kMaximumMessageBytes) {
        return ForwardOutcome::failed;
    }
    QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!receiveExactly(socket.get(), body.data(), length, deadline)) {
        return ForwardOutcome::failed;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(body);
    const QJsonValue accepted = answer.object().value(QLatin1String(kAcceptedKey));
    // For anything but a JSON object, object() gives an empty one and the value is undefined, so
    // reading it before this test does no harm.
    if (!answer.isObject() || !accepted.isBool()) {
        return ForwardOutcome::failed;
    }
    return accepted.toBool() ? ForwardOutcome::accepted : ForwardOutcome::refused;
}

SingleInstanceChannel::ClaimOrForward SingleInstanceChannel::claimOrForward(
    const std::filesystem::path& runtimeDirectory, const std::vector<std::string>& paths,
    std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        // Claiming is tried again in each round, so this process takes over if the other one ends
        // meanwhile.
        if (auto channel = claim(runtimeDirectory)) {
            return {std::move(channel), ForwardOutcome::noRunningInstance};
        }
        const auto outcome = forward(runtimeDirectory, paths, std::chrono::seconds(10));
        // Tested after an attempt, so even zero patience gets one claim and one forward. With a
        // patience of 120 ms and instant attempts, rounds run at about 0, 50, 100 and 150 ms, and
        // the last returns noRunningInstance. The ten seconds of a forward are not limited by the
        // patience.
        if (outcome != ForwardOutcome::noRunningInstance || Clock::now() >= deadline) {
            return {nullptr, outcome};
        }
        // The running instance holds the lock but does not listen yet: it is still starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SingleInstanceChannel::listen() {
    // A repeated call reports the state of the existing server and does not try to listen again.
    if (server_ != nullptr) {
        return server_->isListening();
    }
    server_ = new QLocalServer(this);
    // Has to be set before listening, as it decides the access rights the socket is created with.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(socketPath_.string());
    // A socket file left by an instance that ended without removing it: the lock says nobody
    // else runs, so it is ours to replace.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceChannel::acceptConnections);
    return true;
}

void SingleInstanceChannel::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (peerUserID(static_cast<int>(socket->socketDescriptor())) !=
            static_cast<long long>(::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the call is dropped if the socket is deleted
        // first.
        QTimer::singleShot(kConnectionTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are read at once.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

// Runs once per arrival of data and keeps an incomplete request in a property of the socket, so
// each connection has its own buffer, which goes with it. The 15-byte body {"open":["/a"]} makes
// 19 bytes: if 10 arrive first, 6 of the body are there and the buffer is stored; the other 9
// complete it.
void SingleInstanceChannel::readFrom(QLocalSocket* socket) {
    static constexpr const char* kBufferProperty = "mirelRequestBuffer";
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (buffer.size() < 4) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const std::uint32_t length = frameLength(buffer.constData());
    // Refused as soon as the header is in, before an oversized body is gathered.
    if (length == 0 || length > kMaximumMessageBytes) {
        socket->abort();
        return;
    }
    if (static_cast<std::uint32_t>(buffer.size() - 4) < length) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    // One request per connection: anything after it is ignored.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->setProperty(kBufferProperty, QByteArray());

    const QJsonDocument request = QJsonDocument::fromJson(buffer.mid(4, length));
    const QJsonValue list = request.object().value(QLatin1String(kOpenKey));
    bool accepted = false;
    bool valid = request.isObject() && list.isArray() &&
                 static_cast<std::size_t>(list.toArray().size()) <= kMaximumPaths;
    std::vector<std::string> paths;
    if (valid) {
        for (const QJsonValue& entry : list.toArray()) {
            // One entry that is not an absolute path rejects the whole request, and the paths
            // gathered so far go unused. A relative path would be resolved against this process's
            // working folder, not the sender's.
            if (!entry.isString() || !entry.toString().startsWith(QLatin1Char('/'))) {
                valid = false;
                break;
            }
            paths.push_back(entry.toString().toStdString());
        }
    }
    // An empty list is valid and reaches the handler too. Without a handler the answer is false,
    // but it is still sent, so the other process does not wait for its timeout.
    if (valid && openHandler_) {
        accepted = openHandler_(paths);
    }
    socket->write(frame(QJsonObject{{kAcceptedKey, accepted}}));
    socket->flush();
    // Unlike abort, this lets the answer still waiting be written before the connection closes;
    // the disconnected signal then deletes the socket.
    socket->disconnectFromServer();
}

}  // namespace mirel::app
