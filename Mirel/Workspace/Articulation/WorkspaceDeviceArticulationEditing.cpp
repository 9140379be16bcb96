/*
 * Decides what an articulation slider shows and may change, draws a drag on the canvas as a
 * preview, and saves the result. The presentation builds a session with the document revision, the
 * device and either the static value or a group of clip endpoints; preview and commit both take
 * that session back. Previews sit in a map by instance and leave the document untouched. A commit
 * first compares revisions, then opens the host's mutation bracket and runs its use case through
 * the mutation queue. Its completion, good or bad, closes the bracket and drops the preview.
 */
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationOperationReducer.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationUseCase.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using catalog::DeviceArticulationSummary;
using scene::SceneDeviceArticulationAnimationClip;
using scene::SceneDeviceArticulationAnimationEndpoint;
using Update = scene::SceneDeviceArticulationAnimationEndpointUpdate;
using Session = WorkspaceDeviceArticulationEditSession;

namespace {

// One clip endpoint, a candidate for the boundary an edit moves.
struct ArticulationEndpointCandidate {
    // Points into the caller's clip vector, so a candidate is valid only while that vector stays
    // unchanged.
    const SceneDeviceArticulationAnimationClip* clip;
    SceneDeviceArticulationAnimationEndpoint endpoint;

    double time() const {
        return endpoint == SceneDeviceArticulationAnimationEndpoint::start ? clip->startTimeSeconds
                                                                           : clip->endTimeSeconds;
    }
    double value() const {
        return endpoint == SceneDeviceArticulationAnimationEndpoint::start ? clip->startValue
                                                                           : clip->endValue;
    }
};

// Sorts by time, then clip start, clip end and ID, so the result does not depend on the order the
// clips arrive in. Where a clip from 0 to 2 s meets one from 2 to 5 s, the first clip's end
// precedes the second clip's start. The selection takes its value from the last of such a group,
// so the slider shows the second clip's start value.
bool endpointCandidateOrder(const ArticulationEndpointCandidate& lhs,
                            const ArticulationEndpointCandidate& rhs) {
    if (lhs.time() != rhs.time())
        return lhs.time() < rhs.time();
    if (lhs.clip->startTimeSeconds != rhs.clip->startTimeSeconds)
        return lhs.clip->startTimeSeconds < rhs.clip->startTimeSeconds;
    if (lhs.clip->endTimeSeconds != rhs.clip->endTimeSeconds)
        return lhs.clip->endTimeSeconds < rhs.clip->endTimeSeconds;
    // The two endpoints of a zero-length clip tie on everything above. The end goes first, which
    // leaves the start as the later one, just as where two clips meet.
    if (lhs.clip->id == rhs.clip->id && lhs.endpoint != rhs.endpoint)
        return lhs.endpoint == SceneDeviceArticulationAnimationEndpoint::end;
    return lhs.clip->id < rhs.clip->id;
}

scene::ProjectOperationFailure staleEditFailure() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::revisionConflict,
        "The project changed before the articulation edit was saved.", true, true, std::nullopt,
        "Review the current keyframe and try again.");
}

// What a failed articulation save shows for a failure of no project or scene kind.
scene::ProjectOperationFailure articulationSaveFailure() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                          "The articulation could not be saved.", true, true);
}

// Gives nothing both when the evaluation throws and when no evaluation names the instance; callers
// cannot tell the two apart. The first match wins.
std::optional<std::map<std::string, double>> evaluatedValues(const scene::SceneDocument& document,
                                                             const std::string& instanceID,
                                                             double timeSeconds) {
    try {
        for (auto& evaluation :
             scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document, timeSeconds))
            if (evaluation.targetInstanceID == instanceID)
                return std::move(evaluation.values);
    } catch (...) {
        // Animation that cannot be evaluated: the caller shows the stored values instead.
    }
    return std::nullopt;
}

