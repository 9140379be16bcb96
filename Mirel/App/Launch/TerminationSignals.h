#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace mirel::app {

// Turns the signals that ask a desktop application to end (SIGTERM from a logout or a shutdown,
// SIGINT from a terminal, SIGHUP when the terminal goes away) into `requested` on the window
// thread, so the application can end as its Quit does instead of being killed with its work. The
// handler only writes the signal's number to a pipe; the window thread reads it. One watcher at
// a time; the signals' earlier handling is put back when it ends.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Throws std::system_error when the pipe or a handler cannot be set up, or when another
    // watcher is active.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    // One of the signals arrived (`signalNumber` is the latest, when several came together).
    void requested(int signalNumber);

private:
    void readPipe();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mirel::app
