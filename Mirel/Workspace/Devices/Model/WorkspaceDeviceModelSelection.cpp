// Selecting devices in the workspace device model.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"

namespace mirel::workspace {

void WorkspaceDeviceModel::select(const std::string& instanceID) {
    // Selecting the same device again keeps its previews; they belong to a device being left.
    if (selection_->selectedInstanceID() != instanceID)
        emptyPreviews(true);
    try {
        selection_->select(instanceID, currentDocument());
    } catch (...) {
        present(std::current_exception());
        return;
    }
    // Counts reselecting the same device too, and rises before the signal so that listeners read
    // the new value.
    ++selectionActivationID_;
    Q_EMIT selectionActivated();
    notify();
}

void WorkspaceDeviceModel::clearSelectionFromCanvasBackground() {
    emptyPreviews(true);
    selection_->clear();
}

std::string WorkspaceDeviceModel::requiredSelectedInstanceID() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        throw WorkspaceDeviceSelection::selectionRequiredFailure();
    // Selecting the held id again checks it against the current document, so a selection that is
    // no longer accepted throws here.
    selection_->select(selected, currentDocument());
    return *selected;
}

// The quiet counterpart of requiredSelectedInstanceID(): a missing selection or device gives an
// empty result, not a failure.
std::optional<std::string> WorkspaceDeviceModel::validSelectedInstanceID() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    for (const auto& device : canonicalDevices())
        if (device.id == *selected)
            return selected;
    return std::nullopt;
}

}  // namespace mirel::workspace