// Both IDs must match. An instance that kept its ID but now shows another device counts as not
// found, because the session's articulation was read from the earlier device.
std::optional<scene::SceneDeviceInstance> instanceOf(const scene::SceneDocument& document,
                                                     const Session& session) {
    std::vector<scene::SceneDeviceInstance> devices;
    try {
        devices = scene::SceneDeviceProjection::devices(document);
    } catch (...) {
        return std::nullopt;
    }
    for (auto& device : devices)
        if (device.id == session.instanceID && device.deviceID == session.expectedDeviceID)
            return std::move(device);
    return std::nullopt;
}

}  // namespace

WorkspaceDeviceArticulationEditing::WorkspaceDeviceArticulationEditing(Collaborators collaborators,
                                                                       QObject* parent)
    : QObject(parent), collaborators_(std::move(collaborators)) {}

WorkspaceDeviceArticulationEditing::~WorkspaceDeviceArticulationEditing() = default;

// The pointer is fetched again from the weak target at each use, and each use has a path for a
// null timeline.
void WorkspaceDeviceArticulationEditing::setTimeline(WorkspaceArticulationTimelineReading* timeline,
                                                     QObject* owner) {
    timeline_ = WorkspaceWeakTarget<WorkspaceArticulationTimelineReading>(timeline, owner);
}

// Both bounds are allowed values: in a range of 0 to 120, 130 becomes 120 and -5 becomes 0.
// Presentation and preview both go through here, so slider and canvas agree on an out-of-range
// value.
double WorkspaceDeviceArticulationEditing::clamped(const DeviceArticulationSummary& definition,
                                                   double value) {
    if (value <= definition.minimum)
        value = definition.minimum;
    if (value > definition.maximum)
        value = definition.maximum;
    return value;
}

// Finds the endpoint time closest to `time`, then collects all endpoints at that boundary, so that
// clips that meet there are edited as one. With clips from 0 to 2 s and 2 to 5 s and a time of
// 2.4, the distances are 2.4, 0.4, 0.4 and 2.6. The boundary is 2, and the selection holds the
// first clip's end and the second clip's start.
std::optional<WorkspaceArticulationEndpointSelection>
WorkspaceDeviceArticulationEditing::nearestArticulationEndpointSelection(
    const std::vector<SceneDeviceArticulationAnimationClip>& clips, double time) {
    if (clips.empty())
        return std::nullopt;
    std::vector<ArticulationEndpointCandidate> candidates;
    for (const auto& clip : clips) {
        candidates.push_back({&clip, SceneDeviceArticulationAnimationEndpoint::start});
        candidates.push_back({&clip, SceneDeviceArticulationAnimationEndpoint::end});
    }
    std::stable_sort(candidates.begin(), candidates.end(), endpointCandidateOrder);
    // The first candidate at the smallest distance decides the boundary.
    const auto nearest = std::min_element(
        candidates.begin(), candidates.end(), [time](const auto& lhs, const auto& rhs) {
            // The strict comparison keeps the first of equals, so a tie goes to the earlier time:
            // with one clip from 0 to 2 s and a time of 1, the start at 0 wins.
            return std::abs(lhs.time() - time) < std::abs(rhs.time() - time);
        });
    const double boundary = nearest->time();
    WorkspaceArticulationEndpointSelection selection;
    for (const auto& candidate : candidates) {
        // Measured from the boundary and not from the previous candidate, so a chain of closely
        // spaced endpoints cannot stretch the group beyond the tolerance.
        if (std::abs(candidate.time() - boundary) > kEndpointTolerance)
            continue;
        selection.updates.push_back({candidate.clip->id, candidate.clip->targetInstanceID,
                                     candidate.clip->articulationID, candidate.endpoint,
                                     candidate.value()});
        // The last endpoint of the group in candidate order represents it.
        selection.value = candidate.value();
    }
    return selection;
}

