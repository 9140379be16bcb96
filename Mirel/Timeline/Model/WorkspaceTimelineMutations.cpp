// The timeline's edit queue: user operations turn into queued entries, and one drain loop commits
// them in order, each inside the workspace's commit turn, then applies the result.
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationClipNameContract.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineMutationCommitting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::timeline {

namespace {
using Clip = scene::SceneCameraAnimationClip;
using MutationKind = scene::CameraAnimationMutationKind;

// How long an overtaken camera edit waits for the store to hold the write that overtook it.
constexpr int kTimelineOutsideWriteWaitMilliseconds = 5000;

// A commit refused because the project moved on between two turns: only a write from outside the
// workspace, the agent's, moves it there.
bool isOvertakenByOutsideWrite(const std::exception_ptr& failure) {
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    return own && own->code == scene::ProjectOperationFailure::Code::revisionConflict;
}

// The clip a timing change was made on is gone, removed by the person or by another writer.
scene::ProjectOperationFailure timingClipGoneFailure() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::animationClipNotFound,
        std::string(scene::kAnimationClipMissingMessage), false, true, std::nullopt,
        std::string(scene::kReloadTimelineAction));
}

// A refusal of one change for what it found, not of the save itself: its clip gone.
bool isRefusedOnItsOwn(const std::exception_ptr& failure) {
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    return own && own->code == scene::ProjectOperationFailure::Code::animationClipNotFound;
}

// The easing and the jump cut write one thing, the clip's motion curve: a jump cut sets the
// easing to a jump, an easing other than a jump ends the jump cut. A change of either is a change
// of both, for what another writer changed and for what the person's own save left.
bool writesTimingMotion(const PendingMutation::Timing& timing) {
    return timing.easing.has_value() || timing.jumpCut.has_value();
}

// The clip's whole motion curve: its named easing (-1 for a custom curve), its jump cut and every
// authored timing, so a change from one custom curve to another is a change too. Plain numbers:
// an optional of the easing here trips the optimiser's uninitialised-value warning.
struct TimingMotion {
    int easing = -2;
    bool jumpCut = false;
    std::vector<scene::SceneMotionTiming> timings;
    friend bool operator==(const TimingMotion&, const TimingMotion&) = default;
};

TimingMotion timingMotionOf(const Clip& clip) {
    const std::optional<scene::SceneCameraAnimationEasingPreset> easing =
        clip.resolvedEasingPreset();
    return {easing ? static_cast<int>(*easing) : -1, clip.isJumpCut(), clip.authoredTimings()};
}

// `clip` as the timing change leaves it once saved, as the timing use case changes it.
Clip clipAfterTiming(Clip clip, const PendingMutation::Timing& timing) {
    if (timing.easing)
        clip.applyEasingPreset(*timing.easing);
    if (timing.durationSeconds)
        clip.endTime = clip.startTime + *timing.durationSeconds;
    if (timing.jumpCut)
        clip.setJumpCutEnabled(*timing.jumpCut);
    return clip;
}

scene::ProjectOperationFailure internalFailure() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                          "Mirel could not save the timeline change.", true, true,
                                          std::nullopt, "Try the animation change again.");
}
// `entry`, made on the timeline the person saw, as it writes onto a timeline whose clips are
// `clips` and whose duration is `duration`: none where another writer changed what it writes.
std::optional<WorkspaceTimelinePendingMutation> timelineEntryLandedOn(
    WorkspaceTimelinePendingMutation entry, const std::vector<Clip>& clips, double duration) {
    // The fields each edit writes, as the person saw them and as they are now.
    const auto unchanged = [&clips](const std::optional<Clip>& base, const std::string& clipID,
                                    const auto& fields) {
        const auto current = std::find_if(clips.begin(), clips.end(), [&](const Clip& candidate) {
            return candidate.id == clipID;
        });
        return base && current != clips.end() && fields(*base) == fields(*current);
    };
    const auto span = [](const Clip& c) { return std::pair(c.startTime, c.endTime); };
    bool lands = true;
    std::visit(
        [&](const auto& edit) {
            using Edit = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<Edit, PendingMutation::Move> ||
                          std::is_same_v<Edit, PendingMutation::Resize>) {
                lands = unchanged(edit.base, edit.clipID, span);
            } else if constexpr (std::is_same_v<Edit, PendingMutation::Timing>) {
                const bool motion = writesTimingMotion(edit);
                lands = unchanged(edit.base, edit.clipID, [&](const Clip& c) {
                    const double length = edit.durationSeconds ? c.endTime - c.startTime : 0.0;
                    return std::pair(length, motion ? timingMotionOf(c) : TimingMotion{});
                });
            } else if constexpr (std::is_same_v<Edit, PendingMutation::Rename>) {
                lands = unchanged(edit.base, edit.clipID, [](const Clip& c) { return c.name; });
            } else if constexpr (std::is_same_v<Edit, PendingMutation::Remove>) {
                // Removing a clip the other writer changed would erase its change.
                lands = unchanged(edit.base, edit.clipID, [](const Clip& c) { return c; });
            } else if constexpr (std::is_same_v<Edit, PendingMutation::Duration>) {
                lands = edit.baseDuration && *edit.baseDuration == duration;
            }
            // A new clip (made or from a preset) is placed and filled from the document as the
            // commit finds it, which refuses a range another writer's clip took meanwhile.
        },
        entry);
    if (!lands)
        return std::nullopt;
    return entry;
}

