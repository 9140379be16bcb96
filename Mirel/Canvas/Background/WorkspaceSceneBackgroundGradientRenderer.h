#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Engine/ImageData.h"

namespace mirel::scene {
struct SceneBackgroundSettings;
}

namespace mirel::canvas {

// Rasterises gradient backgrounds. The live canvas, the environment resolver, offline rendering
// and the preset thumbnails all draw through `image`, so they produce identical pixels.
class WorkspaceSceneBackgroundGradientRenderer {
public:
    WorkspaceSceneBackgroundGradientRenderer() = delete;

    // Whole-pixel dimensions of a raster.
    struct Dimensions {
        int width = 0;
        int height = 0;
        friend bool operator==(const Dimensions&, const Dimensions&) = default;
    };

    // Sides above this are refused: a raster that large is a mistake, not a background.
    static constexpr int kMaximumSide = 16'384;

    // The gradient of linear, radial or gradient preset settings as 8-bit sRGB with straight
    // alpha, rows from the top; with noise when the settings ask for it (never for environment
    // panoramas). Nothing for other modes, unusable sizes, or when `stop` is requested before the
    // first row, between rows or after the last.
    static std::optional<engine::ImageData> image(const scene::SceneBackgroundSettings& settings,
                                                  WorkspaceSceneSize rasterSize,
                                                  std::stop_token stop = {});

    // Width and height rounded to whole pixels; an environment map is made exactly 2:1 from the
    // longer side. Nothing unless both sides are finite and at least 1 (and at most kMaximumSide).
    static std::optional<Dimensions> dimensions(WorkspaceSceneSize size, bool isEnvironmentMap);

    // 0 for v <= 0, else round(min(v, 1) * 255) with halves away from zero.
    static std::uint8_t byte(float value);

    // The image with random noise laid over it in overlay blend mode at full strength. The noise
    // is a fixed pattern (a hash of the pixel position), so a render is reproducible. Nothing for
    // an image that is not 8-bit sRGB.
    static std::optional<engine::ImageData> imageAddingOverlayNoise(const engine::ImageData& image);
};

}  // namespace mirel::canvas
