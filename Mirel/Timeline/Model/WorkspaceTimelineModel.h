#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Timeline/Model/WorkspaceTimelinePendingMutation.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"
#include "Mirel/Timeline/UseCases/WorkspacePlaybackControlling.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

namespace mirel::scene {
struct SceneDocument;
}
namespace mirel::workspace {
class WorkspaceDocumentStore;
class WorkspaceMutationIntentQueue;
}  // namespace mirel::workspace

namespace mirel::timeline {

class PlaybackAudioOutput;
struct CameraMotionPresetUseCases;
class TimelineCameraPresenting;
class WorkspaceScenePlaybackCoordinator;
class WorkspaceTimelineMutationCommitting;
struct WorkspaceScenePlaybackClockUpdate;

// The timeline state of one open workspace: the playhead, playback, the clip and keyframe
// selection, what the camera view presents, the hover time (skimmer), clip drag previews, the
// queue of timeline edits and the last save failure. It owns no copy of the scene: every read goes
// to the document store's current document. Edits are queued and committed one at a time through
// the workspace's commit turn; operations that cannot apply now do nothing and report nothing.
//
// Main thread only. Every setter notifies `changed` only when the value differs.
class WorkspaceTimelineModel final : public QObject,
                                     public workspace::WorkspaceEditor,
                                     public workspace::WorkspacePlaybackCommanding,
                                     public WorkspacePlaybackControlling,
                                     public WorkspaceTimelineNavigating {
    Q_OBJECT
public:
    WorkspaceTimelineModel(workspace::WorkspaceDocumentStore& documentStore,
                           workspace::WorkspaceMutationIntentQueue& mutationQueue,
                           WorkspaceTimelineMutationCommitting& committer,
                           std::unique_ptr<WorkspaceScenePlaybackCoordinator> coordinator,
                           QObject* parent = nullptr);
    ~WorkspaceTimelineModel() override;

    // Collaborators set after construction; not owned, nullptr clears. The camera model receives
    // the camera state to present; the audio output follows the playhead.
    void setCameraModel(TimelineCameraPresenting* camera);
    void setAudioOutput(PlaybackAudioOutput* audio) { audio_ = audio; }
    WorkspaceScenePlaybackCoordinator& playbackCoordinator() const { return *coordinator_; }
    const scene::SceneDocument& document() const;

    // State.
    double currentTime() const override { return currentTime_; }
    bool isPlaying() const override { return isPlaying_; }
    bool isSaving() const override { return isSaving_; }
    // Who wrote the document last adopted from outside, for the refusals the timeline's editors
    // show.
    workspace::WorkspaceOutsideWriter lastOutsideWriter() const { return outsideWriter(); }
    std::int64_t projectionVersion() const { return projectionVersion_; }
    // Counts the changes other than the current time's: a view that draws only its playhead from
    // the time leaves everything else as it is while this stays the same.
    std::int64_t presentationVersion() const { return presentationVersion_; }
    WorkspaceTimelinePresentationContext presentationContext() const { return context_; }
    const std::optional<WorkspaceTimelineSelection>& selection() const { return selection_; }
    const std::optional<WorkspaceTimelineSelection>& explicitEndpointSelection() const {
        return explicitSelection_;
    }
    const std::optional<std::string>& focusedClipID() const { return focusedClipID_; }
    const std::optional<double>& skimmerTime() const { return skimmerTime_; }
    // The one time everything the canvas shows is drawn at: the skimmer's while it is shown,
    // else the playhead's.
    double presentedTime() const { return skimmerTime_.value_or(currentTime_); }
    const std::optional<WorkspaceTimelineClipDragPreview>& clipDragPreview() const {
        return dragPreview_;
    }
    const std::optional<WorkspaceTimelineClipDragOrigin>& clipDragOrigin() const {
        return dragOrigin_;
    }
    const std::deque<WorkspaceTimelinePendingMutation>& pendingMutations() const {
        return pending_;
    }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    // Set while a camera edit overtaken by a write from outside waits for the store to hold it.
    const std::optional<std::int64_t>& awaitedOutsideRevision() const {
        return awaitedOutsideRevision_;
    }
    void clearFailure();
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool automaticallyUpdatesSelectedKeyframe() const { return autoUpdateKeyframe_; }

    // Queries on the current document.
    // The active camera's clips in the current document (kept until the document changes).
    const std::vector<scene::SceneCameraAnimationClip>& clips() const;
    std::optional<scene::SceneCameraAnimationClip> clip(const std::string& id) const;
    std::optional<scene::SceneCameraAnimationClip> selectedClip() const;
    double canvasDuration() const;
    double frameRate() const;
    // The coordinator's time while playing, else the playhead.
    double authoritativeTime() const;
    bool canPlay() const override;
    bool canNavigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) const override;
    // Clamped to [0, duration] and rounded to the frame grid, halves away from zero.
    double snappedTime(double time) const;
    double clampedTime(double time) const;
    // The duration a timeline-duration edit may set for `proposed`.
    double allowedTimelineDuration(double proposed) const;