// The camera endpoints the person edited, each landed on the endpoint as `clips` hold it: only
// what the person changed from the camera they edited is written, and the fields another writer
// changed too are added to `conflicts`. None when an edited clip is gone or moved to another
// camera.
std::optional<PendingMutation::Endpoints> timelineEndpointsLandedOn(
    const PendingMutation::Endpoints& endpoints, const std::vector<Clip>& clips,
    std::vector<std::string>& conflicts) {
    PendingMutation::Endpoints again = endpoints;
    conflicts.clear();
    for (std::size_t index = 0; index < again.updates.size(); ++index) {
        scene::SceneCameraAnimationEndpointUpdate& update = again.updates[index];
        const auto stored = std::find_if(clips.begin(), clips.end(), [&](const Clip& candidate) {
            return candidate.id == update.clipID;
        });
        if (stored == clips.end() || stored->targetCameraID != update.targetCameraID ||
            index >= endpoints.baselines.size())
            return std::nullopt;
        const scene::SceneCameraSettings& now =
            update.endpoint == scene::SceneCameraAnimationEndpoint::start ? stored->startState
                                                                          : stored->endState;
        auto landed =
            workspace::WorkspaceSectionEdit<scene::SceneCameraSettings>{endpoints.baselines[index],
                                                                        update.settings}
                .landedOn(now);
        update.settings = std::move(landed.edit.edited);
        conflicts.insert(conflicts.end(), landed.conflicts.begin(), landed.conflicts.end());
    }
    return again;
}
}  // namespace

std::int64_t WorkspaceTimelineModel::dragRevision() const {
    return dragOrigin_ ? dragOrigin_->expectedRevision : document().revision;
}

std::optional<Clip> WorkspaceTimelineModel::dragBase(const std::string& clipID,
                                                     const Clip& current) const {
    if (dragOrigin_ && dragOrigin_->clip && dragOrigin_->clip->id == clipID)
        return dragOrigin_->clip;
    return current;
}

void WorkspaceTimelineModel::enqueue(WorkspaceTimelinePendingMutation mutation) {
    pending_.push_back(std::move(mutation));
    notifyChanged();
    startMutationLoopIfNeeded();
}

void WorkspaceTimelineModel::enqueueEndpoints(
    std::vector<scene::SceneCameraAnimationEndpointUpdate> updates, std::int64_t revision,
    std::vector<scene::SceneCameraSettings> baselines) {
    if (!pending_.empty()) {
        if (auto* last = std::get_if<PendingMutation::Endpoints>(&pending_.back());
            last != nullptr && last->expectedRevision == revision &&
            last->updates.size() == updates.size()) {
            bool sameTargets = true;
            for (std::size_t i = 0; i < updates.size() && sameTargets; ++i)
                sameTargets = last->updates[i].clipID == updates[i].clipID &&
                              last->updates[i].targetCameraID == updates[i].targetCameraID &&
                              last->updates[i].endpoint == updates[i].endpoint;
            if (sameTargets) {
                last->updates = std::move(updates);
                notifyChanged();
                startMutationLoopIfNeeded();
                return;
            }
        }
    }
    if (baselines.size() != updates.size())
        baselines.clear();
    enqueue(PendingMutation::Endpoints{std::move(updates), revision, std::move(baselines), false});
}

void WorkspaceTimelineModel::moveClip(const std::string& clipID, double startTime) {
    pause();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> moved = clip(clipID);
    if (!moved)
        return;
    enqueue(PendingMutation::Move{moved->id, moved->targetCameraID,
                                  allowedMoveStart(*moved, startTime), dragRevision(),
                                  dragBase(clipID, *moved)});
}

