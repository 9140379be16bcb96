/*
 * Carries a signal into the event loop through a pipe: the handler writes a byte, the notifier
 * wakes readSignal, and that calls the callback. The pipe's ends and the seen flag are global
 * because a signal handler is given no object, so they serve one instance at a time.
 */
#include "Mirel/App/Launch/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace mirel::app {
namespace {

std::atomic<int> signalPipeWriter{-1};
std::atomic<bool> signalSeen{false};
int signalPipeReader = -1;

void handleTerminationSignal(int number) {
    // The handler may interrupt code that has yet to read errno from its own call.
    const int savedErrno = errno;
    if (signalSeen.exchange(true)) {
        // The orderly end did not finish: the signal ends the process as it would by default.
        std::signal(number, SIG_DFL);
        ::raise(number);
        errno = savedErrno;
        return;
    }
    const char byte = static_cast<char>(number);
    const int writer = signalPipeWriter.load();
    if (writer >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(writer, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    int ends[2] = {-1, -1};
    // Non-blocking, so a full pipe cannot hold up the handler and readSignal's loop ends once the
    // pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    signalPipeReader = ends[0];
    // The pipe is in place before the handlers are installed, so the first signal already finds
    // it.
    signalPipeWriter.store(ends[1]);
    notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    const int writer = signalPipeWriter.exchange(-1);
    delete notifier_;
    notifier_ = nullptr;
    ::close(writer);
    ::close(signalPipeReader);
    signalPipeReader = -1;
    signalSeen.store(false);
}

void TerminationSignals::readSignal() {
    char bytes[16];
    bool received = false;
    // Emptying the pipe turns several waiting bytes into one callback.
    while (::read(signalPipeReader, bytes, sizeof bytes) > 0) {
        received = true;
    }
    if (received && onSignal_) {
        onSignal_();
    }
}

}  // namespace mirel::app
