#include "Mirel/Timeline/Playback/WorkspaceDisplayLinkDriver.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"

namespace mirel::timeline {

namespace {
constexpr int kFrameIntervalMilliseconds = 16;  // about 60 frames per second
}

WorkspaceDisplayLinkDriver::WorkspaceDisplayLinkDriver(QObject* parent)
    : QObject(parent),
      timer_(new QTimer(this)),
      hostClock_(&WorkspaceScenePlaybackCoordinator::steadyHostTime) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kFrameIntervalMilliseconds);
    connect(timer_, &QTimer::timeout, this, &WorkspaceDisplayLinkDriver::fire);
}

WorkspaceDisplayLinkDriver::~WorkspaceDisplayLinkDriver() {
    if (widget_)
        widget_->removeEventFilter(this);
}

void WorkspaceDisplayLinkDriver::attach(QWidget* widget) {
    if (widget_ == widget)
        return;
    if (widget_)
        widget_->removeEventFilter(this);
    widget_ = widget;
    if (widget_)
        widget_->installEventFilter(this);
    refresh();
}

void WorkspaceDisplayLinkDriver::update(bool isActive, std::function<void(double)> onFrame) {
    onFrame_ = std::move(onFrame);
    setActive(isActive);
}

void WorkspaceDisplayLinkDriver::setActive(bool isActive) {
    isActive_ = isActive;
    refresh();
}

bool WorkspaceDisplayLinkDriver::isRunning() const {
    return timer_->isActive();
}

bool WorkspaceDisplayLinkDriver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                // The visibility change is complete once the event has been handled.
                QTimer::singleShot(0, this, &WorkspaceDisplayLinkDriver::refresh);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WorkspaceDisplayLinkDriver::refresh() {
    bool shouldRun = isActive_ && widget_ && widget_->window() != nullptr && widget_->isVisible();
    if (shouldRun && !timer_->isActive())
        timer_->start();
    else if (!shouldRun && timer_->isActive())
        timer_->stop();
}

void WorkspaceDisplayLinkDriver::fire() {
    if (!isActive_ || !onFrame_)
        return;
    onFrame_(hostClock_());
}

}  // namespace mirel::timeline
