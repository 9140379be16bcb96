#pragma once

#include <optional>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"

namespace mirel::canvas {

struct ScreenRasterSize {
    int width = 1;
    int height = 1;

    friend bool operator==(const ScreenRasterSize&, const ScreenRasterSize&) = default;
};

// The pixel size at which screen media is composed, and quarter turns of a composed image.
namespace DeviceScreenRasterizer {

// The live canvas composes at a long edge of at most 1024 pixels, offline rendering at 2048.
inline constexpr double kCanvasLongEdgeLimit = 1024;
inline constexpr double kOfflineLongEdgeLimit = 2048;

// The surface's pixel size (each side at least 1), swapped for landscape so the raster is laid
// out as the screen is seen, scaled down (never up) to the long-edge limit, each side rounded
// (halves away from zero) and at least 1.
ScreenRasterSize rasterSize(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                            scene::SceneDeviceScreenOrientation orientation, double longEdgeLimit);

// The image turned counter-clockwise (as seen) by `quarterTurns` quarter turns, taken modulo 4
// (-1 is 3); the image itself for 0. Nothing for an empty or malformed image or a cube map.
std::optional<engine::ImageData> rotate(const engine::ImageData& image, int quarterTurns);

}  // namespace DeviceScreenRasterizer

}  // namespace mirel::canvas
