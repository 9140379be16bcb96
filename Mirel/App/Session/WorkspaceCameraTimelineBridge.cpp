/*
 * Lets the camera side and the timeline side of a workspace work on each other without either
 * holding the other's model directly. One adapter forwards the camera inspector's questions and
 * timing edits to the timeline model, the other forwards the timeline's presentation calls to the
 * camera model, and the link owns both. The link's constructor installs the adapters and the
 * routing callbacks, and its destructor takes them out again. Adapters and callbacks hold their
 * models by QPointer and fall back to a neutral answer once a model is gone.
 */
#include "Mirel/App/Session/WorkspaceCameraTimelineBridge.h"

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::app {

namespace {
constexpr const char* kCameraTimelineLinkName = "workspace.camera.timelineLink";
}

// ---- WorkspaceTimelineCameraEditing ----

WorkspaceTimelineCameraEditing::WorkspaceTimelineCameraEditing(
    timeline::WorkspaceTimelineModel& timeline)
    : timeline_(&timeline) {}

// With no timeline model nothing restricts the camera, so the answer is available rather than a
// refusal.
workspace::WorkspaceCameraEditAvailability WorkspaceTimelineCameraEditing::cameraEditAvailability()
    const {
    return timeline_ ? timeline_->cameraEditAvailability()
                     : workspace::WorkspaceCameraEditAvailability::available;
}

std::optional<scene::SceneCameraAnimationClip> WorkspaceTimelineCameraEditing::selectedClip()
    const {
    return timeline_ ? timeline_->selectedClip() : std::nullopt;
}

std::optional<std::string> WorkspaceTimelineCameraEditing::focusedClipID() const {
    return timeline_ ? timeline_->focusedClipID() : std::nullopt;
}

bool WorkspaceTimelineCameraEditing::hasUnsupportedAnimationData() const {
    return timeline_ && timeline_->hasUnsupportedAnimationData();
}

bool WorkspaceTimelineCameraEditing::hasPendingTimelineMutation() const {
    return timeline_ && timeline_->hasPendingTimelineMutation();
}

std::pair<double, double> WorkspaceTimelineCameraEditing::allowedTimingDurationRange(
    const scene::SceneCameraAnimationClip& clip) const {
    // Without a timeline the clip can keep only the length it has: a clip from 2.0 to 3.5 gives
    // the range 1.5 to 1.5.
    if (!timeline_) {
        const double length = clip.endTime - clip.startTime;
        return {length, length};
    }
    return timeline_->allowedTimingDurationRange(clip);
}

void WorkspaceTimelineCameraEditing::updateSelectedAnimationTiming(
    std::optional<scene::SceneCameraAnimationEasingPreset> easing,
    std::optional<double> durationSeconds, std::optional<bool> jumpCut) {
    if (timeline_)
        timeline_->updateSelectedAnimationTiming(easing, durationSeconds, jumpCut);
}

void WorkspaceTimelineCameraEditing::commitAnimationTimingEdit(const std::string& clipID,
                                                               double durationSeconds) {
    if (timeline_)
        timeline_->commitAnimationTimingEdit(clipID, durationSeconds);
}

void WorkspaceTimelineCameraEditing::updateAnimationTiming(
    const std::string& clipID, std::optional<scene::SceneCameraAnimationEasingPreset> easing,
    std::optional<double> durationSeconds, std::optional<bool> jumpCut) {
    if (timeline_)
        timeline_->updateAnimationTiming(clipID, easing, durationSeconds, jumpCut);
}

void WorkspaceTimelineCameraEditing::beginSelectedAnimationTimingEdit() {
    if (timeline_)
        timeline_->beginSelectedAnimationTimingEdit();
}

void WorkspaceTimelineCameraEditing::endSelectedAnimationTimingEdit() {
    if (timeline_)
        timeline_->endSelectedAnimationTimingEdit();
}

// The connection belongs to context as well as to the model, so the callback stops when either is
// destroyed. It is not called for the current state.
void WorkspaceTimelineCameraEditing::observe(const QObject* context,
                                             std::function<void()> onChange) {
    if (timeline_)
        QObject::connect(timeline_.data(), &timeline::WorkspaceTimelineModel::changed, context,
                         std::move(onChange));
}

// ---- WorkspaceCameraTimelinePresenter ----

WorkspaceCameraTimelinePresenter::WorkspaceCameraTimelinePresenter(
    workspace::WorkspaceCameraModel& camera)
    : camera_(&camera) {}

void WorkspaceCameraTimelinePresenter::presentTimeline(
    const scene::SceneCameraEvaluation& evaluation) {
    if (camera_)
        camera_->presentTimeline(evaluation);
}

void WorkspaceCameraTimelinePresenter::cancelInteraction() {
    if (camera_)
        camera_->cancelInteraction();
}

bool WorkspaceCameraTimelinePresenter::isRotationAnimating() const {
    return camera_ && camera_->isRotationAnimating();
}

// Any interaction kind counts here; a rotation animation is asked for separately through
// isRotationAnimating.
bool WorkspaceCameraTimelinePresenter::hasActiveInteraction() const {
    return camera_ && camera_->interactionKind().has_value();
}

void WorkspaceCameraTimelinePresenter::frameTimerDidFire(double hostTime) {
    if (camera_)
        camera_->frameTimerDidFire(hostTime);
}

void WorkspaceCameraTimelinePresenter::presentCameraSaveOutcome(std::exception_ptr failure) {
    if (camera_)
        camera_->presentTimelineSaveOutcome(std::move(failure));
}

// ---- WorkspaceCameraTimelineLink ----

WorkspaceCameraTimelineLink& WorkspaceCameraTimelineLink::connect(
    workspace::WorkspaceCameraComposition& camera,
    timeline::WorkspaceTimelineComposition& timeline) {
    // Finds the link by the name its constructor gives it, so connecting the same timeline twice
    // neither installs the callbacks twice nor creates a second pair of adapters.
    if (auto* existing = timeline.findChild<WorkspaceCameraTimelineLink*>(
            kCameraTimelineLinkName, Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WorkspaceCameraTimelineLink(camera, timeline);
}

WorkspaceCameraTimelineLink::WorkspaceCameraTimelineLink(
    workspace::WorkspaceCameraComposition& camera, timeline::WorkspaceTimelineComposition& timeline)
    : QObject(&timeline),
      camera_(&camera),
      timeline_(&timeline),
      editing_(timeline.model()),
      presenter_(camera.model()) {
    setObjectName(kCameraTimelineLinkName);
    // The callbacks are stored in the camera side, which may outlive the timeline model, so they
    // capture this guarded pointer and not a reference.
    QPointer<timeline::WorkspaceTimelineModel> model(&timeline.model());
    camera.setTimeline(&editing_, this);
    // Three callbacks in a fixed order: commit an edit to a target, name the current target, and
    // announce that a canvas interaction begins.
    camera.model().configureTimelineRouting(
        [model](const scene::SceneCameraSettings& settings,
                const workspace::WorkspaceCameraEditTarget& target) {
            // False means the timeline did not take the commit, which is also the answer once its
            // model is gone.
            return model && model->routeCameraCommit(settings, target);
        },
        [model]() -> std::optional<workspace::WorkspaceCameraEditTarget> {
            // Without a timeline model, edits go to the authored camera, so the camera still has a
            // target.
            if (!model)
                return workspace::WorkspaceCameraEditTarget::authoredCamera();
            return model->cameraEditTarget();
        },
        [model] {
            if (model)
                model->canvasInteractionWillBegin();
        });
    // Focus blur has its own commit and begin callbacks, while the target still comes from the
    // routing configured above.
    camera.model().configureTimelineFocusRouting(
        [model](const scene::SceneCameraSettings::FocusBlur& focusBlur,
                const workspace::WorkspaceCameraEditTarget& target) {
            return model && model->routeCameraFocusCommit(focusBlur, target);
        },
        [model] {
            if (model)
                model->focusEditWillBegin();
        });
    // After a camera save the timeline decides what the camera shows (the playhead, the selected
    // keyframe or the authored camera).
    camera.setCanonicalDocumentDidChange([model] {
        if (model)
            model->presentCurrentContext();
    });
    timeline.model().setCameraModel(&presenter_);
}

// Both sides were given addresses of editing_ and presenter_, which are members of this link. They
// are withdrawn here, in the destructor body, because the members are destroyed as soon as it
// ends.
WorkspaceCameraTimelineLink::~WorkspaceCameraTimelineLink() {
    if (timeline_)
        timeline_->model().setCameraModel(nullptr);
    // The camera composition does not own the link and may live on. Empty callbacks replace the
    // routed ones, so it no longer calls into a timeline it has lost.
    if (camera_) {
        camera_->setTimeline(nullptr, nullptr);
        camera_->model().configureTimelineRouting({}, {}, {});
        camera_->model().configureTimelineFocusRouting({}, {});
        camera_->setCanonicalDocumentDidChange({});
    }
}

}  // namespace mirel::app
