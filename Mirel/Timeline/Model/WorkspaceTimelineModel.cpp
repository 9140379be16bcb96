/*
 * Keeps the timeline's view state (playhead, skimmer, selection and presentation context) over a
 * document owned by the store, and turns it into the camera the workspace shows. User actions
 * share one pattern: pause, change the state, rederive the selection from the playhead, then call
 * presentCurrentContext, which chooses the camera and brings the audio in line. During playback,
 * clock updates arrive through scenePlaybackDidAdvance. Camera edits are queued together with the
 * revision they were made on, not written directly. Navigation and the start of playback are
 * refused while an edit is pending or a clip drag is previewed.
 */
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"
#include "Mirel/Timeline/Playback/PlaybackAudioOutput.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"

namespace mirel::timeline {

namespace {
constexpr double kMaximumDuration = 86400;
}  // namespace

WorkspaceTimelineModel::WorkspaceTimelineModel(
    workspace::WorkspaceDocumentStore& documentStore,
    workspace::WorkspaceMutationIntentQueue& mutationQueue,
    WorkspaceTimelineMutationCommitting& committer,
    std::unique_ptr<WorkspaceScenePlaybackCoordinator> coordinator, QObject* parent)
    : QObject(parent),
      documentStore_(documentStore),
      mutationQueue_(mutationQueue),
      committer_(committer),
      coordinator_(std::move(coordinator)) {
    // The store emits synchronously inside every document change, so the clip list read from it
    // is rebuilt before anyone reads the new document's clips.
    connect(
        &documentStore_, &workspace::WorkspaceDocumentStore::documentChanged, this,
        [this] { clipsStale_ = true; }, Qt::DirectConnection);
    if (!coordinator_) {
        // The fallback coordinator asks the store for its document on each call, so it follows
        // document changes without holding a copy.
        coordinator_ = std::make_unique<WorkspaceScenePlaybackCoordinator>(
            [store = &documentStore_]() -> const scene::SceneDocument& {
                return store->document();
            });
    }
    rederiveSelection();
}

WorkspaceTimelineModel::~WorkspaceTimelineModel() {
    // Signals the stop token so that a save under way can learn that the model is going away.
    loopStop_.request_stop();
}

const scene::SceneDocument& WorkspaceTimelineModel::document() const {
    return documentStore_.document();
}

// Keeps a plain pointer, and null detaches the camera. A newly attached one is shown the
// playhead's camera at once, so it does not wait for the next change.
void WorkspaceTimelineModel::setCameraModel(TimelineCameraPresenting* camera) {
    camera_ = camera;
    if (camera_ != nullptr)
        camera_->presentTimeline(
            scene::SceneCameraTimelineEvaluator::evaluate(document(), currentTime_));
}

void WorkspaceTimelineModel::clearFailure() {
    // Returning early keeps both signals from firing when there was no failure to dismiss.
    if (!failure_)
        return;
    failure_.reset();
    notifyChanged();
    Q_EMIT failureChanged();
}

void WorkspaceTimelineModel::setZoom(double zoom) {
    assign(zoom_, zoom);
}

// Moves the playhead and announces it, nothing more. Callers rederive the selection and present
// the camera themselves once the rest of their state is in place.
void WorkspaceTimelineModel::setCurrentTime(double time) {
    if (currentTime_ == time)
        return;
    currentTime_ = time;
    Q_EMIT changed();
}

// The list is rebuilt on the first read after a document change. The reference points into the
// cache, so do not hold it across such a change; clip() returns a copy that outlives one.
const std::vector<scene::SceneCameraAnimationClip>& WorkspaceTimelineModel::clips() const {
    if (clipsStale_) {
        const scene::SceneDocument& doc = document();
        clipsCache_ = scene::SceneCameraAnimationProjection::clips(
            doc, scene::SceneCameraProjection::settings(doc).id);
        clipsStale_ = false;
    }
    return clipsCache_;
}

std::optional<scene::SceneCameraAnimationClip> WorkspaceTimelineModel::clip(
    const std::string& id) const {
    for (const scene::SceneCameraAnimationClip& candidate : clips())
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

// Goes by the focused clip, which may differ from the keyframe in selection_: moving a clip
// focuses it while clearing the selection.
std::optional<scene::SceneCameraAnimationClip> WorkspaceTimelineModel::selectedClip() const {
    if (!focusedClipID_)
        return std::nullopt;
    return clip(*focusedClipID_);
}

double WorkspaceTimelineModel::canvasDuration() const {
    return document().canvas.duration;
}
double WorkspaceTimelineModel::frameRate() const {
    return document().canvas.frameRate;
}

std::string WorkspaceTimelineModel::documentProjectID() const {
    return document().projectID;
}
std::int64_t WorkspaceTimelineModel::documentRevision() const {
    return document().revision;
}

double WorkspaceTimelineModel::authoritativeTime() const {
    // During playback currentTime_ holds just the last published time, while the coordinator knows
    // the running one.
    if (isPlaying_ && coordinator_->isActive())
        return coordinator_->authoritativeTime();
    return currentTime_;
}

double WorkspaceTimelineModel::clampedTime(double time) const {
    double duration = canvasDuration();
    // Written as a negation so that NaN ends up at 0 along with negative times.
    if (!(time > 0))
        return 0;
    return std::min(duration, time);
}

double WorkspaceTimelineModel::snappedTime(double time) const {
    double f = std::max(frameRate(), 1.0);
    return std::round(clampedTime(time) * f) / f;
}

// Turns a proposed length into one the project can have, never cutting into a clip. At 30 fps with
// the last clip ending at 7.5, a proposed 5 gives 7.5 and a proposed 10.01 gives 10.
double WorkspaceTimelineModel::allowedTimelineDuration(double proposed) const {
    double f = std::max(frameRate(), 1.0);
    double minimum = std::max(1.0 / f, kMinimumClipLength);
    for (const scene::SceneCameraAnimationClip& c : clips())
        minimum = std::max(minimum, c.endTime);
    // NaN or an infinity falls back to the current duration, since neither can be rounded to a
    // frame.
    if (!std::isfinite(proposed))
        proposed = canvasDuration();
    double snapped = std::round(std::max(proposed, 0.0) * f) / f;
    // The maximum is applied last, so it wins even over the end of the last clip.
    return std::min(kMaximumDuration, std::max(minimum, snapped));
}

bool WorkspaceTimelineModel::canPlay() const {
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return false;
    if (dragPreview_)
        return false;
    // A canvas drag or a rotation animation drives the same camera that playback would, so
    // playback waits for it to end.
    if (camera_ != nullptr && (camera_->hasActiveInteraction() || camera_->isRotationAnimating()))
        return false;
    return canvasDuration() > 0;
}

// Makes selection_ name the keyframe resolved at the playhead, or nothing. Call it after the
// playhead or the clips change, or selection_ goes on naming the earlier keyframe.
void WorkspaceTimelineModel::rederiveSelection() {
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        resolvedKeyframeSelection(currentTime_);
    std::optional<WorkspaceTimelineSelection> next;
    if (resolved)
        next = WorkspaceTimelineSelection{resolved->primary.clipID, resolved->primary.endpoint};
    assign(selection_, next);
}

scene::SceneCameraEvaluation WorkspaceTimelineModel::evaluation(
    const scene::SceneCameraSettings& settings) const {
    scene::SceneCameraEvaluation result;
    result.settings = settings;
    // Whether focus blur is on comes from the document's camera, not from the given settings, so a
    // keyframe's own flag has no effect on what is shown.
    result.settings.lensEffects.focusBlur.enabled =
        scene::SceneCameraProjection::settings(document()).lensEffects.focusBlur.enabled;
    result.orientation =
        scene::SceneCameraOrientation::fromEulerDegrees(settings.rig.orbitRotationDegrees);
    return result;
}

void WorkspaceTimelineModel::synchronizeAudioPlayback(bool forceSeek) {
    if (audio_ != nullptr)
        synchronizeAudioOutput(*audio_, currentTime_, isPlaying_, forceSeek);
}

// Shows the camera that fits the current state and brings the audio in line. The skimmer comes
// first, then the authored camera, then the selected keyframe, and otherwise the timeline
// evaluated at the playhead. Call it last, after time, context and selection are set, since it
// reads all of them.
void WorkspaceTimelineModel::presentCurrentContext() {
    // Only a settled playhead is reported; during playback the coordinator keeps its own time.
    if (!isPlaying_)
        coordinator_->reconcileSettledTime(currentTime_);
    if (camera_ != nullptr) {
        scene::SceneCameraEvaluation chosen;
        if (skimmerTime_) {
            chosen = scene::SceneCameraTimelineEvaluator::evaluate(document(), *skimmerTime_);
        } else if (context_ == WorkspaceTimelinePresentationContext::authoredCamera) {
            // In the branch below, the keyframe is looked up inside the condition, so a keyframe
            // context whose settings cannot be found falls through to the playhead's camera.
            chosen = evaluation(scene::SceneCameraProjection::settings(document()));
        } else if (std::optional<scene::SceneCameraSettings> keyframe;
                   context_ == WorkspaceTimelinePresentationContext::selectedKeyframe &&
                   (keyframe = selectedKeyframeSettings())) {
            chosen = evaluation(*keyframe);
        } else {
            chosen = scene::SceneCameraTimelineEvaluator::evaluate(document(), currentTime_);
        }
        camera_->presentTimeline(chosen);
    }
    // The audio follows the playhead even while the skimmer decides the camera, so skimming does
    // not move the sound.
    synchronizeAudioPlayback(false);
}

void WorkspaceTimelineModel::play() {
    if (isPlaying_ || !canPlay())
        return;
    // The skimmer's time is kept before the skimmer is cleared, because playback starts from where
    // the user was skimming.
    std::optional<double> skimmed = skimmerTime_;
    assign(skimmerTime_, std::optional<double>());
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    double duration = canvasDuration();
    if (!std::isfinite(duration) || !(duration > 0))
        return;
    if (skimmed)
        setCurrentTime(clampedTime(*skimmed));
    // Starting at the end would finish at once, so playback begins again from 0.
    if (currentTime_ >= duration)
        setCurrentTime(0);
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    rederiveSelection();
    presentCurrentContext();
    // isPlaying_ is set only after the coordinator accepts. If it refuses, the model stays paused
    // with the playhead already presented.
    if (!coordinator_->start(currentTime_, duration))
        return;
    assign(isPlaying_, true);
    // Has to follow the change of isPlaying_, which is passed on to the audio; the forced seek
    // aligns the sound with the starting time.
    synchronizeAudioPlayback(true);
}

void WorkspaceTimelineModel::pause() {
    // Callers may pause without checking first. When nothing plays, only the audio is brought in
    // line, and selection and camera are left as they are.
    if (!isPlaying_) {
        synchronizeAudioPlayback(false);
        return;
    }
    // The coordinator's stopping time replaces the last published one, so the playhead rests where
    // playback really ended.
    double t = coordinator_->pause();
    // Cleared before presentCurrentContext runs, since that reports the settled time to the
    // coordinator only when not playing.
    assign(isPlaying_, false);
    setCurrentTime(clampedTime(t));
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::scenePlaybackDidAdvance(const WorkspaceScenePlaybackClockUpdate& u) {
    // An update that arrives after a pause is dropped, so it cannot move the settled playhead.
    if (!isPlaying_)
        return;
    if (u.didStop) {
        assign(isPlaying_, false);
        setCurrentTime(clampedTime(u.time));
        rederiveSelection();
        presentCurrentContext();
    } else if (u.publishedTime) {
        // Updates without a published time change nothing here. Those with one move the playhead
        // and the audio, while the camera and the selection are not refreshed until playback
        // stops.
        setCurrentTime(clampedTime(*u.publishedTime));
        // A wrap makes the time jump back to an earlier point, so the audio is forced to seek;
        // otherwise it is just kept in step.
        synchronizeAudioPlayback(u.didWrap);
    }
}

bool WorkspaceTimelineModel::navigationBlocked() const {
    return hasPendingTimelineMutation() || dragPreview_.has_value();
}

namespace {
// Gives all clip boundaries in rising order, with equal times merged: clips at 0 to 2 and 2 to 5
// give 0, 2 and 5.
std::vector<double> endpointTimes(const std::vector<scene::SceneCameraAnimationClip>& clips) {
    std::set<double> times;
    for (const scene::SceneCameraAnimationClip& c : clips) {
        times.insert(c.startTime);
        times.insert(c.endTime);
    }
    return {times.begin(), times.end()};
}
}  // namespace

bool WorkspaceTimelineModel::canNavigateWorkspaceTimeline(
    WorkspaceTimelineNavigationAction action) const {
    using Action = WorkspaceTimelineNavigationAction;
    switch (action) {
        case Action::jumpToStart:
            return !navigationBlocked() && currentTime_ > kTimelineTolerance;
        case Action::previousKeyframe:
            // A keyframe within the tolerance of the playhead counts as being at it, not before
            // it. Whether navigation is blocked is checked by jumpToEndpoint when the jump is
            // made.
            for (double t : endpointTimes(clips()))
                if (t < currentTime_ - kTimelineTolerance)
                    return true;
            return false;
        case Action::previousFrame:
        case Action::nextFrame:
            return !navigationBlocked();
        case Action::nextKeyframe:
            for (double t : endpointTimes(clips()))
                if (t > currentTime_ + kTimelineTolerance)
                    return true;
            return false;
        case Action::jumpToEnd:
            return !navigationBlocked() && currentTime_ < canvasDuration() - kTimelineTolerance;
    }
    return false;
}

void WorkspaceTimelineModel::navigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) {
    using Action = WorkspaceTimelineNavigationAction;
    switch (action) {
        case Action::jumpToStart:
            jumpToBoundary(0);
            break;
        case Action::jumpToEnd:
            jumpToBoundary(canvasDuration());
            break;
        case Action::previousKeyframe: {
            std::vector<double> times = endpointTimes(clips());
            // Searching from the back finds the nearest earlier keyframe: with times 0, 2 and 5, a
            // playhead at 3 goes to 2 and one at 2 goes to 0.
            for (auto it = times.rbegin(); it != times.rend(); ++it)
                if (*it < currentTime_ - kTimelineTolerance) {
                    jumpToEndpoint(*it);
                    break;
                }
            break;
        }
        case Action::nextKeyframe:
            for (double t : endpointTimes(clips()))
                if (t > currentTime_ + kTimelineTolerance) {
                    jumpToEndpoint(t);
                    break;
                }
            break;
        case Action::previousFrame:
            stepPlayhead(-1);
            break;
        case Action::nextFrame:
            stepPlayhead(1);
            break;
    }
}

void WorkspaceTimelineModel::jumpToBoundary(double time) {
    if (navigationBlocked())
        return;
    // Pausing comes before the new time is set, because pause() moves the playhead to the
    // coordinator's stopping time and would overwrite the target.
    pause();
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    setCurrentTime(clampedTime(time));
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::jumpToEndpoint(double time) {
    if (navigationBlocked())
        return;
    pause();
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    // Taken exactly as stored, without snapping, so the playhead lands on the keyframe even when
    // that lies off the frame grid.
    setCurrentTime(time);
    assign(context_, WorkspaceTimelinePresentationContext::selectedKeyframe);
    rederiveSelection();
    // Reads the selection just rederived, so it must come after it. If no keyframe resolves, the
    // focus is cleared too.
    assign(focusedClipID_,
           selection_ ? std::optional<std::string>(selection_->clipID) : std::nullopt);
    presentCurrentContext();
}

void WorkspaceTimelineModel::stepPlayhead(int frames) {
    if (frames == 0 || navigationBlocked())
        return;
    pause();
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    // The step is added before snapping, so a playhead between frames lands on the grid: at 30
    // fps, one step forward from 1.01 s gives frame 31. Stepping back from 0 stays at 0.
    setCurrentTime(snappedTime(currentTime_ + frames / std::max(frameRate(), 1.0)));
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::setAutomaticallyUpdatesSelectedKeyframe(bool value) {
    if (value == autoUpdateKeyframe_)
        return;
    // The flag decides where a camera edit is saved, so an interaction begun under the old value
    // is ended before it changes.
    if (camera_ != nullptr)
        camera_->cancelInteraction();
    assign(autoUpdateKeyframe_, value);
    presentCurrentContext();
}

// Fits the view state to the new document. Times are clamped first, since the canvas may have
// become shorter, then a drag or focus on a clip that no longer exists is dropped, and only then
// are the selection and the camera worked out again.
void WorkspaceTimelineModel::documentDidChange() {
    ++projectionVersion_;
    notifyChanged();
    setCurrentTime(clampedTime(currentTime_));
    if (skimmerTime_)
        assign(skimmerTime_, std::optional<double>(clampedTime(*skimmerTime_)));
    if (dragPreview_ && !clip(dragPreview_->clipID)) {
        assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
        assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
    }
    if (focusedClipID_ && !clip(*focusedClipID_))
        assign(focusedClipID_, std::optional<std::string>());
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                         bool afterOutsideWrite) {
    // Playback ends before anything is dropped, so the playhead kept below is the time at which it
    // stopped.
    pause();
    // After a write from outside, queued edits stay queued and the one waiting for its turn goes
    // on: each carries the revision it was made on, so the commit refuses one the write
    // overtook, and the loop saves it again or refuses it under its editor's title, as when the
    // write lands while the edit is being saved. A history step drops them.
    if (!afterOutsideWrite) {
        if (loopRunning_)
            loopStop_.request_stop();
        // The stop request alone ends the running loop; clearing the queue also drops the edits it
        // had not yet reached.
        pending_.clear();
        notifyChanged();
    }
    // A live clip drag stays open across a write from outside, with its preview and the clip it
    // began on: its release saves the change from that clip (told where the write moved it too).
    if (!afterOutsideWrite) {
        assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
        assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
        pressOrigin_.reset();
    }
    assign(skimmerTime_, std::optional<double>());
    // A playhead at 12 s in a document that is now 8 s long moves to 8.
    setCurrentTime(std::min(document.canvas.duration, std::max(currentTime_, 0.0)));
    // A drain loop still running reports its own end; saving is over for the user unless it
    // goes on with the kept edits.
    if (!afterOutsideWrite || !loopRunning_)
        assign(isSaving_, false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        clearFailure();
    // Runs last, when the drag and the skimmer have been dealt with, so the camera is presented
    // from the reloaded state.
    documentDidChange();
}

// Drops the live state without putting the playhead or selection back, unlike
// cancelActiveClipDrag. Edits already queued are left to finish.
void WorkspaceTimelineModel::stopForDisappear() {
    pause();
    assign(skimmerTime_, std::optional<double>());
    assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
    assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
    pressOrigin_.reset();
}

void WorkspaceTimelineModel::clearSkimmer() {
    if (!skimmerTime_)
        return;
    assign(skimmerTime_, std::optional<double>());
    presentCurrentContext();
}

// Queues a camera edit for the keyframe endpoints it targets. False means the target is not made
// of endpoints and nothing was queued; true means queued, not yet saved.
bool WorkspaceTimelineModel::routeCameraCommit(const scene::SceneCameraSettings& settings,
                                               const WorkspaceCameraEditTarget& target) {
    const auto* endpoints =
        std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&target.value);
    if (endpoints == nullptr)
        return false;
    pause();
    std::vector<scene::SceneCameraAnimationEndpointUpdate> updates;
    for (const WorkspaceTimelineEndpointReference& ref : endpoints->targets)
        updates.push_back({ref.clipID, ref.targetCameraID, ref.endpoint, settings});
    // Updates are built in the order of the targets, so storedSettings, when not empty, matches
    // them one to one.
    enqueueEndpoints(std::move(updates), endpoints->expectedRevision, endpoints->storedSettings);
    return true;
}

bool WorkspaceTimelineModel::routeCameraFocusCommit(
    const scene::SceneCameraSettings::FocusBlur& focusBlur,
    const WorkspaceCameraEditTarget& target) {
    const auto* endpoints =
        std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&target.value);
    if (endpoints == nullptr)
        return false;
    pause();
    // Inside a clip the playhead's camera is made of that clip's two keyframes only: both get the
    // focus, and a clip touching it keeps its own. On a keyframe, its endpoints (the shared one
    // with its linked neighbour) get it. Either way one save of at most two endpoints.
    std::vector<WorkspaceTimelineEndpointReference> references;
    for (const scene::SceneCameraAnimationClip& each : clips()) {
        // Strictly inside by more than the tolerance: for a clip at 2 to 6, a playhead at 4 picks
        // both of its endpoints, while one at 2 or 6 falls back to the target's endpoints.
        if (each.startTime + kTimelineTolerance < currentTime_ &&
            currentTime_ < each.endTime - kTimelineTolerance) {
            references = {
                {each.id, each.targetCameraID, scene::SceneCameraAnimationEndpoint::start},
                {each.id, each.targetCameraID, scene::SceneCameraAnimationEndpoint::end}};
            break;
        }
    }
    if (references.empty())
        references = endpoints->targets;
    // Each endpoint's stored camera is what the new focus blur was set on: a write from outside
    // that lands first keeps its change of every other field.
    std::vector<scene::SceneCameraAnimationEndpointUpdate> updates;
    std::vector<scene::SceneCameraSettings> baselines;
    for (const WorkspaceTimelineEndpointReference& ref : references) {
        const std::optional<scene::SceneCameraAnimationClip> owner = clip(ref.clipID);
        // A missing clip is skipped for baselines and updates alike, so the two lists stay aligned
        // by index.
        if (!owner)
            continue;
        scene::SceneCameraSettings state =
            ref.endpoint == scene::SceneCameraAnimationEndpoint::start ? owner->startState
                                                                       : owner->endState;
        baselines.push_back(state);
        state.lensEffects.focusBlur = focusBlur;
        updates.push_back({ref.clipID, ref.targetCameraID, ref.endpoint, std::move(state)});
    }
    if (updates.empty())
        return false;
    // The current revision is the right one here, not the target's, because the baselines have
    // just been read from the current document.
    enqueueEndpoints(std::move(updates), document().revision, std::move(baselines));
    return true;
}

void WorkspaceTimelineModel::focusEditWillBegin() {
    pause();
    // pause() rederives the selection only if playback was running, so it is done here for a
    // playhead already at rest.
    rederiveSelection();
}

// Settles what a canvas camera drag will edit before it begins. Without a keyframe at the playhead
// the canvas switches to the authored camera; with one it takes the keyframe context, and if
// automatic updates are on the playhead may move onto that keyframe.
void WorkspaceTimelineModel::canvasInteractionWillBegin() {
    pause();
    rederiveSelection();
    if (!selectedKeyframeSettings()) {
        assign(context_, WorkspaceTimelinePresentationContext::authoredCamera);
        presentCurrentContext();
        return;
    }
    assign(context_, WorkspaceTimelinePresentationContext::selectedKeyframe);
    if (!autoUpdateKeyframe_)
        return;
    // The canvas shows the keyframe being edited: the playhead moves to it, so that the screens,
    // devices and labels show the keyframe's time as the camera does.
    if (!dragPreview_)
        if (const auto resolved = resolvedKeyframeSelection(currentTime_))
            if (const auto owner = clip(resolved->primary.clipID)) {
                const double time =
                    resolved->primary.endpoint == scene::SceneCameraAnimationEndpoint::start
                        ? owner->startTime
                        : owner->endTime;
                // Differences within the tolerance are left alone, so a playhead already on the
                // keyframe does not cause another change signal.
                if (std::fabs(time - currentTime_) > kTimelineTolerance) {
                    setCurrentTime(time);
                    rederiveSelection();
                }
            }
    presentCurrentContext();
}

void WorkspaceTimelineModel::togglePlaybackFromCommand() {
    // An installed route replaces the built-in toggle entirely, including the choice between play
    // and pause.
    if (togglePlaybackRoute_) {
        togglePlaybackRoute_();
        return;
    }
    if (isPlaying_)
        pause();
    else
        play();
}

void WorkspaceTimelineModel::navigateTimelineFromCommand(WorkspaceTimelineNavigationAction action) {
    // A route receives the action unchecked; canNavigateWorkspaceTimeline applies only to the
    // built-in path.
    if (navigateRoute_) {
        navigateRoute_(action);
        return;
    }
    if (canNavigateWorkspaceTimeline(action))
        navigateWorkspaceTimeline(action);
}

// Passing empty functions brings back the built-in behaviour, since both commands test their route
// before calling it.
void WorkspaceTimelineModel::setCommandRoutes(
    std::function<void()> togglePlayback,
    std::function<void(WorkspaceTimelineNavigationAction)> navigate) {
    togglePlaybackRoute_ = std::move(togglePlayback);
    navigateRoute_ = std::move(navigate);
}

void WorkspaceTimelineModel::observe(const QObject* context, std::function<void()> onChange) {
    // Qt drops the connection when either `context` or this model is destroyed, so the callback
    // needs no explicit removal.
    connect(this, &WorkspaceTimelineModel::changed, context, [onChange] { onChange(); });
}

void WorkspaceTimelineModel::validateCanonical(const scene::SceneDocument&) const {
    // The timeline reads every document it is given; clips it cannot read make it refuse edits
    // instead of failing.
}

void WorkspaceTimelineModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(document());
}

void WorkspaceTimelineModel::reloadAfterOutsideWrite() {
    // The queued edits are kept (see reloadFromCanonicalDocument): the timeline follows the
    // adopted document at once.
    adoptOutsideWrite();
}

void WorkspaceTimelineModel::adoptOutsideWrite() {
    reloadFromCanonicalDocument(document(), true);
}

// Ends whatever the user is in the middle of, leaving queued edits alone: a drag already released
// into a save is not undone, because cancelActiveClipDrag does nothing while a save is pending.
void WorkspaceTimelineModel::cancelLiveInteraction() {
    pause();
    cancelActiveClipDrag();
    if (labelsPositionCanceller_)
        labelsPositionCanceller_();
    endSelectedAnimationTimingEdit();
    clearSkimmer();
}

void WorkspaceTimelineModel::close(std::function<void()> done) {
    pause();
    // Set before `done` is called, and `done` runs before close returns, so the callback already
    // finds the model closed.
    closed_ = true;
    done();
}

}  // namespace mirel::timeline
