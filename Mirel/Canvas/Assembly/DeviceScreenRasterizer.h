#pragma once

#include <optional>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"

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

// Whether a screen shown in `orientation` is a quarter turn away from the way its model is built:
// a screen wider than tall (a laptop's) is built landscape, any other (a phone's) portrait. Such a
// screen's raster is laid out turned, its image gets one more quarter turn and the body turns.
bool isTurnedFromModel(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                       scene::SceneDeviceScreenOrientation orientation);

// The orientation a screen is shown in: the presentation's, except under the automatic policy,
// where a screen built landscape (a laptop's) stays landscape whatever the picture, and a screen
// whose picture settled nothing (no media, or a picture close to square) stays as it is built.
// Only a fixed policy turns a screen built landscape.
scene::SceneDeviceScreenOrientation shownOrientation(
    const catalog::ValidatedBundledDeviceScreenSurface& surface,
    const scene::SceneDeviceScreenPresentation& presentation);

// The surface's pixel size (each side at least 1), swapped when the orientation turns the screen
// from its model so the raster is laid out as the screen is seen, scaled down (never up) to the
// long-edge limit, each side rounded (halves away from zero) and at least 1.
ScreenRasterSize rasterSize(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                            scene::SceneDeviceScreenOrientation orientation, double longEdgeLimit);

// The image turned counter-clockwise (as seen) by `quarterTurns` quarter turns, taken modulo 4
// (-1 is 3); the image itself for 0. Nothing for an empty or malformed image or a cube map.
std::optional<engine::ImageData> rotate(const engine::ImageData& image, int quarterTurns);

}  // namespace DeviceScreenRasterizer

}  // namespace mirel::canvas
