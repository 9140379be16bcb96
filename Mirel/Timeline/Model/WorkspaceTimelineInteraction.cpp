// Interaction rules of the timeline model: whether camera edits are possible and what they
// change, where a dragged clip may land, drag previews and their cancellation, the skimmer and
// the requests for new clips.
#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"

namespace mirel::timeline {

namespace {
using Clip = scene::SceneCameraAnimationClip;
// Shortest and longest length, in seconds, that allowedTimingDurationRange lets a clip be set to.
constexpr double kMinimumTiming = 0.1;
constexpr double kMaximumTiming = 10;

// The end of the previous clip (0 when none) and the start of the next clip (the canvas duration
// when none) around `clip`, by stored times.
std::pair<double, double> neighbours(const Clip& clip, const std::vector<Clip>& clips,
                                     double duration) {
    double previous = 0;
    bool hasPrevious = false;
    double next = duration;
    bool hasNext = false;
    for (const Clip& other : clips) {
        if (other.id == clip.id)
            continue;
        // Comparisons are exact, so a clip overlapping `clip` counts on neither side. For a clip
        // at 2 to 4 with others at 0 to 1.5 and 5 to 7, the result is {1.5, 5}.
        if (other.endTime <= clip.startTime && (!hasPrevious || other.endTime > previous)) {
            previous = other.endTime;
            hasPrevious = true;
        }
        if (other.startTime >= clip.endTime && (!hasNext || other.startTime < next)) {
            next = other.startTime;
            hasNext = true;
        }
    }
    return {previous, next};
}
}  // namespace

// True when the document holds animation the timeline cannot represent as clips. Previews,
// playback, preset insertion and camera edits are then all refused, so the timeline does not edit
// around data it cannot show.
bool WorkspaceTimelineModel::hasUnsupportedAnimationData() const {
    const scene::SceneDocument& doc = document();
    return !doc.animationTracks.empty() ||
           scene::SceneCameraAnimationProjection::containsOpaqueClips(doc);
}

// Covers an edit's whole path, from waiting in pending_ through the loop that drains it to the
// save itself, plus a save of the labels position. Methods that begin an edit check this first, so
// that a new one is not built on a document about to change.
bool WorkspaceTimelineModel::hasPendingTimelineMutation() const {
    return isSaving_ || loopRunning_ || !pending_.empty() || labelsPositionSaving_;
}

bool WorkspaceTimelineModel::hasLiveInteraction() const {
    // The preview stays shown after the release until the queued save lands; from the release
    // on the save is queued and the history's step waits behind it in the commit turn.
    return (dragPreview_.has_value() || labelsPositionEditOpen_ || timingEdit_.has_value()) &&
           !hasPendingTimelineMutation();
}

void WorkspaceTimelineModel::setLabelsPositionEditOpen(bool open) {
    if (labelsPositionEditOpen_ == open)
        return;
    labelsPositionEditOpen_ = open;
    noteLiveInteractionMayHaveChanged();
}

WorkspaceMotionPresetInsertionAvailability
WorkspaceTimelineModel::motionPresetInsertionAvailability(double insertionDuration) const {
    using Kind = WorkspaceMotionPresetInsertionAvailability::Kind;
    if (hasUnsupportedAnimationData())
        return {Kind::unsupportedAnimationData};
    if (hasPendingTimelineMutation())
        return {Kind::timelineBusy};
    if (!std::isfinite(insertionDuration) || insertionDuration <= 0)
        return {Kind::invalidDuration};
    // The playhead is put on the frame grid before the gap is measured: at 30 fps, 1.01 s becomes
    // frame 30, which is 1.0 s.
    const double t = snappedTime(currentTime_);
    std::optional<double> nextStart;
    for (const scene::SceneCameraAnimationClip& clip : clips()) {
        // Half-open overlap test: a clip ending exactly at t, or starting exactly where the
        // insertion would end, does not block it.
        if (!(t < clip.endTime && clip.startTime < t + insertionDuration))
            continue;
        if (clip.startTime <= t)
            return {Kind::playheadOccupied};
        nextStart = nextStart ? std::min(*nextStart, clip.startTime) : clip.startTime;
    }
    if (!nextStart)
        return {Kind::available};
    // With the playhead at 2, a 3 s insertion and a clip at 4 to 6, the gap reported is 2 against
    // the 3 needed.
    return {Kind::insufficientGap, std::max(0.0, *nextStart - t), insertionDuration};
}

WorkspaceCameraEditAvailability WorkspaceTimelineModel::cameraEditAvailability() const {
    // A skimmer counts as busy because the camera on show is then the one at the skimmer's time,
    // not at the playhead where an edit would apply.
    if (hasPendingTimelineMutation() || dragPreview_ || skimmerTime_)
        return WorkspaceCameraEditAvailability::timelineBusy;
    if (hasUnsupportedAnimationData())
        return WorkspaceCameraEditAvailability::unsupportedAnimationData;
    return WorkspaceCameraEditAvailability::available;
}

std::optional<WorkspaceCameraEditTarget> WorkspaceTimelineModel::cameraEditTarget() const {
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        resolvedKeyframeSelection(currentTime_);
    if (cameraEditAvailability() != WorkspaceCameraEditAvailability::available)
        return std::nullopt;
    // Without a keyframe at the playhead the edit belongs to the document's own camera. With one,
    // it goes to the keyframe's endpoints if automatic updates are on and is a preview only if
    // they are off.
    if (!resolved)
        return WorkspaceCameraEditTarget::authoredCamera();
    if (!autoUpdateKeyframe_)
        return WorkspaceCameraEditTarget::previewOnly();
    // The revision goes along with the target, so that a later commit can tell whether the
    // document has moved on since the edit began.
    WorkspaceCameraEditTarget::AnimationEndpoints endpoints{
        resolved->primary, resolved->targets, document().revision, {}};
    for (const WorkspaceTimelineEndpointReference& target : resolved->targets) {
        if (std::optional<Clip> stored = clip(target.clipID))
            endpoints.storedSettings.push_back(
                target.endpoint == scene::SceneCameraAnimationEndpoint::start ? stored->startState
                                                                              : stored->endState);
    }
    // storedSettings is matched to targets by index. If a clip was not found, the later entries
    // would line up with the wrong endpoints, so the whole list is dropped instead.
    if (endpoints.storedSettings.size() != endpoints.targets.size())
        endpoints.storedSettings.clear();
    return WorkspaceCameraEditTarget{std::move(endpoints)};
}

// Gives the lengths a clip may take with its start held fixed, bounded by the next clip. A clip at
// 2 to 4 followed by one starting at 7 may last 0.1 to 5 s; with no clip after it, 0.1 to 10 s.
std::pair<double, double> WorkspaceTimelineModel::allowedTimingDurationRange(
    const Clip& clip) const {
    std::optional<double> next;
    for (const Clip& other : clips()) {
        // The tolerance keeps a neighbour that starts a rounding error before this clip's end
        // counted as the next clip.
        if (other.id == clip.id || other.startTime < clip.endTime - kTimelineTolerance)
            continue;
        next = next ? std::min(*next, other.startTime) : other.startTime;
    }
    if (!next)
        return {kMinimumTiming, kMaximumTiming};
    // Raising the gap to the minimum first keeps the range from turning inside out when the next
    // clip starts less than 0.1 s after this one.
    return {kMinimumTiming,
            std::min(std::max(*next - clip.startTime, kMinimumTiming), kMaximumTiming)};
}

double WorkspaceTimelineModel::allowedMoveStart(const Clip& clip, double proposed) const {
    double duration = canvasDuration();
    auto [lower, next] = neighbours(clip, clips(), duration);
    double length = clip.endTime - clip.startTime;
    // Latest start that still fits the whole clip. For a 2 s clip between a neighbour ending at 3
    // and one starting at 8, starts from 3 to 6 are allowed, so a proposed 7 gives 6.
    double upper = std::min(next - length, duration - length);
    double t = snappedTime(proposed);
    // When the gap is shorter than the clip, upper falls below lower and the clip is held at the
    // previous clip's end. Limits are applied after snapping, so a neighbour's edge wins over the
    // frame grid.
    return std::min(std::max(lower, upper), std::max(lower, t));
}

std::pair<double, double> WorkspaceTimelineModel::allowedResizeRange(const Clip& clip,
                                                                     double proposedStart,
                                                                     double proposedEnd) const {
    auto [previous, next] = neighbours(clip, clips(), canvasDuration());
    double fps = frameRate();
    // At least one frame long, or kMinimumClipLength if that is longer. Rates of 1 or below use a
    // whole second, which also avoids dividing by zero.
    double minimum = fps <= 1 ? 1.0 : std::max(1.0 / fps, kMinimumClipLength);
    // The end is settled first and the start is then limited by it, which keeps the minimum length
    // between them. At 1 fps on a 10 s canvas, a clip at 2 to 4 with the next at 8, dragged to 2
    // and 9, becomes 2 to 8.
    double end = std::min(next, std::max(clip.startTime + minimum, snappedTime(proposedEnd)));
    double start = std::min(end - minimum, std::max(previous, snappedTime(proposedStart)));
    return {start, end};
}

bool WorkspaceTimelineModel::hasActiveClipDrag(const std::string& clipID,
                                               WorkspaceTimelineClipDragKind kind) const {
    // Both clip and kind must match, so going from one edge of a clip to the other counts as a new
    // drag and captures a new origin.
    return dragPreview_ && dragPreview_->clipID == clipID && dragPreview_->kind == kind;
}

// Remembers the state at the press, before any drag exists, for captureClipDragOrigin to draw on
// if the press turns into a drag.
void WorkspaceTimelineModel::pressClip(const std::string& clipID) {
    pressOrigin_ = WorkspaceTimelineClipDragOrigin{
        document().revision, clip(clipID),       currentTime_,  context_,
        selection_,          explicitSelection_, focusedClipID_};
}

void WorkspaceTimelineModel::captureClipDragOrigin(const std::string& clipID) {
    WorkspaceTimelineClipDragOrigin origin{
        document().revision, clip(clipID),       currentTime_,  context_,
        selection_,          explicitSelection_, focusedClipID_};
    // The drag changes the clip the person pressed: a write adopted since is met by its save.
    if (pressOrigin_ && pressOrigin_->clip && pressOrigin_->clip->id == clipID) {
        // Only the revision and the clip are taken from the press. Time, context, selection and
        // focus stay those of the drag's start, which are what cancelActiveClipDrag puts back.
        origin.expectedRevision = pressOrigin_->expectedRevision;
        origin.clip = pressOrigin_->clip;
    }
    // A press serves one drag at most; one made on a different clip is discarded here too.
    pressOrigin_.reset();
    assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>(std::move(origin)));
}