void WorkspaceTimelineModel::resizeClip(const std::string& clipID, double startTime,
                                        double endTime) {
    pause();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> resized = clip(clipID);
    if (!resized)
        return;
    auto [start, end] = allowedResizeRange(*resized, startTime, endTime);
    enqueue(PendingMutation::Resize{resized->id, resized->targetCameraID, start, end,
                                    dragRevision(), dragBase(clipID, *resized)});
}

void WorkspaceTimelineModel::updateSelectedAnimationTiming(
    std::optional<scene::SceneCameraAnimationEasingPreset> easing,
    std::optional<double> durationSeconds, std::optional<bool> jumpCut) {
    pause();
    // The open timing edit ends here, as this change's commit.
    const std::optional<AnimationTimingEdit> seen = takeTimingEdit();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    if (const std::optional<Clip> selected = selectedClip())
        enqueueTiming(*selected, seen, easing, durationSeconds, jumpCut);
}

void WorkspaceTimelineModel::commitAnimationTimingEdit(const std::string& clipID,
                                                       double durationSeconds) {
    pause();
    const std::optional<AnimationTimingEdit> seen = takeTimingEdit();
    // A commit names its clip and lands field by field from its base, so it is queued behind a
    // change still being saved instead of being dropped.
    if (hasUnsupportedAnimationData())
        return;
    const std::optional<Clip> edited = clip(clipID);
    if (!edited) {
        showTimingClipGone();
        return;
    }
    enqueueTiming(*edited, seen, std::nullopt, durationSeconds, std::nullopt);
}

void WorkspaceTimelineModel::updateAnimationTiming(
    const std::string& clipID, std::optional<scene::SceneCameraAnimationEasingPreset> easing,
    std::optional<double> durationSeconds, std::optional<bool> jumpCut) {
    pause();
    // Made outside the open timing edit: that edit stays open for its own commit.
    if (hasUnsupportedAnimationData())
        return;
    const std::optional<Clip> changed = clip(clipID);
    if (!changed) {
        showTimingClipGone();
        return;
    }
    enqueueTiming(*changed, std::nullopt, easing, durationSeconds, jumpCut);
}

std::optional<WorkspaceTimelineModel::AnimationTimingEdit>
WorkspaceTimelineModel::takeTimingEdit() {
    std::optional<AnimationTimingEdit> seen = std::exchange(timingEdit_, std::nullopt);
    if (seen)
        noteLiveInteractionMayHaveChanged();
    return seen;
}

void WorkspaceTimelineModel::showTimingClipGone() {
    showFailure(timingClipGoneFailure());
}

void WorkspaceTimelineModel::enqueueTiming(
    const Clip& selected, const std::optional<AnimationTimingEdit>& seen,
    std::optional<scene::SceneCameraAnimationEasingPreset> easing,
    std::optional<double> durationSeconds, std::optional<bool> jumpCut) {
    if (!easing && !durationSeconds && !jumpCut)
        return;
    // Made from the clip as the person saw it when the edit began, else as it is now: a write
    // adopted meanwhile that changed what it writes is kept and told as the commit lands.
    const bool fromSeen = seen && seen->base.id == selected.id;
    const Clip& base = fromSeen ? seen->base : selected;
    // What counts as changed is judged on the clip as the person's own timing changes of it,
    // queued or saving, will leave it: a jump cut turned on and off again before the first
    // save lands sends both.
    Clip expected = base;
    if (timingInFlight_ && timingInFlight_->clipID == selected.id)
        expected = clipAfterTiming(std::move(expected), *timingInFlight_);
    for (const WorkspaceTimelinePendingMutation& queued : pending_)
        if (const auto* timing = std::get_if<PendingMutation::Timing>(&queued);
            timing != nullptr && timing->clipID == selected.id)
            expected = clipAfterTiming(std::move(expected), *timing);
    PendingMutation::Timing entry{selected.id,  selected.targetCameraID,
                                  std::nullopt, std::nullopt,
                                  std::nullopt, fromSeen ? seen->revision : document().revision,
                                  base};
    if (durationSeconds) {
        double clamped = std::min(10.0, std::max(0.1, *durationSeconds));
        if (std::fabs(clamped - (expected.endTime - expected.startTime)) > kTimelineTolerance)
            entry.durationSeconds = clamped;
    }
    if (easing) {
        std::optional<scene::SceneCameraAnimationEasingPreset> resolved =
            expected.resolvedEasingPreset();
        if (!resolved || *resolved != *easing)
            entry.easing = easing;
    }
    if (jumpCut && *jumpCut != expected.isJumpCut())
        entry.jumpCut = jumpCut;
    if (!entry.easing && !entry.durationSeconds && !entry.jumpCut)
        return;
    enqueue(std::move(entry));
}