    // Playback and navigation.
    void play() override;
    void pause() override;
    void scenePlaybackDidAdvance(const WorkspaceScenePlaybackClockUpdate& update);
    void navigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) override;
    void stepPlayhead(int frames);
    void presentCurrentContext();
    void setAutomaticallyUpdatesSelectedKeyframe(bool value);
    void documentDidChange();
    // `afterOutsideWrite`: see WorkspaceEditor::reloadAfterOutsideWrite.
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);
    void stopForDisappear();
    // Clears the skimmer and re-presents the context when one was shown.
    void clearSkimmer();

    // Camera routing: what a camera edit changes, and the commit hook (true: the timeline took
    // the edit into its clip endpoints).
    bool routeCameraCommit(const scene::SceneCameraSettings& settings,
                           const WorkspaceCameraEditTarget& target);
    void canvasInteractionWillBegin();
    // A focus edit keeps what the canvas shows: it pauses and re-derives the selection only.
    void focusEditWillBegin();
    // Writes a focus blur into the keyframes that make the playhead's camera (both ends of the
    // clip the playhead is inside, else the target's endpoints), each keeping its own framing;
    // false for targets that are not clip endpoints.
    bool routeCameraFocusCommit(const scene::SceneCameraSettings::FocusBlur& focusBlur,
                                const WorkspaceCameraEditTarget& target);

    // Selection and keyframe resolution.
    std::optional<WorkspaceTimelineKeyframeSelection> resolvedKeyframeSelection(double time) const;
    std::optional<scene::SceneCameraSettings> selectedKeyframeSettings() const;
    void scrub(double time);
    void selectClip(const std::string& clipID);
    void selectEndpoint(scene::SceneCameraAnimationEndpoint endpoint, const std::string& clipID);
    bool isSelectedEndpoint(scene::SceneCameraAnimationEndpoint endpoint,
                            const std::string& clipID) const;
    // Clears the selection, the explicit pick and the focused clip and presents the playhead.
    void clearSelection();

    // Interaction rules.
    bool hasUnsupportedAnimationData() const;
    bool hasPendingTimelineMutation() const;
    // A labels-position save runs outside the queue yet counts as a pending timeline mutation;
    // its failure is shown as the timeline's own.
    // A flush waits for that save too, and resumes once it ends.
    void setLabelsPositionSaving(bool saving);
    // A labels-position edit is open (previewed, not yet committed): a live interaction.
    void setLabelsPositionEditOpen(bool open);
    // Commits a labels-position edit still being previewed; called first by every flush so the
    // preview is saved rather than lost.
    void setLabelsPositionCommitter(std::function<void()> commit) {
        labelsPositionCommitter_ = std::move(commit);
    }
    // Ends a labels-position edit still being previewed with nothing saved, its preview taken
    // back; called by cancelLiveInteraction.
    void setLabelsPositionCanceller(std::function<void()> cancel) {
        labelsPositionCanceller_ = std::move(cancel);
    }
    void showFailure(const std::optional<scene::ProjectOperationFailure>& failure) {
        if (failure_ == failure)
            return;
        failure_ = failure;
        Q_EMIT changed();
        Q_EMIT failureChanged();
    }
    WorkspaceCameraEditAvailability cameraEditAvailability() const;
    std::optional<WorkspaceCameraEditTarget> cameraEditTarget() const;
    std::pair<double, double> allowedTimingDurationRange(
        const scene::SceneCameraAnimationClip& clip) const;
    double allowedMoveStart(const scene::SceneCameraAnimationClip& clip, double proposed) const;
    std::pair<double, double> allowedResizeRange(const scene::SceneCameraAnimationClip& clip,
                                                 double proposedStart, double proposedEnd) const;
    bool hasActiveClipDrag(const std::string& clipID, WorkspaceTimelineClipDragKind kind) const;
    // The person pressed `clipID` on the track: a drag of it that follows changes it from the
    // clip and revision as they are now, whatever is adopted before the drag's first step. The
    // release, another press and a history step forget it.
    void pressClip(const std::string& clipID);
    void releaseClipPress() { pressOrigin_.reset(); }
    void previewMoveClip(const std::string& clipID, double proposedStart);
    void previewResizeClip(const std::string& clipID, scene::SceneCameraAnimationEndpoint endpoint,
                           double proposedStart, double proposedEnd);
    void cancelActiveClipDrag();
    void presentSkimmer(double time);
    void addAnimation(double time);
    void enqueueAnimationCreation(double startTime, std::optional<double> endTime,
                                  std::int64_t expectedRevision);

    // Queued edits.
    void enqueue(WorkspaceTimelinePendingMutation mutation);
    // `baselines`: the endpoints' stored cameras at `expectedRevision`, one per update, or none.
    // A save of them that a write from outside overtook is saved again on the new revision when
    // that write left every one of those endpoints as it was, and refused otherwise; either way
    // the camera model hears the outcome as its own.
    void enqueueEndpoints(std::vector<scene::SceneCameraAnimationEndpointUpdate> updates,
                          std::int64_t expectedRevision,
                          std::vector<scene::SceneCameraSettings> baselines = {});
    void moveClip(const std::string& clipID, double startTime);
    void resizeClip(const std::string& clipID, double startTime, double endTime);
    // With a timing edit open on the selected clip, its commit: saved from the clip as the
    // person saw it when the edit began, so another writer's change of what it writes meanwhile
    // is kept and told, and of another field stands beside it.
    void updateSelectedAnimationTiming(
        std::optional<scene::SceneCameraAnimationEasingPreset> easing,
        std::optional<double> durationSeconds, std::optional<bool> jumpCut);
    // The open timing edit's commit of a duration onto the clip it began on, `clipID`, whichever
    // clip is selected now; that clip gone, nothing is saved and the failure is shown.
    void commitAnimationTimingEdit(const std::string& clipID, double durationSeconds);
    // A timing change made on the clip `clipID` as it is shown now (the easing picked, the jump
    // cut switched), outside the open timing edit, which it leaves open: queued behind a change
    // still being saved and saved field by field from that clip; that clip gone, nothing is saved
    // and the failure is shown.
    void updateAnimationTiming(const std::string& clipID,
                               std::optional<scene::SceneCameraAnimationEasingPreset> easing,
                               std::optional<double> durationSeconds, std::optional<bool> jumpCut);
    // A timing edit of the selected clip (the camera inspector's duration typed or dragged), open
    // from its first change to its commit or end: a live interaction.
    void beginSelectedAnimationTimingEdit();
    void endSelectedAnimationTimingEdit();
    bool isAnimationTimingEditOpen() const { return timingEdit_.has_value(); }
    void renameClip(const std::string& clipID, const std::string& name);
    void removeClip(const std::string& clipID);
    void updateDuration(double duration);
    // Whether a preset taking `insertionDuration` seconds fits at the snapped playhead.
    WorkspaceMotionPresetInsertionAvailability motionPresetInsertionAvailability(
        double insertionDuration) const;
    // Queues the insertion of a preset at the playhead; nothing while edits are queued or the
    // animation data is unsupported.
    void insertMotionPreset(const std::string& presetID);
    // The preset use cases the browser lists and previews through (not owned; may be absent).
    void setMotionPresetUseCases(CameraMotionPresetUseCases* useCases) {
        presetUseCases_ = useCases;
    }
    CameraMotionPresetUseCases* motionPresetUseCases() const { return presetUseCases_; }

    // WorkspacePlaybackControlling / WorkspaceTimelineNavigating.
    std::string documentProjectID() const override;
    std::int64_t documentRevision() const override;
    double documentDuration() const override { return canvasDuration(); }

    // WorkspacePlaybackCommanding.
    void togglePlaybackFromCommand() override;
    void navigateTimelineFromCommand(WorkspaceTimelineNavigationAction action) override;
    void observe(const QObject* context, std::function<void()> onChange) override;
    // Installed by the session: how a menu command reaches the playback and navigation use
    // cases (request records, receipts).
    void setCommandRoutes(std::function<void()> togglePlayback,
                          std::function<void(WorkspaceTimelineNavigationAction)> navigate);

    // WorkspaceEditor.
    workspace::WorkspaceEditorKind editorKind() const override {
        return workspace::WorkspaceEditorKind::timeline;
    }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    void reloadAfterOutsideWrite() override;
    bool hasUnsavedEdits() const override { return hasPendingTimelineMutation(); }
    // A clip move or trim is being dragged (from the first move past the threshold to the
    // release, which queues its save), or a labels position is typed or scrubbed (from its first
    // preview to its commit), or a clip's timing edit is open: no history step is taken or
    // offered under it.
    bool hasLiveInteraction() const override;
    void adoptOutsideWrite() override;
    void flushPendingChanges(std::function<void()> done) override;
    void cancelLiveInteraction() override;
    void close(std::function<void()> done) override;
    bool blocksProjectRemoval() const override { return hasPendingTimelineMutation(); }

