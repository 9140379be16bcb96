#include "Mirel/App/Launch/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace mirel::app {

namespace {

constexpr std::array kTerminationSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the active watcher's pipe, for the handler; -1 without one.
std::atomic<int> gTerminationWriteEnd{-1};
// The handling each signal had before the watcher.
std::array<struct sigaction, kTerminationSignals.size()> gEarlierTerminationActions{};

// Async-signal-safe: one write of one byte, errno kept. A full pipe already holds a request.
void noteTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int writeEnd = gTerminationWriteEnd.load();
    if (writeEnd >= 0) {
        const char byte = static_cast<char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (gTerminationWriteEnd.load() >= 0) {
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                "termination signals are watched already");
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throwSystemError("cannot make the termination signal pipe");
    }
    readEnd_ = ends[0];
    gTerminationWriteEnd.store(ends[1]);
    struct sigaction action {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < kTerminationSignals.size(); ++index) {
        if (::sigaction(kTerminationSignals[index], &action, &gEarlierTerminationActions[index]) !=
            0) {
            const int failure = errno;
            for (std::size_t undone = 0; undone < index; ++undone) {
                ::sigaction(kTerminationSignals[undone], &gEarlierTerminationActions[undone],
                            nullptr);
            }
            ::close(gTerminationWriteEnd.exchange(-1));
            ::close(readEnd_);
            errno = failure;
            throwSystemError("cannot watch the termination signals");
        }
    }
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t index = 0; index < kTerminationSignals.size(); ++index) {
        ::sigaction(kTerminationSignals[index], &gEarlierTerminationActions[index], nullptr);
    }
    delete notifier_;
    ::close(gTerminationWriteEnd.exchange(-1));
    ::close(readEnd_);
}

void TerminationSignals::readPipe() {
    std::array<char, 64> bytes{};
    int latest = 0;
    for (;;) {
        const ssize_t count = ::read(readEnd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        latest = static_cast<unsigned char>(bytes[static_cast<std::size_t>(count) - 1]);
    }
    if (latest != 0) {
        Q_EMIT requested(latest);
    }
}

}  // namespace mirel::app
