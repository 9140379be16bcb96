#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

#include "Mirel/App/Session/AppSessionModel.h"

class QWidget;

namespace mirel::app {

// Tells its owner, exactly once each and in this order, that a top-level window opened, that it
// is about to close, and that it has closed, naming the window by its object identity.
//
// The opening is the window's first show, or an earlier `windowDidOpen`. The owner reports the
// close from its close handling, once it has accepted the close (`windowWillClose`): the will-close
// callback runs at once; the close callback is queued behind the open callback, so it runs only
// after the open callback has finished, and callbacks of one window never overlap. The open and
// close callbacks are asynchronous: each calls its `done` when it has finished.
//
// Main thread only. A child of the window it observes.
class WindowLifecycleObservation final : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(WindowIdentity window, std::function<void()> done)>;
    using WillClose = std::function<void(WindowIdentity window)>;

    WindowLifecycleObservation(QWidget& window, Step onOpen, WillClose onWillClose, Step onClose);

    WindowIdentity identity() const { return identity_; }
    bool hasOpened() const { return hasOpened_; }
    bool isClosed() const { return isClosed_; }

    // Reports the window as opened now, before its first show (a window that holds what its
    // opening claims even while not yet shown); nothing once it has opened or closed.
    void windowDidOpen();
    // Reports the accepted close of the window; later calls do nothing.
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enqueue(std::function<void(std::function<void()> done)> operation);
    void runNext();

    WindowIdentity identity_;
    Step onOpen_;
    WillClose onWillClose_;
    Step onClose_;
    bool hasOpened_ = false;
    bool isClosed_ = false;
    bool isRunning_ = false;
    std::deque<std::function<void(std::function<void()> done)>> queue_;
};

}  // namespace mirel::app
