#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirel::scene {
struct SceneDeviceInstance;
}

namespace mirel::canvas {

// The model a device instance needs; a model is loaded again only when this key changes.
struct WorkspaceDeviceRenderKey {
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;
    std::optional<std::string> modelAssetID;

    friend bool operator==(const WorkspaceDeviceRenderKey&,
                           const WorkspaceDeviceRenderKey&) = default;
    static WorkspaceDeviceRenderKey of(const scene::SceneDeviceInstance& instance);
};

// Identity of one load (or one resource preparation): never reused within a process.
using WorkspaceCanvasToken = std::uint64_t;
WorkspaceCanvasToken makeWorkspaceCanvasToken();

}  // namespace mirel::canvas
