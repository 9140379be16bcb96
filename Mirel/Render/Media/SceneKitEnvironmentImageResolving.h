#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Engine/ImageData.h"

namespace mirel::scene {
struct SceneEnvironmentSettings;
}

namespace mirel::render {

// Resolves the environment lighting image of environment settings (a gradient, a preset or an
// imported image), as the scene building blocks' environment content resolver does. The offline
// render resources hold one for all sessions.
class SceneKitEnvironmentImageResolving {
public:
    virtual ~SceneKitEnvironmentImageResolving() = default;
    // Nothing for a transparent environment.
    virtual std::optional<engine::ImageData> image(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<std::filesystem::path>& importedImage, std::stop_token stop) = 0;
};

}  // namespace mirel::render
