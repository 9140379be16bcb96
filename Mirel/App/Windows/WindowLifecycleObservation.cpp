/*
 * Turns a window's first show and its owner's close report into steps that run one after another.
 * Two flags let each report through once, and a queue holds a step back until the one before it
 * has called its done.
 */
#include "Mirel/App/Windows/WindowLifecycleObservation.h"

#include <QEvent>
#include <QWidget>

namespace mirel::app {

WindowLifecycleObservation::WindowLifecycleObservation(QWidget& window, Step onOpen,
                                                       WillClose onWillClose, Step onClose)
    : QObject(&window),
      identity_(reinterpret_cast<WindowIdentity>(&window)),
      onOpen_(std::move(onOpen)),
      onWillClose_(std::move(onWillClose)),
      onClose_(std::move(onClose)) {
    window.installEventFilter(this);
    // A window already on screen has had its first Show event, so the opening is queued here. The
    // queue is idle, so onOpen_ starts before this constructor returns.
    if (window.isVisible()) {
        hasOpened_ = true;
        const WindowIdentity identity = identity_;
        enqueue(
            [this, identity](std::function<void()> done) { onOpen_(identity, std::move(done)); });
    }
}

bool WindowLifecycleObservation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == parent()) {
        windowDidOpen();
    }
    return QObject::eventFilter(watched, event);
}

void WindowLifecycleObservation::windowDidOpen() {
    if (hasOpened_ || isClosed_) {
        return;
    }
    hasOpened_ = true;
    const WindowIdentity identity = identity_;
    enqueue([this, identity](std::function<void()> done) { onOpen_(identity, std::move(done)); });
}

void WindowLifecycleObservation::windowWillClose() {
    if (isClosed_) {
        return;
    }
    // Set before the callback runs, so a repeated call from inside onWillClose_ does nothing.
    isClosed_ = true;
    if (!hasOpened_) {
        // A window that never showed was never reported: nothing to close either.
        return;
    }
    onWillClose_(identity_);
    const WindowIdentity identity = identity_;
    enqueue([this, identity](std::function<void()> done) { onClose_(identity, std::move(done)); });
}

void WindowLifecycleObservation::enqueue(
    std::function<void(std::function<void()> done)> operation) {
    queue_.push_back(std::move(operation));
    if (!isRunning_) {
        runNext();
    }
}

// A step that never calls done leaves isRunning_ set, and the steps behind it do not start.
void WindowLifecycleObservation::runNext() {
    if (queue_.empty()) {
        isRunning_ = false;
        return;
    }
    isRunning_ = true;
    auto operation = std::move(queue_.front());
    // Removed before it runs, because done may be called at once and would then enter runNext()
    // again from inside the step.
    queue_.pop_front();
    // done can arrive after the window, and this child with it, has been deleted.
    QPointer<WindowLifecycleObservation> guard(this);
    auto finished = std::make_shared<bool>(false);
    operation([guard, finished] {
        if (*finished || !guard) {
            return;  // `done` counts once
        }
        *finished = true;
        guard->runNext();
    });
}

}  // namespace mirel::app
