#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// One press of a rotation button of the camera inspector; stored as the case name.
enum class SceneCameraRotationCommand {
    pitchUp,
    pitchDown,
    yawLeft,
    yawRight,
    rollLeft,
    rollRight,
    reset
};

std::string_view toString(SceneCameraRotationCommand command);
// Nothing for any text that is not one of the seven case names.
std::optional<SceneCameraRotationCommand> sceneCameraRotationCommandFromString(
    std::string_view text);

}  // namespace mirel::scene