// Settles the value first and then looks for reasons to withhold the session. A presentation
// without a session is a slider that shows its value but cannot be edited now. With no selected
// device there is only the definition's default.
WorkspaceDeviceArticulationEditPresentation
WorkspaceDeviceArticulationEditing::articulationEditPresentation(
    const DeviceArticulationSummary& definition) const {
    const std::optional<scene::SceneDeviceInstance> device =
        collaborators_.host.canonicalSelectedDevice();
    if (!device)
        return {definition.defaultValue, std::nullopt};
    const scene::SceneDocument& document = collaborators_.document();
    std::vector<SceneDeviceArticulationAnimationClip> clips;
    try {
        clips = scene::SceneDeviceArticulationAnimationProjection::clips(document, device->id,
                                                                         definition.id);
    } catch (...) {
        // Clips that cannot be read present the articulation as unanimated; a save refuses them.
    }
    // With no timeline, nothing counts as playing, the time is 0 and the timeline's blocks further
    // down do not apply.
    WorkspaceArticulationTimelineReading* timeline = timeline_.get();
    const bool playing = timeline != nullptr && timeline->isPlaying();
    const double currentTime = timeline != nullptr ? timeline->currentTime() : 0;
    const double referenceTime = playing ? timeline->inspectorPlaybackTime() : currentTime;

    // The default remains when neither source below has the articulation. Once there are clips,
    // the evaluated value is the one looked up, not the stored static value.
    double base = definition.defaultValue;
    if (!clips.empty()) {
        if (auto values = evaluatedValues(document, device->id, referenceTime))
            if (auto found = values->find(definition.id); found != values->end())
                base = found->second;
    } else if (auto found = device->articulationValues.find(definition.id);
               found != device->articulationValues.end()) {
        base = found->second;
    }
    const double value = clamped(definition, base);

    // Filled in before the checks, but handed out by just two branches: the static value and the
    // paused clip endpoints.
    Session session;
    session.instanceID = device->id;
    session.expectedDeviceID = device->deviceID;
    session.articulationID = definition.id;
    session.expectedRevision = document.revision;
    session.timelineTimeSeconds = currentTime;
    session.seenClips = clips;
    if (auto found = device->articulationValues.find(definition.id);
        found != device->articulationValues.end())
        session.seenValue = found->second;

    // Tested before the clips are, so unsupported animation data blocks the static value as well
    // as the endpoints.
    if (timeline != nullptr && timeline->hasUnsupportedAnimationData())
        return {value, std::nullopt};
    // A static value can be edited even while the timeline plays or the pointer skims, since the
    // checks below matter for clip endpoints.
    if (clips.empty()) {
        session.target = Session::StaticValue{};
        return {value, session};
    }
    if (playing) {
        if (auto selection = nearestArticulationEndpointSelection(clips, referenceTime))
            return {clamped(definition, selection->value), std::nullopt};
        return {value, std::nullopt};
    }
    // In these states the slider keeps the value evaluated at the playhead instead of jumping to a
    // boundary's value.
    if (timeline != nullptr &&
        (timeline->hasPendingTimelineMutation() || timeline->hasClipDragPreview() ||
         timeline->skimmerTime().has_value()))
        return {value, std::nullopt};
    // The slider shows the endpoint's value, not the one at the playhead. For a clip from 10 at 0
    // s to 90 at 2 s, a playhead at 0.5 s shows 10, the value a drag would replace. Only the shown
    // value is clamped; the updates keep what the clips store.
    if (auto selection = nearestArticulationEndpointSelection(clips, currentTime)) {
        session.target = Session::AnimationEndpoints{selection->updates};
        return {clamped(definition, selection->value), session};
    }
    return {value, std::nullopt};
}

// Gives a value map for the whole instance either way, which the static preview needs as its base.
std::map<std::string, double> WorkspaceDeviceArticulationEditing::timelineArticulationValues(
    const scene::SceneDeviceInstance& device, double timeSeconds) const {
    if (auto values = evaluatedValues(collaborators_.document(), device.id, timeSeconds))
        return std::move(*values);
    return device.articulationValues;
}

