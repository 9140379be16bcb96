#pragma once

#include <QObject>
#include <optional>

namespace mirel::timeline {

// The exact time of the frame on screen, for the few light views that move every display frame
// (the playhead pointer, the viewport follower). Main thread only; notifies only on change.
class WorkspacePlaybackPresentationClock final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double time() const { return time_; }
    // The unwrapped time: grows across loop passes and across a pause and resume in place.
    double continuousTime() const { return continuousTime_; }
    // Ignores a non-finite time; a missing or non-finite continuous time becomes `time`.
    void present(double time, std::optional<double> continuousTime = std::nullopt);

Q_SIGNALS:
    void timeChanged(double time);

private:
    double time_ = 0;
    double continuousTime_ = 0;
};

}  // namespace mirel::timeline
