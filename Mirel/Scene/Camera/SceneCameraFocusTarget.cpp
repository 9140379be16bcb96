/*
 * Maps the focus target to its stored text and back by exact comparison. Both directions share the
 * two constants below, so text from toString reads back as the same target.
 */
#include "Mirel/Scene/Camera/SceneCameraFocusTarget.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kCenter = "center";
constexpr std::string_view kCustom = "custom";
}  // namespace

std::string_view toString(SceneCameraFocusTarget target) {
    return target == SceneCameraFocusTarget::custom ? kCustom : kCenter;
}

std::optional<SceneCameraFocusTarget> sceneCameraFocusTargetFromString(std::string_view text) {
    if (text == kCenter) {
        return SceneCameraFocusTarget::center;
    }
    if (text == kCustom) {
        return SceneCameraFocusTarget::custom;
    }
    return std::nullopt;
}

}  // namespace mirel::scene
