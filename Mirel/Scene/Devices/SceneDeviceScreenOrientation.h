#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// The orientation in effect on a device screen.
enum class SceneDeviceScreenOrientation { portrait, landscape };

// How a screen's orientation is chosen: settled automatically from its media, or fixed.
enum class SceneDeviceScreenOrientationPolicy { automatic, portrait, landscape };

// Stored texts ("portrait", "landscape", "automatic"); any other text gives nothing.
std::string_view toString(SceneDeviceScreenOrientation orientation);
std::string_view toString(SceneDeviceScreenOrientationPolicy policy);
std::optional<SceneDeviceScreenOrientation> sceneDeviceScreenOrientationFromString(
    std::string_view text);
std::optional<SceneDeviceScreenOrientationPolicy> sceneDeviceScreenOrientationPolicyFromString(
    std::string_view text);

// The fixed policy that keeps the given orientation.
SceneDeviceScreenOrientationPolicy fixedOrientationPolicy(SceneDeviceScreenOrientation orientation);

}  // namespace mirel::scene
