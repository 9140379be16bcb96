/*
 * Calls a frame callback about every 16 ms with the host clock's time while it is active and its
 * widget is visible. Attaching, activating and the widget's show, hide and parent events all lead
 * to refresh, the one place that starts or stops the QTimer.
 */
#include "Mirel/Timeline/Playback/WorkspacePlaybackFrameTimer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"

namespace mirel::timeline {

namespace {
constexpr int kFrameIntervalMilliseconds = 16;  // about 60 frames per second
}

WorkspacePlaybackFrameTimer::WorkspacePlaybackFrameTimer(QObject* parent)
    : QObject(parent),
      timer_(new QTimer(this)),
      hostClock_(&WorkspaceScenePlaybackCoordinator::steadyHostTime) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kFrameIntervalMilliseconds);
    connect(timer_, &QTimer::timeout, this, &WorkspacePlaybackFrameTimer::fire);
}

WorkspacePlaybackFrameTimer::~WorkspacePlaybackFrameTimer() {
    // widget_ is a QPointer, so a widget destroyed earlier reads as null here.
    if (widget_)
        widget_->removeEventFilter(this);
}

void WorkspacePlaybackFrameTimer::attach(QWidget* widget) {
    if (widget_ == widget)
        return;
    if (widget_)
        widget_->removeEventFilter(this);
    widget_ = widget;
    if (widget_)
        widget_->installEventFilter(this);
    refresh();
}

void WorkspacePlaybackFrameTimer::update(bool isActive, std::function<void(double)> onFrame) {
    // Replaced before refresh can start the timer, so the first frame already reaches the new
    // callback.
    onFrame_ = std::move(onFrame);
    setActive(isActive);
}

void WorkspacePlaybackFrameTimer::setActive(bool isActive) {
    isActive_ = isActive;
    refresh();
}

bool WorkspacePlaybackFrameTimer::isRunning() const {
    return timer_->isActive();
}

bool WorkspacePlaybackFrameTimer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                // The visibility change is complete once the event has been handled.
                QTimer::singleShot(0, this, &WorkspacePlaybackFrameTimer::refresh);
                break;
            default:
                break;
        }
    }
    // The event is only observed and still reaches the widget.
    return QObject::eventFilter(watched, event);
}

void WorkspacePlaybackFrameTimer::refresh() {
    bool shouldRun = isActive_ && widget_ && widget_->window() != nullptr && widget_->isVisible();
    // Calling start on a running QTimer would begin its interval anew, so a running timer is left
    // alone.
    if (shouldRun && !timer_->isActive())
        timer_->start();
    else if (!shouldRun && timer_->isActive())
        timer_->stop();
}

void WorkspacePlaybackFrameTimer::fire() {
    // update may hand over an empty function, and calling that would throw std::bad_function_call.
    if (!isActive_ || !onFrame_)
        return;
    onFrame_(hostClock_());
}

}  // namespace mirel::timeline
