#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// Where an imported media file is used: a background media slot, the environment image or the
// media of one device screen.
enum class SceneProjectMediaDestination { background, environment, screen };

// Raw texts "background", "environment", "screen"; any other text is no destination.
std::string_view toString(SceneProjectMediaDestination destination);
std::optional<SceneProjectMediaDestination> sceneProjectMediaDestinationFromString(
    std::string_view text);

}  // namespace mirel::scene
