#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QWidget;

namespace mirel::timeline {

// The workspace window's playback frame timer: 60 Hz on the steady clock, bound to the
// widget it is attached to, firing only while active and while that widget is shown in a window.
// Each fire hands `onFrame` the host time of the frame. Main thread only.
class WorkspacePlaybackFrameTimer final : public QObject {
    Q_OBJECT
public:
    explicit WorkspacePlaybackFrameTimer(QObject* parent = nullptr);
    ~WorkspacePlaybackFrameTimer() override;

    // Binds the link to `widget`'s window; nullptr detaches.
    void attach(QWidget* widget);
    void detach() { attach(nullptr); }
    void update(bool isActive, std::function<void(double hostTime)> onFrame);
    void setActive(bool isActive);
    bool isActive() const { return isActive_; }
    // Whether frames are being requested now.
    bool isRunning() const;
    // The host clock frames are stamped with (seconds); replaceable for tests.
    void setHostClock(std::function<double()> hostClock) { hostClock_ = std::move(hostClock); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();
    void refresh();

    QPointer<QWidget> widget_;
    QTimer* timer_;
    bool isActive_ = false;
    std::function<void(double)> onFrame_;
    std::function<double()> hostClock_;
};

}  // namespace mirel::timeline