void WorkspaceTimelineModel::beginSelectedAnimationTimingEdit() {
    if (timingEdit_)
        return;
    const std::optional<Clip> selected = selectedClip();
    if (!selected)
        return;
    timingEdit_ = AnimationTimingEdit{*selected, document().revision};
    noteLiveInteractionMayHaveChanged();
}

void WorkspaceTimelineModel::endSelectedAnimationTimingEdit() {
    if (!std::exchange(timingEdit_, std::nullopt))
        return;
    noteLiveInteractionMayHaveChanged();
}

void WorkspaceTimelineModel::renameClip(const std::string& clipID, const std::string& name) {
    pause();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> renamed = clip(clipID);
    if (!renamed)
        return;
    std::string normalized;
    try {
        normalized = scene::CameraAnimationClipNameContract::normalizedUserName(name);
    } catch (const scene::ProjectOperationFailure&) {
        return;
    }
    if (normalized == renamed->name)
        return;
    enqueue(PendingMutation::Rename{renamed->id, renamed->targetCameraID, normalized,
                                    document().revision, renamed});
}

void WorkspaceTimelineModel::removeClip(const std::string& clipID) {
    pause();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    std::optional<Clip> removed = clip(clipID);
    if (!removed)
        return;
    enqueue(PendingMutation::Remove{removed->id, removed->targetCameraID, document().revision,
                                    removed});
}

void WorkspaceTimelineModel::updateDuration(double duration) {
    pause();
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    if (!std::isfinite(duration))
        return;
    double allowed = allowedTimelineDuration(duration);
    if (allowed == canvasDuration())
        return;
    enqueue(PendingMutation::Duration{allowed, document().revision, canvasDuration()});
}

void WorkspaceTimelineModel::insertMotionPreset(const std::string& presetID) {
    if (hasUnsupportedAnimationData() || hasPendingTimelineMutation())
        return;
    pause();
    assign(skimmerTime_, std::optional<double>());
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    enqueue(PendingMutation::Preset{presetID, currentTime_, document().revision});
}

void WorkspaceTimelineModel::startMutationLoopIfNeeded() {
    if (loopRunning_ || closed_)
        return;
    loopRunning_ = true;
    loopStop_ = std::stop_source();
    QPointer<WorkspaceTimelineModel> guard(this);
    // The loop starts at a later turn of the event loop, like a task, so the caller's edit is
    // fully queued (and may be coalesced) first.
    support::postToMainThread(this, [guard] {
        if (!guard)
            return;
        guard->assign(guard->isSaving_, true);
        guard->runNextMutation();
    });
}

