#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// What the depth of field focuses on: the view's centre or a distance the user chose.
enum class SceneCameraFocusTarget { center, custom };

std::string_view toString(SceneCameraFocusTarget target);
// Nothing for any text other than "center" and "custom".
std::optional<SceneCameraFocusTarget> sceneCameraFocusTargetFromString(std::string_view text);

}  // namespace mirel::scene