void WorkspaceTimelineModel::previewMoveClip(const std::string& clipID, double proposedStart) {
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> dragged = clip(clipID);
    if (!dragged)
        return;
    // Set-up runs on the first step of a drag only. The origin is captured before the focus,
    // selection and context change, since those earlier values are what a cancel has to restore.
    if (!hasActiveClipDrag(clipID, WorkspaceTimelineClipDragKind::move)) {
        assign(skimmerTime_, std::optional<double>());
        captureClipDragOrigin(clipID);
        pause();
        assign(focusedClipID_, std::optional<std::string>(clipID));
        assign(selection_, std::optional<WorkspaceTimelineSelection>());
        assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
        assign(context_, WorkspaceTimelinePresentationContext::playhead);
        presentCurrentContext();
    }
    // Limits are worked out from the stored clip, not from the last preview, so each step stands
    // alone and errors do not add up along the drag.
    double start = allowedMoveStart(*dragged, proposedStart);
    double length = dragged->endTime - dragged->startTime;
    assign(dragPreview_,
           std::optional<WorkspaceTimelineClipDragPreview>(WorkspaceTimelineClipDragPreview{
               clipID, WorkspaceTimelineClipDragKind::move, start, start + length}));
}

void WorkspaceTimelineModel::previewResizeClip(const std::string& clipID,
                                               scene::SceneCameraAnimationEndpoint endpoint,
                                               double proposedStart, double proposedEnd) {
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> dragged = clip(clipID);
    if (!dragged)
        return;
    bool isStart = endpoint == scene::SceneCameraAnimationEndpoint::start;
    WorkspaceTimelineClipDragKind kind = isStart ? WorkspaceTimelineClipDragKind::resizeStart
                                                 : WorkspaceTimelineClipDragKind::resizeEnd;
    if (!hasActiveClipDrag(clipID, kind)) {
        assign(skimmerTime_, std::optional<double>());
        captureClipDragOrigin(clipID);
        pause();
        assign(focusedClipID_, std::optional<std::string>(clipID));
        std::optional<WorkspaceTimelineSelection> pick =
            WorkspaceTimelineSelection{clipID, endpoint};
        // The pick is also stored as the explicit selection, so the dragged edge is recorded as a
        // deliberate choice and not just as what lies under the playhead.
        assign(selection_, pick);
        assign(explicitSelection_, pick);
        assign(context_, WorkspaceTimelinePresentationContext::selectedKeyframe);
    }
    auto [start, end] = allowedResizeRange(*dragged, proposedStart, proposedEnd);
    assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>(
                             WorkspaceTimelineClipDragPreview{clipID, kind, start, end}));
    // The playhead follows the dragged edge, so the camera is presented again on every step. A
    // move leaves the playhead alone and presents just once, at its start.
    setCurrentTime(isStart ? start : end);
    presentCurrentContext();
}

