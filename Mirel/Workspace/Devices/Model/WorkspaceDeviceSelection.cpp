/*
 * Stores the one selected instance identifier and checks it against a scene document. Selecting,
 * synchronizing and clearing all end in `setSelectedInstanceID`, whose comparison decides whether
 * listeners are told. `select` reports a bad identifier by throwing, while `synchronize` answers a
 * vanished device or an unreadable device list by dropping the selection.
 */
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"

#include <algorithm>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

namespace {

// True for an empty string too, since `all_of` over no characters holds; `select` therefore treats
// "" and " \t" like an absent identifier.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char character) {
        return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
               character == '\v' || character == '\f';
    });
}

}  // namespace

WorkspaceDeviceSelection::WorkspaceDeviceSelection(QObject* parent) : QObject(parent) {}

void WorkspaceDeviceSelection::setSelectedInstanceID(std::optional<std::string> instanceID) {
    // Two empty optionals compare equal, so clearing an empty selection emits nothing.
    if (selectedInstanceID_ == instanceID)
        return;
    selectedInstanceID_ = std::move(instanceID);
    // Emitted after the store, so a slot that reads `selectedInstanceID()` gets the new value.
    Q_EMIT changed();
}

ProjectOperationFailure WorkspaceDeviceSelection::selectionRequiredFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                   "Choose a device before editing it.", true, true, std::nullopt,
                                   "Select a device in the canvas or inspector.");
}

ProjectOperationFailure WorkspaceDeviceSelection::deviceNotFoundFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::deviceNotFound,
                                   "The selected device no longer exists.", true, true,
                                   std::nullopt, "Reload the workspace and select another device.");
}

void WorkspaceDeviceSelection::synchronize(const scene::SceneDocument& document) {
    std::vector<scene::SceneDeviceInstance> devices;
    try {
        devices = scene::SceneDeviceProjection::devices(document);
    } catch (...) {
        // Without a readable list the instance cannot be confirmed, so the selection goes rather
        // than staying unverified.
        clear();
        return;
    }
    if (!selectedInstanceID_)
        return;
    for (const auto& device : devices)
        if (device.id == *selectedInstanceID_)
            return;
    setSelectedInstanceID(std::nullopt);
}

void WorkspaceDeviceSelection::select(const std::optional<std::string>& instanceID,
                                      const scene::SceneDocument& document) {
    if (!instanceID || isBlank(*instanceID))
        throw selectionRequiredFailure();
    // This may throw; nothing has been stored yet, so the old selection survives.
    const auto devices = scene::SceneDeviceProjection::devices(document);
    for (const auto& device : devices) {
        if (device.id == *instanceID) {
            setSelectedInstanceID(instanceID);
            return;
        }
    }
    throw deviceNotFoundFailure();
}

void WorkspaceDeviceSelection::clear() {
    setSelectedInstanceID(std::nullopt);
}

}  // namespace mirel::workspace
