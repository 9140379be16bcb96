#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace mirel::scene {

// The eight fixed places around the device, clockwise from the top.
enum class SceneDirectionalLabelSlot {
    top,
    rightTop,
    rightCenter,
    rightBottom,
    bottom,
    leftBottom,
    leftCenter,
    leftTop,
};

// How the labels face the camera: `follow` not at all, `billboard` every label on its own,
// `fixed` the arrangement as a whole.
enum class SceneDirectionalLabelAnchorMode { follow, billboard, fixed };

// Every slot in declaration order, the order of a valid set's entries.
std::span<const SceneDirectionalLabelSlot> allSceneDirectionalLabelSlots();
std::span<const SceneDirectionalLabelAnchorMode> allSceneDirectionalLabelAnchorModes();

// The snake_case raw values ("right_top") that every JSON form carries, and back.
std::string_view toString(SceneDirectionalLabelSlot slot);
std::optional<SceneDirectionalLabelSlot> sceneDirectionalLabelSlotFromString(std::string_view text);
std::string_view toString(SceneDirectionalLabelAnchorMode mode);
std::optional<SceneDirectionalLabelAnchorMode> sceneDirectionalLabelAnchorModeFromString(
    std::string_view text);

}  // namespace mirel::scene