void WorkspaceTimelineModel::runNextMutation() {
    timingInFlight_.reset();
    if (pending_.empty() || loopStop_.stop_requested()) {
        finishMutationLoop();
        return;
    }
    WorkspaceTimelinePendingMutation entry = std::move(pending_.front());
    pending_.pop_front();
    const auto* timingEntry = std::get_if<PendingMutation::Timing>(&entry);
    timingInFlight_ = timingEntry ? std::optional(*timingEntry) : std::nullopt;
    notifyChanged();

    std::string requestID = "timeline_" + support::makeLowercaseUUIDString();
    const auto* endpoints = std::get_if<PendingMutation::Endpoints>(&entry);
    std::optional<PendingMutation::Endpoints> cameraEdit =
        endpoints ? std::optional(*endpoints) : std::nullopt;
    // Endpoint saves and clip timing changes come from the camera inspector: their outcome is
    // shown there, under the camera's title.
    const bool fromCameraInspector =
        endpoints != nullptr || std::holds_alternative<PendingMutation::Timing>(entry);
    auto landed = std::make_shared<std::optional<workspace::WorkspaceSaveLanding>>();
    auto conflicts = std::make_shared<std::vector<std::string>>();
    // Set when the entry did not land on the document as the store holds it: refused for what
    // it found there, not as a failed save.
    auto unlanded = std::make_shared<bool>(false);
    workspace::prepareInTurn(
        mutationQueue_, this, loopStop_.get_token(),
        [this, entry, requestID, landed, conflicts, unlanded](std::stop_token stop) {
            WorkspaceTimelinePendingMutation current;
            try {
                current = landedOnCurrent(entry);
            } catch (...) {
                *unlanded = true;
                throw;
            }
            return work_.wrap(
                landingCommit(std::move(current), requestID, std::move(stop), landed, conflicts));
        },
        [this, fromCameraInspector, landed, conflicts,
         entry](const scene::CameraAnimationMutationResult& result) {
            // The write from outside the edit was built on is in the store: the editors show it,
            // and a conflict names its writer.
            if (*landed)
                mutationQueue_.noteOutsideWriteLanded((*landed)->previousRevision,
                                                      (*landed)->metRevision, (*landed)->writer);
            apply(result);
            if (const auto* timing = std::get_if<PendingMutation::Timing>(&entry))
                rebaseQueuedTimings(*timing, result);
            presentSaved(fromCameraInspector, *conflicts);
            runNextMutation();
        },
        [this, cameraEdit = std::move(cameraEdit), fromCameraInspector, entry,
         unlanded](std::exception_ptr failure) {
            if (cameraEdit && !cameraEdit->isRetry && !cameraEdit->baselines.empty() &&
                isOvertakenByOutsideWrite(failure)) {
                // The loop goes on once the edit is saved again or refused.
                awaitOutsideWrite(*cameraEdit, failure);
                return;
            }
            // Each write that overtakes the edit is waited for in turn: the edit is refused only
            // where the other writer changed what it writes.
            if (!cameraEdit && workspace::isOvertakenByOutsideWrite(failure)) {
                retryAfterOutsideWrite(entry, failure);
                return;
            }
            // A change refused on its own (its clip gone, or the other writer changed what it
            // writes) is told; the changes queued behind it land from their own bases.
            failMutation(failure, fromCameraInspector, !*unlanded && !isRefusedOnItsOwn(failure));
            runNextMutation();
        });
}

std::function<scene::CameraAnimationMutationResult()> WorkspaceTimelineModel::landingCommit(
    WorkspaceTimelinePendingMutation entry, std::string requestID, std::stop_token stop,
    std::shared_ptr<std::optional<workspace::WorkspaceSaveLanding>> landed,
    std::shared_ptr<std::vector<std::string>> conflicts) {
    WorkspaceTimelineMutationCommitting* committer = &committer_;
    const std::string projectID = document().projectID;
    auto result = std::make_shared<std::optional<scene::CameraAnimationMutationResult>>();
    std::function<void()> commit = [committer, entry, projectID, requestID, stop, result] {
        *result = committer->commit(entry, projectID, requestID, stop);
    };
    // The edits of what the person saw are landed again on the timeline as a write from outside
    // left it; a new clip (made or from a preset) is placed again on that timeline, as the commit
    // places it on whatever it finds, and a placement the write made impossible is refused and
    // told. An edit that does not land there waits for that write's adoption and is told.
    const bool placesNewClip = std::holds_alternative<PendingMutation::Create>(entry) ||
                               std::holds_alternative<PendingMutation::Preset>(entry);
    workspace::WorkspaceRebuildWork rebuild =
        [committer, entry, placesNewClip, projectID, requestID, stop,
         conflicts](const scene::SceneDocument& document) -> std::function<void()> {
        std::vector<Clip> clips;
        try {
            clips = scene::SceneCameraAnimationProjection::clips(
                document, scene::SceneCameraProjection::settings(document).id);
        } catch (...) {
            return {};
        }
        std::optional<WorkspaceTimelinePendingMutation> again;
        if (placesNewClip) {
            again = entry;
        } else if (const auto* endpoints = std::get_if<PendingMutation::Endpoints>(&entry)) {
            if (endpoints->baselines.empty())
                return {};
            if (std::optional<PendingMutation::Endpoints> landedEndpoints =
                    timelineEndpointsLandedOn(*endpoints, clips, *conflicts))
                again = std::move(*landedEndpoints);
        } else {
            again = timelineEntryLandedOn(entry, clips, document.canvas.duration);
        }
        if (!again)
            return {};
        setExpectedRevision(*again, document.revision);
        return [committer, again = std::move(*again), projectID, requestID, stop] {
            (void)committer->commit(again, projectID, requestID, stop);
        };
    };
    std::function<void()> landing =
        workspace::landingSaveWork(std::move(commit), std::move(rebuild), std::move(landed),
                                   mutationQueue_.writerOfRevision());
    return [landing = std::move(landing), result] {
        landing();
        return std::move(**result);
    };
}