// Computes the preview from the current document and does not compare revisions; that is left to
// the commit. Nothing happens if the session's device is gone.
void WorkspaceDeviceArticulationEditing::previewSelectedArticulation(
    const DeviceArticulationSummary& definition, double value, const Session& session) {
    const scene::SceneDocument& document = collaborators_.document();
    const std::optional<scene::SceneDeviceInstance> device = instanceOf(document, session);
    if (!device)
        return;
    const double shown = clamped(definition, value);
    if (const auto* endpoints = std::get_if<Session::AnimationEndpoints>(&session.target)) {
        // Edits a copy, because the session keeps the values it began with. Each endpoint of the
        // group gets the same value, so clips that met at the boundary still meet.
        std::vector<Update> updates = endpoints->updates;
        for (Update& update : updates)
            update.value = shown;
        try {
            const scene::SceneDocument changed =
                scene::SceneDeviceArticulationAnimationOperationReducer::updateEndpoints(
                    session.expectedDeviceID, updates, document);
            // The changed document lives only for this evaluation. The value at the session's time
            // can differ from the dragged one, as the playhead may stand between two endpoints.
            if (auto values =
                    evaluatedValues(changed, session.instanceID, session.timelineTimeSeconds))
                setPreview(session.instanceID, std::move(*values));
        } catch (...) {
            // A preview that cannot be computed leaves the earlier one in place.
        }
        return;
    }
    // Starts from the evaluated values so that other, animated articulations of the instance keep
    // their pose while this one is dragged. If the base has this one at 90 and another at 30, a
    // drag to 110 previews 110 and 30.
    std::map<std::string, double> values =
        timelineArticulationValues(*device, session.timelineTimeSeconds);
    values[definition.id] = shown;
    setPreview(session.instanceID, std::move(values));
}

// Returns true when the edit was refused, and has then already dropped the preview and told the
// person. Any difference counts: a session from revision 7 is refused at revision 8.
bool WorkspaceDeviceArticulationEditing::rejectStaleArticulationEdit(const Session& session) {
    if (session.expectedRevision == collaborators_.document().revision)
        return false;
    removePreview(session.instanceID);
    collaborators_.host.present(staleEditFailure());
    return true;
}

void WorkspaceDeviceArticulationEditing::commitStaticArticulation(
    const DeviceArticulationSummary& definition, double value, const Session& session) {
    // Has to come before beginMutation, since a refused edit returns without reaching
    // finishMutation.
    if (rejectStaleArticulationEdit(session))
        return;
    scene::UpdateSceneDeviceArticulationRequest request;
    request.projectID = collaborators_.projectID;
    request.expectedRevision = session.expectedRevision;
    request.requestID = "device_articulation_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    request.instanceID = session.instanceID;
    request.expectedDeviceID = session.expectedDeviceID;
    request.articulationID = definition.id;
    request.value = value;

    collaborators_.host.beginMutation();
    // The callbacks run after this function has returned, so they hold copies of the request and
    // the instance ID, not references to `session`.
    QPointer<WorkspaceDeviceArticulationEditing> self(this);
    const std::string instanceID = session.instanceID;
    scene::SceneMutationIntentTransacting& transactor = collaborators_.transactor;
    const scene::SceneDeviceArticulationCatalogValidating& catalog = collaborators_.catalog;
    prepareInTurn(
        collaborators_.mutationQueue, this, {},
        [self, request, &transactor, &catalog](std::stop_token) {
            // The work takes the transactor and catalog directly and not through `self`, which
            // keeps the use case away from this object's main-thread state.
            return self->work_.wrap([request, &transactor, &catalog] {
                scene::UpdateSceneDeviceArticulationUseCase(transactor, catalog)
                    .execute(request, {});
            });
        },
        [self, instanceID] { self->staticArticulationCommitted(instanceID, nullptr); },
        [self, instanceID](std::exception_ptr failure) {
            self->staticArticulationCommitted(instanceID, failure);
        });
}

// Both outcomes end here, a null `failure` meaning success, so that each beginMutation gets its
// finishMutation.
void WorkspaceDeviceArticulationEditing::staticArticulationCommitted(const std::string& instanceID,
                                                                     std::exception_ptr failure) {
    // Runs after a failure too, so the selection matches the current document before the failure
    // is presented.
    collaborators_.host.synchronizeSelection();
    if (failure)
        collaborators_.host.presentEditFailure(failure, articulationSaveFailure());
    collaborators_.host.finishMutation();
    removePreview(instanceID);
}

