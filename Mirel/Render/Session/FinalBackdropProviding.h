#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Engine/Color.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"

namespace mirel::engine {
class Image;
class Scene;
struct ImageData;
}  // namespace mirel::engine

namespace mirel::scene {
struct SceneBackgroundColor;
struct SceneBackgroundMediaPresentation;
struct SceneBackgroundSettings;
struct SceneEnvironmentSettings;
struct SceneSkyBackgroundSettings;
}  // namespace mirel::scene

namespace mirel::render {

// The environment resolver's own failure: an environment image that cannot be found, read or
// decoded. The session reports it as its environment failure.
class FinalEnvironmentContentError : public std::exception {
public:
    explicit FinalEnvironmentContentError(std::string detail) : detail_(std::move(detail)) {}
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    std::string detail_;
};

// The contents of a reflection probe or lighting environment: a colour or an image.
struct FinalEnvironmentContents {
    std::optional<engine::Color> color;
    std::shared_ptr<engine::Image> image;
    bool isCubeMap = false;
};

// The canvas's background, sky and environment building blocks as the offline session uses
// them: gradient and media composition, sky textures, environment images and the reflection
// probe. Caches (sky textures, environment images) live behind it and are shared by exports.
class FinalBackdropProviding {
public:
    virtual ~FinalBackdropProviding() = default;

    // The gradient of a linear, radial or preset background rasterised at the size; none when it
    // cannot be made.
    virtual std::optional<engine::ImageData> gradientImage(
        const scene::SceneBackgroundSettings& settings, int width, int height,
        std::stop_token stop) = 0;
    // The picture blurred, saturated, fitted and scaled into the raster over the colour, placed
    // vertically by the scroll progress when given; none when cancelled or nothing can be made.
    virtual std::optional<engine::ImageData> composeMedia(
        const engine::ImageData& source,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, int width, int height,
        std::optional<double> verticalScrollProgress, std::stop_token stop) = 0;
    // The procedural sky cube map of the sky's twelve parameters; null when it cannot be made.
    virtual std::shared_ptr<engine::Image> skyTexture(const scene::SceneSkyBackgroundSettings& sky,
                                                      std::stop_token stop) = 0;
    // The environment image for the settings (none for a transparent environment); `imageFile`
    // is the imported image, read through the package's safe handle with a decode pixel cap, or
    // none. Throws
    // FinalEnvironmentContentError for content that cannot be loaded, or
    // support::OperationCancelled.
    virtual std::optional<FinalEnvironmentContents> environmentImage(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<FinalMediaLocation>& imageFile, std::stop_token stop) = 0;
    // The image the reflection probe shows for the settings, or none; throws like
    // environmentImage.
    virtual std::optional<FinalEnvironmentContents> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop) = 0;
    // A colour when the environment is a flat, noiseless, two-dimensional linear gradient.
    virtual std::optional<engine::Color> solidColorContents(
        const scene::SceneEnvironmentSettings& settings) = 0;
    // Creates, updates or (when disabled) removes the "reflection probe" node of the scene.
    virtual void synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                            engine::Scene& scene) = 0;
    // Gives the "reflection probe" node's probe the contents (nothing without that node).
    virtual void synchronizeProbeEnvironment(const FinalEnvironmentContents& contents,
                                             engine::Scene& scene) = 0;
};

}  // namespace mirel::render
