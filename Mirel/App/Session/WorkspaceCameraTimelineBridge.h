#pragma once

#include <QObject>
#include <QPointer>

#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::timeline {
class WorkspaceTimelineComposition;
class WorkspaceTimelineModel;
}  // namespace mirel::timeline
namespace mirel::workspace {
class WorkspaceCameraComposition;
class WorkspaceCameraModel;
}  // namespace mirel::workspace

namespace mirel::app {

// The timeline as the camera inspector reads it: availability, the selected camera clip and its
// timing edits, straight from the workspace's timeline model. Answers "available, nothing
// selected" once the timeline model is gone.
class WorkspaceTimelineCameraEditing final : public workspace::WorkspaceCameraTimelineEditing {
public:
    explicit WorkspaceTimelineCameraEditing(timeline::WorkspaceTimelineModel& timeline);

    workspace::WorkspaceCameraEditAvailability cameraEditAvailability() const override;
    std::optional<scene::SceneCameraAnimationClip> selectedClip() const override;
    std::optional<std::string> focusedClipID() const override;
    bool hasUnsupportedAnimationData() const override;
    bool hasPendingTimelineMutation() const override;
    std::pair<double, double> allowedTimingDurationRange(
        const scene::SceneCameraAnimationClip& clip) const override;
    void updateSelectedAnimationTiming(
        std::optional<scene::SceneCameraAnimationEasingPreset> easing,
        std::optional<double> durationSeconds, std::optional<bool> jumpCut) override;
    void commitAnimationTimingEdit(const std::string& clipID, double durationSeconds) override;
    void updateAnimationTiming(const std::string& clipID,
                               std::optional<scene::SceneCameraAnimationEasingPreset> easing,
                               std::optional<double> durationSeconds,
                               std::optional<bool> jumpCut) override;
    void beginSelectedAnimationTimingEdit() override;
    void endSelectedAnimationTimingEdit() override;
    void observe(const QObject* context, std::function<void()> onChange) override;

private:
    QPointer<timeline::WorkspaceTimelineModel> timeline_;
};

// The camera model as the timeline presents to it: the evaluated camera, cancelling a canvas
// drag or rotation, and whether one runs. Does nothing once the camera model is gone.
class WorkspaceCameraTimelinePresenter final : public timeline::TimelineCameraPresenting {
public:
    explicit WorkspaceCameraTimelinePresenter(workspace::WorkspaceCameraModel& camera);

    void presentTimeline(const scene::SceneCameraEvaluation& evaluation) override;
    void cancelInteraction() override;
    bool isRotationAnimating() const override;
    bool hasActiveInteraction() const override;
    void frameTimerDidFire(double hostTime) override;
    void presentCameraSaveOutcome(std::exception_ptr failure) override;

private:
    QPointer<workspace::WorkspaceCameraModel> camera_;
};

// Connects the camera editing and the timeline of one workspace both ways: the camera inspector
// reads the timeline's availability and clip timing, every direct camera edit asks the timeline
// for its target and hands endpoint edits to it, the timeline presents its camera in the camera
// model, and after each camera save the timeline presents its own context again. Owned by the
// timeline composition (a child), so the links go with whichever side goes first.
class WorkspaceCameraTimelineLink final : public QObject {
    Q_OBJECT
public:
    static WorkspaceCameraTimelineLink& connect(workspace::WorkspaceCameraComposition& camera,
                                                timeline::WorkspaceTimelineComposition& timeline);
    ~WorkspaceCameraTimelineLink() override;

    WorkspaceTimelineCameraEditing& cameraEditing() { return editing_; }
    WorkspaceCameraTimelinePresenter& presenter() { return presenter_; }

private:
    WorkspaceCameraTimelineLink(workspace::WorkspaceCameraComposition& camera,
                                timeline::WorkspaceTimelineComposition& timeline);

    QPointer<workspace::WorkspaceCameraComposition> camera_;
    QPointer<timeline::WorkspaceTimelineComposition> timeline_;
    WorkspaceTimelineCameraEditing editing_;
    WorkspaceCameraTimelinePresenter presenter_;
};

}  // namespace mirel::app
