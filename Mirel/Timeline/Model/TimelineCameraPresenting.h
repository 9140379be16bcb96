#pragma once

#include <exception>

namespace mirel::scene {
struct SceneCameraEvaluation;
}

namespace mirel::timeline {

// What the timeline needs of the workspace's camera model: where it shows the camera state the
// timeline presents, and whether a canvas camera drag or rotation animation is in progress.
// Main thread only.
class TimelineCameraPresenting {
public:
    virtual ~TimelineCameraPresenting() = default;
    // Shows the evaluation in the canvas and inspector without saving anything, unless a canvas
    // camera interaction is active.
    virtual void presentTimeline(const scene::SceneCameraEvaluation& evaluation) = 0;
    // Stops a rotation animation and ends a canvas camera interaction, restoring its start state.
    virtual void cancelInteraction() = 0;
    virtual bool isRotationAnimating() const = 0;
    virtual bool hasActiveInteraction() const = 0;
    // A display frame fired (host time in seconds); advances a running rotation animation.
    virtual void frameTimerDidFire(double hostTime) = 0;
    // A camera edit the timeline saved into clip endpoints ended: shown as the camera's own save
    // failure, or none for a save that succeeded (a null failure).
    virtual void presentCameraSaveOutcome(std::exception_ptr failure) = 0;
};

}  // namespace mirel::timeline