Q_SIGNALS:
    // Any observable value changed.
    void changed();
    void failureChanged();

private:
    // Used by every source file of the model, so defined here.
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        notifyChanged();
    }
    // Emits `changed` for a change other than the current time's.
    void notifyChanged() {
        ++presentationVersion_;
        Q_EMIT changed();
    }
    void setCurrentTime(double time);
    void rederiveSelection();
    scene::SceneCameraEvaluation evaluation(const scene::SceneCameraSettings& settings) const;
    void synchronizeAudioPlayback(bool forceSeek);
    std::vector<scene::SceneCameraAnimationClip> orderedClips() const;
    bool navigationBlocked() const;
    void jumpToBoundary(double time);
    void jumpToEndpoint(double time);
    // Records where a drag of `clipID` began: the revision and the clip as stored at its press
    // (else now), the presentation.
    void captureClipDragOrigin(const std::string& clipID);
    // What a move or resize of `clipID` changes from: the clip as stored when its drag began,
    // else `current`.
    std::optional<scene::SceneCameraAnimationClip> dragBase(
        const std::string& clipID, const scene::SceneCameraAnimationClip& current) const;
    std::int64_t dragRevision() const;
    void startMutationLoopIfNeeded();
    void runNextMutation();
    void finishMutationLoop();
    // `cameraEdit`: the failed entry was a camera edit of clip endpoints, whose failure is the
    // camera's to show. `dropsQueued`: every entry queued behind it is dropped.
    void failMutation(std::exception_ptr failure, bool cameraEdit, bool dropsQueued = true);
    // A save's outcome: the failure shown cleared and the camera told it saved, unless a refusal
    // was told earlier in this run; a camera field the other writer changed too is told.
    void presentSaved(bool fromCameraInspector, const std::vector<std::string>& conflicts);
    // After the person's timing change `saved` was saved as `result`: the timing changes of the
    // same fields of that clip queued behind it (the easing and the jump cut count as one) are
    // made on the clip as it left it.
    void rebaseQueuedTimings(const PendingMutation::Timing& saved,
                             const scene::CameraAnimationMutationResult& result);
    // A change was refused in this run of the loop and the changes behind it went on.
    bool refusalKeptInRun_ = false;
    void awaitOutsideWrite(PendingMutation::Endpoints endpoints, std::exception_ptr overtaken);
    // Main thread, in the turn: `entry` made on an older revision, as it is saved now — at the
    // current revision when the fields it writes are as the person saw them; otherwise throws
    // the failure that tells the person the other writer changed them.
    WorkspaceTimelinePendingMutation landedOnCurrent(WorkspaceTimelinePendingMutation entry) const;
    // Read in the turn: the commit of `entry` a worker runs, which lands the edit again on the
    // timeline as the project on disk holds it when another process wrote it since (`landed`
    // hears what it met, `conflicts` the camera fields both changed).
    std::function<scene::CameraAnimationMutationResult()> landingCommit(
        WorkspaceTimelinePendingMutation entry, std::string requestID, std::stop_token stop,
        std::shared_ptr<std::optional<workspace::WorkspaceSaveLanding>> landed,
        std::shared_ptr<std::vector<std::string>> conflicts);
    // A clip edit the project on disk moved past waits for the write's adoption, then is tried
    // once more at the front of the queue.
    void retryAfterOutsideWrite(WorkspaceTimelinePendingMutation entry,
                                std::exception_ptr overtaken);
    void saveOvertakenEndpoints(PendingMutation::Endpoints endpoints, std::exception_ptr overtaken);
    void apply(const scene::CameraAnimationMutationResult& result);
    void notifyFlushWaiters();
    // Moves waiting flushes on: they end once no save runs and nothing is queued.
    void continueFlush();

    workspace::WorkspaceDocumentStore& documentStore_;
    workspace::WorkspaceMutationIntentQueue& mutationQueue_;
    WorkspaceTimelineMutationCommitting& committer_;
    std::unique_ptr<WorkspaceScenePlaybackCoordinator> coordinator_;
    TimelineCameraPresenting* camera_ = nullptr;
    PlaybackAudioOutput* audio_ = nullptr;
    CameraMotionPresetUseCases* presetUseCases_ = nullptr;
    std::function<void()> togglePlaybackRoute_;
    std::function<void(WorkspaceTimelineNavigationAction)> navigateRoute_;

    std::deque<WorkspaceTimelinePendingMutation> pending_;
    // The timing change taken from the queue and not yet saved or refused.
    std::optional<PendingMutation::Timing> timingInFlight_;
    // The revision an overtaken camera edit waits to see in the store before it is saved again.
    std::optional<std::int64_t> awaitedOutsideRevision_;
    bool loopRunning_ = false;
    std::stop_source loopStop_;
    std::vector<std::function<void()>> flushWaiters_;
    bool closed_ = false;
    std::optional<double> skimmerTime_;
    std::optional<WorkspaceTimelineClipDragPreview> dragPreview_;
    std::optional<WorkspaceTimelineClipDragOrigin> dragOrigin_;
    // The clip and revision at the press a drag may follow (see pressClip).
    std::optional<WorkspaceTimelineClipDragOrigin> pressOrigin_;
    std::int64_t projectionVersion_ = 0;
    std::int64_t presentationVersion_ = 0;
    WorkspaceTimelinePresentationContext context_ = WorkspaceTimelinePresentationContext::playhead;
    double currentTime_ = 0;
    bool isPlaying_ = false;
    bool isSaving_ = false;
    bool labelsPositionSaving_ = false;
    bool labelsPositionEditOpen_ = false;
    std::function<void()> labelsPositionCommitter_;
    std::function<void()> labelsPositionCanceller_;
    // The open timing edit: the clip as the person saw it when it began, and the revision.
    struct AnimationTimingEdit {
        scene::SceneCameraAnimationClip base;
        std::int64_t revision = 0;
    };
    std::optional<AnimationTimingEdit> timingEdit_;
    // Queues a timing change of `clip` carrying what differs from it, made from `seen`'s base
    // when that edit began on the same clip.
    void enqueueTiming(const scene::SceneCameraAnimationClip& clip,
                       const std::optional<AnimationTimingEdit>& seen,
                       std::optional<scene::SceneCameraAnimationEasingPreset> easing,
                       std::optional<double> durationSeconds, std::optional<bool> jumpCut);
    // Ends the open timing edit, returning it.
    std::optional<AnimationTimingEdit> takeTimingEdit();
    // Tells that the clip a timing change was made on is gone.
    void showTimingClipGone();
    std::optional<WorkspaceTimelineSelection> selection_;
    std::optional<WorkspaceTimelineSelection> explicitSelection_;
    std::optional<std::string> focusedClipID_;
    std::optional<scene::ProjectOperationFailure> failure_;
    mutable std::vector<scene::SceneCameraAnimationClip> clipsCache_;
    mutable bool clipsStale_ = true;
    double zoom_ = 1.0;
    bool autoUpdateKeyframe_ = true;
    // Last: waits for commits still running on worker threads, which use the committer.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::timeline
