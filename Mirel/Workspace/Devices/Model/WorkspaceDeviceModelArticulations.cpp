// Articulation editing of the selected device, passed on to the articulation editor.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"

namespace mirel::workspace {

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
    articulations_->commitStaticArticulation(definition, value, session);
}

void WorkspaceDeviceModel::commitArticulationEndpoints(
    std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates,
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->commitArticulationEndpoints(std::move(updates), session);
}

}  // namespace mirel::workspace
