// Articulation editing of the selected device, passed on to the articulation editor; a static
// value or clip endpoints committed on the project as the person saw it are saved here, landing on
// a newer write.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <variant>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using device_model_support::EditedPart;
using device_model_support::EditedPartReading;
using ArticulationSession = WorkspaceDeviceArticulationEditSession;

namespace {

// The stored form of an articulation's clips, compared as a whole.
scene::JSONValue articulationClipsJSON(
    const std::vector<scene::SceneDeviceArticulationAnimationClip>& clips) {
    scene::JSONArray stored;
    for (const auto& clip : clips)
        stored.push_back(clip.toJSON());
    return stored;
}

// What an articulation edit writes: the instance's identity with its static value of the
// articulation (`staticValue`), or with the articulation's clips on it.
EditedPartReading articulationEditedPart(const ArticulationSession& session, bool staticValue) {
    EditedPartReading device = device_model_support::deviceFields(
        session.instanceID,
        [articulationID = session.articulationID, staticValue](
            const scene::SceneDeviceInstance& stored, scene::SceneDeviceInstance& kept) {
            if (!staticValue)
                return;
            if (const auto found = stored.articulationValues.find(articulationID);
                found != stored.articulationValues.end())
                kept.articulationValues.insert(*found);
        });
    if (staticValue)
        return device;
    return [device = std::move(device), instanceID = session.instanceID,
            articulationID = session.articulationID](const scene::SceneDocument& document) {
        EditedPart part = device(document);
        part.other = articulationClipsJSON(scene::SceneDeviceArticulationAnimationProjection::clips(
            document, instanceID, articulationID));
        return part;
    };
}

// The same part as the session saw it when it began.
EditedPart articulationPartSeenBySession(const ArticulationSession& session, bool staticValue) {
    scene::SceneDeviceInstance kept;
    kept.id = session.instanceID;
    kept.deviceID = session.expectedDeviceID;
    EditedPart part;
    if (staticValue) {
        if (session.seenValue)
            kept.articulationValues.emplace(session.articulationID, *session.seenValue);
    } else {
        part.other = articulationClipsJSON(session.seenClips);
    }
    part.devices.push_back(std::move(kept));
    return part;
}

// The articulation of `session` as `document` holds it, recorded as a session on its revision.
ArticulationSession articulationAsStored(const ArticulationSession& session,
                                         const scene::SceneDocument& document) {
    ArticulationSession stored;
    stored.instanceID = session.instanceID;
    stored.articulationID = session.articulationID;
    stored.expectedRevision = document.revision;
    try {
        for (const scene::SceneDeviceInstance& device :
             scene::SceneDeviceProjection::devices(document)) {
            if (device.id != session.instanceID)
                continue;
            stored.expectedDeviceID = device.deviceID;
            if (const auto found = device.articulationValues.find(session.articulationID);
                found != device.articulationValues.end())
                stored.seenValue = found->second;
        }
        stored.seenClips = scene::SceneDeviceArticulationAnimationProjection::clips(
            document, session.instanceID, session.articulationID);
    } catch (...) {
        // Devices that cannot be read: a session begun before is compared with what it saw.
        stored.expectedRevision = 0;
    }
    return stored;
}

// What the person saw of the part an edit of `session` writes. A session begun on the revision
// the workspace holds saw what it holds (or, behind a change of the person's own, takes it in its
// turn; a write from outside until then is watched for on `queue`). One begun before a write
// adopted since saw what it kept of the articulation, unless the person's own latest commit of it
// (`own`) came after it and the project still holds the articulation as that commit left it: what
// the person made is what they saw.
std::shared_ptr<device_model_support::SeenEdit> articulationPartSeen(
    const ArticulationSession& session, const EditedPartReading& part, bool ownChangeAhead,
    const scene::SceneDocument& held, const ArticulationSession* own,
    WorkspaceMutationIntentQueue& queue, QObject& context) {
    const auto asHeld = [&] {
        return device_model_support::partSeen(ownChangeAhead, part, held, queue, context);
    };
    if (session.expectedRevision == held.revision)
        return asHeld();
    const bool staticValue = session.isStaticValue();
    if (own && own->expectedRevision > session.expectedRevision &&
        own->instanceID == session.instanceID && own->articulationID == session.articulationID) {
        try {
            if (part(held) == articulationPartSeenBySession(*own, staticValue))
                return asHeld();
        } catch (...) {
            // Devices that cannot be read: compared with what the session saw.
        }
    }
    auto seen = std::make_shared<device_model_support::SeenEdit>();
    seen->part = articulationPartSeenBySession(session, staticValue);
    *seen->outsideSince = true;
    return seen;
}

// The store still holds the device and its static value or its clips of the articulation as the
// own commit `own` left them (the session compares the one it edits).
bool ownArticulationCommitHeld(const ArticulationSession& own,
                               const scene::SceneDocument& document) {
    const ArticulationSession now = articulationAsStored(own, document);
    return now.expectedRevision != 0 && now.expectedDeviceID == own.expectedDeviceID &&
           (now.seenValue == own.seenValue || now.seenClips == own.seenClips);
}

}  // namespace

