#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// Which of a device model's authored shadows is shown. Stored as the case name ("long" for
// `long_`, whose name is a C++ keyword).
enum class SceneDeviceShadowStyle { none, flat, long_, longAndSmooth, standing };

std::string_view toString(SceneDeviceShadowStyle style);
// Any text other than the five names gives nothing.
std::optional<SceneDeviceShadowStyle> sceneDeviceShadowStyleFromString(std::string_view text);

}  // namespace mirel::scene