void WorkspaceTimelineModel::awaitOutsideWrite(PendingMutation::Endpoints endpoints,
                                               std::exception_ptr overtaken) {
    const std::optional<scene::ProjectOperationFailure> conflict =
        support::failureOfKind<scene::ProjectOperationFailure>(overtaken);
    const std::int64_t revision = conflict && conflict->currentRevision
                                      ? *conflict->currentRevision
                                      : endpoints.expectedRevision + 1;
    if (documentStore_.revision() >= revision) {
        saveOvertakenEndpoints(std::move(endpoints), std::move(overtaken));
        return;
    }
    // The write it met is read and adopted at once.
    mutationQueue_.requestOutsideWriteAdoption();
    // The outside write reaches the store through the external synchronisation; until then the
    // edit stays on screen and the camera fields stay disabled. A write that never arrives lets
    // the edit go to the commit, which refuses it.
    auto waiting =
        std::make_shared<std::optional<PendingMutation::Endpoints>>(std::move(endpoints));
    auto connection = std::make_shared<QMetaObject::Connection>();
    assign(awaitedOutsideRevision_, std::optional<std::int64_t>(revision));
    const auto settle = [this, waiting, connection, overtaken] {
        QObject::disconnect(*connection);
        if (std::optional<PendingMutation::Endpoints> taken =
                std::exchange(*waiting, std::nullopt)) {
            assign(awaitedOutsideRevision_, std::optional<std::int64_t>());
            saveOvertakenEndpoints(std::move(*taken), overtaken);
        }
    };
    *connection = connect(&documentStore_, &workspace::WorkspaceDocumentStore::documentChanged,
                          this, [this, revision, settle] {
                              if (documentStore_.revision() >= revision)
                                  settle();
                          });
    QTimer::singleShot(kTimelineOutsideWriteWaitMilliseconds, this, settle);
}

WorkspaceTimelinePendingMutation WorkspaceTimelineModel::landedOnCurrent(
    WorkspaceTimelinePendingMutation entry) const {
    const std::int64_t revision = document().revision;
    if (expectedRevision(entry) == revision ||
        std::holds_alternative<PendingMutation::Endpoints>(entry))
        return entry;
    // A timing change of a clip that is gone, removed by the person's own change queued before
    // it or by another writer, says so: no other writer changed what it writes.
    if (const auto* timing = std::get_if<PendingMutation::Timing>(&entry);
        timing && !clip(timing->clipID))
        throw timingClipGoneFailure();
    std::optional<WorkspaceTimelinePendingMutation> landed =
        timelineEntryLandedOn(std::move(entry), clips(), canvasDuration());
    if (!landed)
        throw workspace::changedAlsoByFailure(outsideWriter());
    setExpectedRevision(*landed, revision);
    return std::move(*landed);
}

void WorkspaceTimelineModel::retryAfterOutsideWrite(WorkspaceTimelinePendingMutation entry,
                                                    std::exception_ptr overtaken) {
    const std::optional<scene::ProjectOperationFailure> conflict =
        support::failureOfKind<scene::ProjectOperationFailure>(overtaken);
    const std::int64_t revision = conflict && conflict->currentRevision
                                      ? *conflict->currentRevision
                                      : expectedRevision(entry) + 1;
    auto waiting =
        std::make_shared<std::optional<WorkspaceTimelinePendingMutation>>(std::move(entry));
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Tried again once the store holds the write (the external synchronisation adopts it), or
    // refused when it never arrives.
    const auto settle = [this, waiting, connection, overtaken, revision] {
        QObject::disconnect(*connection);
        std::optional<WorkspaceTimelinePendingMutation> taken =
            std::exchange(*waiting, std::nullopt);
        if (!taken)
            return;
        if (documentStore_.revision() < revision) {
            failMutation(overtaken, false);
            runNextMutation();
            return;
        }
        pending_.push_front(std::move(*taken));
        runNextMutation();
    };
    if (documentStore_.revision() >= revision) {
        settle();
        return;
    }
    mutationQueue_.requestOutsideWriteAdoption();
    *connection = connect(&documentStore_, &workspace::WorkspaceDocumentStore::documentChanged,
                          this, [this, revision, settle] {
                              if (documentStore_.revision() >= revision)
                                  settle();
                          });
    QTimer::singleShot(kTimelineOutsideWriteWaitMilliseconds, this, settle);
}

