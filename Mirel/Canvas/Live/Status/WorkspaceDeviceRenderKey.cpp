/*
 * Builds a device's render key from the four ids that select its model, and hands out process-wide
 * tokens from an atomic counter starting at 1.
 */
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderKey.h"

#include <atomic>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::canvas {

WorkspaceDeviceRenderKey WorkspaceDeviceRenderKey::of(const scene::SceneDeviceInstance& instance) {
    return {instance.deviceID, instance.variantID, instance.colorID, instance.modelAssetID};
}

WorkspaceCanvasToken makeWorkspaceCanvasToken() {
    static std::atomic<WorkspaceCanvasToken> next{1};
    return next.fetch_add(1);
}

}  // namespace mirel::canvas