// Takes the values as the caller set them in `updates`; those in the session's target are not read
// here. Otherwise it follows the same path as commitStaticArticulation.
void WorkspaceDeviceArticulationEditing::commitArticulationEndpoints(std::vector<Update> updates,
                                                                     const Session& session) {
    if (rejectStaleArticulationEdit(session))
        return;
    scene::UpdateSceneDeviceArticulationAnimationEndpointsRequest request;
    request.projectID = collaborators_.projectID;
    request.expectedRevision = session.expectedRevision;
    request.requestID = "device_articulation_endpoints_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    request.expectedDeviceID = session.expectedDeviceID;
    request.updates = std::move(updates);

    collaborators_.host.beginMutation();
    QPointer<WorkspaceDeviceArticulationEditing> self(this);
    const std::string instanceID = session.instanceID;
    scene::SceneMutationIntentTransacting& transactor = collaborators_.transactor;
    const scene::SceneDeviceArticulationCatalogValidating& catalog = collaborators_.catalog;
    prepareInTurn(
        collaborators_.mutationQueue, this, {},
        [self, request, &transactor, &catalog](std::stop_token) {
            return self->work_.wrap([request, &transactor, &catalog] {
                scene::UpdateSceneDeviceArticulationAnimationEndpointsUseCase(transactor, catalog)
                    .execute(request, {});
            });
        },
        [self, instanceID] { self->articulationEndpointsCommitted(instanceID, nullptr); },
        [self, instanceID](std::exception_ptr failure) {
            self->articulationEndpointsCommitted(instanceID, failure);
        });
}

void WorkspaceDeviceArticulationEditing::articulationEndpointsCommitted(
    const std::string& instanceID, std::exception_ptr failure) {
    // The selection and the timeline see the stored document before the next commit runs.
    collaborators_.host.synchronizeSelection();
    // Told after a failure as well, and before the preview goes: listeners to previewsChanged then
    // find a timeline that knows the document.
    if (auto* timeline = timeline_.get())
        timeline->documentDidChange();
    if (failure)
        collaborators_.host.presentEditFailure(failure, articulationSaveFailure());
    removePreview(instanceID);
    collaborators_.host.finishMutation();
}

// Leaves the host's mutation bracket alone and clears the previews of all instances, not just one.
void WorkspaceDeviceArticulationEditing::landedEndpointsCommitted() {
    if (auto* timeline = timeline_.get())
        timeline->documentDidChange();
    clearPreviews();
}

// Replaces the instance's whole map and signals only a real change. A drag that goes on past the
// maximum yields the same clamped values and so causes no further signal.
void WorkspaceDeviceArticulationEditing::setPreview(const std::string& instanceID,
                                                    std::map<std::string, double> values) {
    auto found = previews_.find(instanceID);
    if (found != previews_.end() && found->second == values)
        return;
    previews_[instanceID] = std::move(values);
    Q_EMIT previewsChanged();
}

// Does nothing for an instance without a preview, so a commit that was never previewed can end
// here too.
void WorkspaceDeviceArticulationEditing::removePreview(const std::string& instanceID) {
    if (previews_.erase(instanceID) > 0)
        Q_EMIT previewsChanged();
}

void WorkspaceDeviceArticulationEditing::clearPreviews() {
    if (previews_.empty())
        return;
    previews_.clear();
    Q_EMIT previewsChanged();
}

// Instances without an evaluation are missing from the result. Should an instance be evaluated
// twice, emplace keeps the first, as evaluatedValues does.
std::map<std::string, std::map<std::string, double>>
WorkspaceDeviceArticulationEditing::timelineValues(const scene::SceneDocument& document,
                                                   double timeSeconds) {
    std::map<std::string, std::map<std::string, double>> values;
    try {
        for (auto& evaluation :
             scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document, timeSeconds))
            values.emplace(evaluation.targetInstanceID, std::move(evaluation.values));
    } catch (...) {
        // A failed evaluation counts as none: every instance shows its stored values.
    }
    return values;
}

}  // namespace mirel::workspace