void WorkspaceTimelineModel::saveOvertakenEndpoints(PendingMutation::Endpoints endpoints,
                                                    std::exception_ptr overtaken) {
    const std::string requestID = "timeline_" + support::makeLowercaseUUIDString();
    auto conflicts = std::make_shared<std::vector<std::string>>();
    // Set when the adopted write left nothing to land the edit on: refused for good, not waited
    // on again.
    auto unlandable = std::make_shared<bool>(false);
    // Not stopped by a reload: the reload of the adopted write is what this save waits for.
    workspace::prepareInTurn(
        mutationQueue_, this, {},
        [this, endpoints, overtaken, requestID, conflicts, unlandable](std::stop_token stop) {
            // Decided in the turn, once the write that overtook the edit has been adopted: each
            // edited endpoint writes only what the person changed from the camera they edited
            // onto the endpoint as that write left it. An endpoint whose clip is gone or moved to
            // another camera refuses the edit.
            std::optional<PendingMutation::Endpoints> landed =
                timelineEndpointsLandedOn(endpoints, clips(), *conflicts);
            if (!landed) {
                *unlandable = true;
                std::rethrow_exception(overtaken);
            }
            PendingMutation::Endpoints again = std::move(*landed);
            again.expectedRevision = document().revision;
            again.isRetry = true;
            WorkspaceTimelineMutationCommitting* committer = &committer_;
            return work_.wrap(
                [committer, entry = WorkspaceTimelinePendingMutation(std::move(again)),
                 projectID = document().projectID, requestID,
                 stop] { return committer->commit(entry, projectID, requestID, stop); });
        },
        [this, conflicts](const scene::CameraAnimationMutationResult& result) {
            apply(result);
            presentSaved(true, *conflicts);
            runNextMutation();
        },
        [this, endpoints, unlandable](std::exception_ptr failure) {
            // Overtaken again by a newer write: saved onto that one once it is adopted, still
            // written from the endpoints the person edited.
            if (!*unlandable && isOvertakenByOutsideWrite(failure)) {
                awaitOutsideWrite(endpoints, failure);
                return;
            }
            failMutation(failure, true);
            runNextMutation();
        });
}

void WorkspaceTimelineModel::rebaseQueuedTimings(
    const PendingMutation::Timing& saved, const scene::CameraAnimationMutationResult& result) {
    if (!result.clip || result.clip->id != saved.clipID)
        return;
    // A timing change of the same field of the clip queued behind the person's own change was
    // made on the clip before that change was saved: it is made on the clip as that save left
    // it, so the person's own change is not taken for another writer's. Changes of other fields
    // keep their bases, against which another writer's change of their fields is found.
    for (WorkspaceTimelinePendingMutation& queued : pending_) {
        auto* timing = std::get_if<PendingMutation::Timing>(&queued);
        if (timing == nullptr || timing->clipID != saved.clipID)
            continue;
        const bool motion = writesTimingMotion(*timing);
        const bool savedMotion = writesTimingMotion(saved);
        const bool sameField =
            (motion && savedMotion) || (timing->durationSeconds && saved.durationSeconds);
        if (!sameField)
            continue;
        // Its other fields stay judged against the clip it was made on: where the saved clip
        // holds another value there (another writer's, met by that save), it is not moved on.
        const auto asMadeOn = [&](const auto& field) {
            return timing->base && field(*timing->base) == field(*result.clip);
        };
        const bool othersAsMadeOn =
            (!timing->durationSeconds || saved.durationSeconds ||
             asMadeOn([](const Clip& c) { return c.endTime - c.startTime; })) &&
            (!motion || savedMotion || asMadeOn([](const Clip& c) { return timingMotionOf(c); }));
        if (!othersAsMadeOn)
            continue;
        timing->base = result.clip;
        timing->expectedRevision = result.revision;
    }
}

void WorkspaceTimelineModel::presentSaved(bool fromCameraInspector,
                                          const std::vector<std::string>& conflicts) {
    // A refusal told earlier in this run stays shown: the saves after it do not clear it.
    if (!refusalKeptInRun_)
        clearFailure();
    if (!fromCameraInspector || !camera_)
        return;
    // A camera field the other writer changed too keeps the project's value, and the person is
    // told under the camera's title.
    if (!conflicts.empty())
        camera_->presentCameraSaveOutcome(
            std::make_exception_ptr(workspace::changedAlsoByFailure(outsideWriter())));
    else if (!refusalKeptInRun_)
        camera_->presentCameraSaveOutcome(nullptr);
}

