/*
 * Converts label slots and anchor modes to and from their text by position in parallel constexpr
 * arrays. The toString functions use the enumerator's value as an index, while the FromString
 * functions search for an exact, case-sensitive match and give nothing when none fits. The arrays
 * are static and constant, so the returned spans and string views stay valid for the whole run.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"

#include <array>

namespace mirel::scene {

namespace {

using Slot = SceneDirectionalLabelSlot;
using Mode = SceneDirectionalLabelAnchorMode;

// Entry i here, entry i of kSlotTexts and the enumerator with value i must agree.
// Slot::rightCenter has value 2, so toString reads kSlotTexts[2], "right_center", and the search
// for that text returns kSlots[2].
constexpr std::array<Slot, 8> kSlots = {Slot::top,         Slot::rightTop, Slot::rightCenter,
                                        Slot::rightBottom, Slot::bottom,   Slot::leftBottom,
                                        Slot::leftCenter,  Slot::leftTop};
constexpr std::array<std::string_view, 8> kSlotTexts = {"top",          "right_top", "right_center",
                                                        "right_bottom", "bottom",    "left_bottom",
                                                        "left_center",  "left_top"};
constexpr std::array<Mode, 3> kAnchorModes = {Mode::follow, Mode::billboard, Mode::fixed};
constexpr std::array<std::string_view, 3> kAnchorModeTexts = {"follow", "billboard", "fixed"};

}  // namespace

std::span<const SceneDirectionalLabelSlot> allSceneDirectionalLabelSlots() {
    return kSlots;
}

std::span<const SceneDirectionalLabelAnchorMode> allSceneDirectionalLabelAnchorModes() {
    return kAnchorModes;
}

std::string_view toString(SceneDirectionalLabelSlot slot) {
    return kSlotTexts[static_cast<std::size_t>(slot)];
}

std::optional<SceneDirectionalLabelSlot> sceneDirectionalLabelSlotFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kSlotTexts.size(); ++index) {
        if (kSlotTexts[index] == text) {
            return kSlots[index];
        }
    }
    return std::nullopt;
}

std::string_view toString(SceneDirectionalLabelAnchorMode mode) {
    return kAnchorModeTexts[static_cast<std::size_t>(mode)];
}

std::optional<SceneDirectionalLabelAnchorMode> sceneDirectionalLabelAnchorModeFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kAnchorModeTexts.size(); ++index) {
        if (kAnchorModeTexts[index] == text) {
            return kAnchorModes[index];
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene
