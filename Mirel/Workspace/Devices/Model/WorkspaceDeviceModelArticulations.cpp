// Articulation editing of the selected device, passed on to the articulation editor; a static
// value committed on the project as the person saw it is saved here, landing on a newer write.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <variant>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using device_model_support::EditedPart;
using device_model_support::EditedPartReading;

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
    const WorkspaceDeviceArticulationEditSession& session) {
    // A session begun before a write the workspace adopted since does not say what the person
    // saw of the value: the articulation editor refuses it.
    if (session.expectedRevision != currentRevision() ||
        !std::holds_alternative<WorkspaceDeviceArticulationEditSession::StaticValue>(
            session.target)) {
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
    const EditedPartReading part = device_model_support::deviceFields(
        session.instanceID,
        [articulationID = definition.id](const scene::SceneDeviceInstance& stored,
                                         scene::SceneDeviceInstance& kept) {
            if (const auto found = stored.articulationValues.find(articulationID);
                found != stored.articulationValues.end())
                kept.articulationValues.insert(*found);
        });
    auto seen = device_model_support::partSeen(isMutating(), part, currentDocument(),
                                               collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self](bool) {
            if (self)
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
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->commitArticulationEndpoints(std::move(updates), session);
}

}  // namespace mirel::workspace
