#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"

namespace mirel::engine {
class Node;
struct Material;
}  // namespace mirel::engine

namespace mirel::canvas {

// The scene-wide device appearance (clay, colour override, shadow style and weight, glass
// reflections) applied to one device instance node. The node is scanned once for what its model
// marks as changeable, by name: materials containing "_clayable" or "_colorable" (any letter
// case), "Glass_Screen" reflection overlays, the first "Shadows" container and the shadow
// variants of each style, each with the state it had at scan time. Every `apply` rebuilds from
// that state and redoes only the groups whose settings changed, so settings can be switched in
// any order and back. The state refers to nodes of the instance it was built for and must not
// outlive them; it is used from its owner's thread only.
class DeviceAppearanceState {
public:
    explicit DeviceAppearanceState(engine::Node& instanceNode);
    ~DeviceAppearanceState();
    DeviceAppearanceState(const DeviceAppearanceState&) = delete;
    DeviceAppearanceState& operator=(const DeviceAppearanceState&) = delete;

    void apply(const scene::SceneDeviceAppearanceSettings& settings);

    const std::optional<scene::SceneDeviceAppearanceSettings>& lastApplied() const {
        return lastApplied_;
    }

private:
    struct MaterialBinding;
    struct VisibilityBinding {
        engine::Node* node = nullptr;
        bool wasHidden = false;
    };
    struct ShadowBinding {
        engine::Node* node = nullptr;
        scene::SceneDeviceShadowStyle style = scene::SceneDeviceShadowStyle::none;
        float originalOpacity = 1;
    };

    void applyShadows(const scene::SceneDeviceAppearanceSettings& settings);

    std::vector<MaterialBinding> materialBindings_;
    std::vector<VisibilityBinding> reflectionOverlays_;
    std::optional<VisibilityBinding> shadowContainer_;
    std::vector<ShadowBinding> shadowBindings_;
    std::optional<scene::SceneDeviceAppearanceSettings> lastApplied_;
};

}  // namespace mirel::canvas