// Does nothing once the release has queued a save, because the preview then stands for that save.
// Otherwise the state from before the drag returns, but playback paused by the drag is not
// resumed.
void WorkspaceTimelineModel::cancelActiveClipDrag() {
    if (hasPendingTimelineMutation() || !dragPreview_)
        return;
    assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
    if (dragOrigin_) {
        // Working from a copy keeps these values intact whatever the handlers of changed(), which
        // setCurrentTime emits, do to dragOrigin_.
        WorkspaceTimelineClipDragOrigin origin = *dragOrigin_;
        setCurrentTime(origin.currentTime);
        assign(context_, origin.presentationContext);
        assign(selection_, origin.selection);
        assign(explicitSelection_, origin.explicitEndpointSelection);
        assign(focusedClipID_, origin.focusedClipID);
    }
    assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
    presentCurrentContext();
}

void WorkspaceTimelineModel::presentSkimmer(double time) {
    if (isPlaying_ || hasPendingTimelineMutation() || dragPreview_ || !std::isfinite(time))
        return;
    // Held within the canvas but not snapped to frames. The playhead keeps its own time, so
    // removing the skimmer brings the earlier view back.
    double t = std::min(canvasDuration(), std::max(0.0, time));
    if (skimmerTime_ && *skimmerTime_ == t)
        return;
    assign(skimmerTime_, std::optional<double>(t));
    presentCurrentContext();
}

void WorkspaceTimelineModel::addAnimation(double time) {
    if (hasPendingTimelineMutation())
        return;
    // The policy's candidate serves only as a check that a clip can be made here; the time is
    // queued as given, without an end time.
    if (!scene::CameraAnimationInsertionPolicy::defaultCandidate(document(), time))
        return;
    enqueueAnimationCreation(time, std::nullopt, document().revision);
}

// Pausing, dropping the skimmer and returning to the playhead context come before queueing, since
// enqueueing makes the timeline busy and presentSkimmer then refuses new times.
void WorkspaceTimelineModel::enqueueAnimationCreation(double startTime,
                                                      std::optional<double> endTime,
                                                      std::int64_t expectedRevision) {
    pause();
    assign(skimmerTime_, std::optional<double>());
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    enqueue(PendingMutation::Create{startTime, endTime, expectedRevision});
}

}  // namespace mirel::timeline