void WorkspaceDeviceModel::noteOwnArticulationCommit(ArticulationSession stored) {
    if (stored.expectedRevision != 0)
        ownArticulationCommits_.insert_or_assign({stored.instanceID, stored.articulationID},
                                                 std::move(stored));
    forgetOwnArticulationCommitsNotHeld();
}

void WorkspaceDeviceModel::forgetOwnArticulationCommitsNotHeld() {
    // An undo, a restore or another writer's change of the articulation since: that commit no
    // longer says what the person saw. Bounded by the articulations the project holds.
    const scene::SceneDocument& held = currentDocument();
    std::erase_if(ownArticulationCommits_, [&held](const auto& entry) {
        return !ownArticulationCommitHeld(entry.second, held);
    });
}

const ArticulationSession* WorkspaceDeviceModel::ownArticulationCommitOf(
    const ArticulationSession& session) const {
    const auto found = ownArticulationCommits_.find({session.instanceID, session.articulationID});
    return found == ownArticulationCommits_.end() ? nullptr : &found->second;
}

WorkspaceDeviceArticulationEditPresentation WorkspaceDeviceModel::articulationEditPresentation(
    const catalog::DeviceArticulationSummary& definition) const {
    return articulations_->articulationEditPresentation(definition);
}

void WorkspaceDeviceModel::previewSelectedArticulation(
    const catalog::DeviceArticulationSummary& definition, double value,
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->previewSelectedArticulation(definition, value, session);
}

void WorkspaceDeviceModel::commitStaticArticulation(
    const catalog::DeviceArticulationSummary& definition, double value,
    const ArticulationSession& session) {
    if (!session.isStaticValue()) {
        articulations_->commitStaticArticulation(definition, value, session);
        return;
    }
    scene::UpdateSceneDeviceArticulationRequest request;
    request.projectID = projectID_;
    request.requestID = "device_articulation_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    request.instanceID = session.instanceID;
    request.expectedDeviceID = session.expectedDeviceID;
    request.articulationID = definition.id;
    request.value = value;
    const EditedPartReading part = articulationEditedPart(session, true);
    auto seen =
        articulationPartSeen(session, part, isMutating(), currentDocument(),
                             ownArticulationCommitOf(session), collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self, session](bool committed) {
            if (!self)
                return;
            if (committed)
                self->noteOwnArticulationCommit(
                    articulationAsStored(session, self->currentDocument()));
            self->articulations_->clearPreviews();
        },
        [self, request, part, seen, landed]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // On a write from outside that left the value as the person saw it, the value is set
            // on that write inside its transaction.
            return device_model_support::landingEdit(
                *seen, self->currentDocument(), part,
                [useCases, request] {
                    return useCases->updateArticulation.execute(request, {}).changedDeviceIDs;
                },
                [useCases, request](const scene::SceneDocument&) -> std::function<void()> {
                    return [useCases, request] {
                        (void)useCases->updateArticulation.execute(request, {});
                    };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

void WorkspaceDeviceModel::commitArticulationEndpoints(
    std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates,
    const ArticulationSession& session) {
    if (session.isStaticValue()) {
        articulations_->commitArticulationEndpoints(std::move(updates), session);
        return;
    }
    scene::UpdateSceneDeviceArticulationAnimationEndpointsRequest request;
    request.projectID = projectID_;
    request.requestID = "device_articulation_endpoints_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    request.expectedDeviceID = session.expectedDeviceID;
    request.updates = std::move(updates);
    const EditedPartReading part = articulationEditedPart(session, false);
    auto seen =
        articulationPartSeen(session, part, isMutating(), currentDocument(),
                             ownArticulationCommitOf(session), collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self, session](bool committed) {
            if (!self)
                return;
            if (committed)
                self->noteOwnArticulationCommit(
                    articulationAsStored(session, self->currentDocument()));
            self->articulations_->landedEndpointsCommitted();
        },
        [self, request, part, seen, landed]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // On a write from outside that left the articulation's clips as the person saw them,
            // the endpoints are moved on that write inside its transaction.
            return device_model_support::landingEdit(
                *seen, self->currentDocument(), part,
                [useCases, request] {
                    (void)useCases->updateArticulationAnimationEndpoints.execute(request, {});
                    return std::vector<std::string>{};
                },
                [useCases, request](const scene::SceneDocument&) -> std::function<void()> {
                    return [useCases, request] {
                        (void)useCases->updateArticulationAnimationEndpoints.execute(request, {});
                    };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

}  // namespace mirel::workspace
