// Applies the workspace's device appearance to every loaded device.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"

namespace mirel::canvas {

// Passes a changed appearance to the loaded devices that hold an appearance state and requests a
// redraw; an equal value changes nothing. The stored copy also reaches models installed later,
// through finishLoading.
void WorkspaceDeviceSceneCoordinator::updateDeviceAppearance(
    const scene::SceneDeviceAppearanceSettings& appearance) {
    if (appearance == appearance_) {
        return;
    }
    appearance_ = appearance;
    for (auto& [id, loaded] : loadedDevices_) {
        if (loaded->appearance) {
            loaded->appearance->apply(appearance_);
        }
    }
    requestDisplay();
}

}  // namespace mirel::canvas