void WorkspaceTimelineModel::finishMutationLoop() {
    refusalKeptInRun_ = false;
    loopRunning_ = false;
    assign(isSaving_, false);
    notifyChanged();
    if (!pending_.empty() && !closed_) {
        startMutationLoopIfNeeded();
        return;
    }
    continueFlush();
}

void WorkspaceTimelineModel::failMutation(std::exception_ptr failure, bool cameraEdit,
                                          bool dropsQueued) {
    assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
    assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
    if (cameraEdit && camera_) {
        // Shown under the camera's title, in the camera's words.
        camera_->presentCameraSaveOutcome(failure ? failure
                                                  : std::make_exception_ptr(internalFailure()));
    }
    // An edit the project moved past names who changed it.
    const std::optional<scene::ProjectOperationFailure> shown =
        cameraEdit && camera_ ? std::nullopt
        : failure && workspace::isOvertakenByOutsideWrite(failure)
            ? workspace::presentedEditFailure(failure, internalFailure(), outsideWriter())
        : failure ? support::presentedFailure(failure, internalFailure())
                  : std::optional(internalFailure());
    if (shown) {
        failure_ = shown;
        notifyChanged();
        Q_EMIT failureChanged();
    }
    if (dropsQueued)
        pending_.clear();
    else
        refusalKeptInRun_ = true;
    notifyChanged();
    documentDidChange();
}

void WorkspaceTimelineModel::apply(const scene::CameraAnimationMutationResult& result) {
    ++projectionVersion_;
    notifyChanged();
    if (dragPreview_ && std::optional<std::string>(dragPreview_->clipID) == result.clipID) {
        assign(dragPreview_, std::optional<WorkspaceTimelineClipDragPreview>());
        assign(dragOrigin_, std::optional<WorkspaceTimelineClipDragOrigin>());
    }
    switch (result.kind) {
        case MutationKind::create:
        case MutationKind::insertPreset:
            if (result.clip) {
                assign(focusedClipID_, std::optional<std::string>(result.clip->id));
                setCurrentTime(result.clip->endTime);
                assign(context_, WorkspaceTimelinePresentationContext::selectedKeyframe);
            }
            break;
        case MutationKind::updateTiming:
            if (result.clip && selection_ && selection_->clipID == result.clip->id &&
                selection_->endpoint == scene::SceneCameraAnimationEndpoint::end)
                setCurrentTime(result.clip->endTime);
            break;
        case MutationKind::remove:
            if (focusedClipID_ && result.clipID == focusedClipID_)
                assign(focusedClipID_, std::optional<std::string>());
            break;
        case MutationKind::setDuration:
            setCurrentTime(std::min(currentTime_, result.canvasDuration));
            break;
        default:
            break;
    }
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::flushPendingChanges(std::function<void()> done) {
    if (labelsPositionCommitter_)
        labelsPositionCommitter_();
    // A clip drag held as the window closes is saved as it is shown.
    if (dragPreview_ && !hasPendingTimelineMutation()) {
        const WorkspaceTimelineClipDragPreview held = *dragPreview_;
        if (held.kind == WorkspaceTimelineClipDragKind::move)
            moveClip(held.clipID, held.startTime);
        else
            resizeClip(held.clipID, held.startTime, held.endTime);
    }
    flushWaiters_.push_back(std::move(done));
    continueFlush();
}

void WorkspaceTimelineModel::continueFlush() {
    if (flushWaiters_.empty() || labelsPositionSaving_ || loopRunning_)
        return;
    if (pending_.empty() || closed_) {
        notifyFlushWaiters();
        return;
    }
    startMutationLoopIfNeeded();
}

void WorkspaceTimelineModel::setLabelsPositionSaving(bool saving) {
    assign(labelsPositionSaving_, saving);
    if (saving || flushWaiters_.empty())
        return;
    // The save reports its end from inside the editor: resume the flush at a later turn.
    QPointer<WorkspaceTimelineModel> guard(this);
    support::postToMainThread(this, [guard] {
        if (guard)
            guard->continueFlush();
    });
}

void WorkspaceTimelineModel::notifyFlushWaiters() {
    std::vector<std::function<void()>> waiters = std::move(flushWaiters_);
    flushWaiters_.clear();
    for (std::function<void()>& waiter : waiters)
        waiter();
}

}  // namespace mirel::timeline
