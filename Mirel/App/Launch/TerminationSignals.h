#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace mirel::app {

// Turns SIGTERM and SIGINT (a logout, a kill without -9, Ctrl-C in a terminal) into a call of
// `onSignal` on the window thread, so that the application ends as a quit does: running exports
// are cancelled and their staging removed, pending edits are committed. The handler only writes
// a byte to a pipe whose reading end the event loop watches. A second signal while the first is
// being handled ends the process at once, as the signal would without the handler.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are installed (a pipe could be made).
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void readSignal();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mirel::app
