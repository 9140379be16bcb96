/*
 * Works out how a screen is laid out against the way its model is built, and turns composed pixels
 * to match. The shown orientation comes first; it decides whether the raster's sides are swapped.
 * Everything here is a pure function of its arguments, with no shared state.
 */
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace mirel::canvas::DeviceScreenRasterizer {

namespace {
// Strictly wider: a square surface, say 1000 x 1000, counts as built portrait.
bool isBuiltLandscape(const catalog::ValidatedBundledDeviceScreenSurface& surface) {
    return surface.pixelWidth > surface.pixelHeight;
}
}  // namespace

bool isTurnedFromModel(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                       scene::SceneDeviceScreenOrientation orientation) {
    // The two booleans differ exactly when a turn is needed: landscape on a 1179 x 2556 surface is
    // true against false, so turned; landscape on a 2556 x 1179 one is not.
    return (orientation == scene::SceneDeviceScreenOrientation::landscape) !=
           isBuiltLandscape(surface);
}

scene::SceneDeviceScreenOrientation shownOrientation(
    const catalog::ValidatedBundledDeviceScreenSurface& surface,
    const scene::SceneDeviceScreenPresentation& presentation) {
    if (presentation.orientationPolicy == scene::SceneDeviceScreenOrientationPolicy::automatic) {
        // A screen built landscape (a laptop's) never turns its body for a portrait picture: the
        // content mode fits or fills the picture into the screen as it is built.
        if (isBuiltLandscape(surface)) {
            return scene::SceneDeviceScreenOrientation::landscape;
        }
        // Reached only for a surface built portrait, so portrait here means unturned. A settled
        // picture falls through to the stored orientation.
        if (!presentation.automaticOrientation) {
            return scene::SceneDeviceScreenOrientation::portrait;
        }
    }
    return presentation.orientation;
}

ScreenRasterSize rasterSize(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                            scene::SceneDeviceScreenOrientation orientation, double longEdgeLimit) {
    // The floor of 1 keeps the division by the longer side below away from zero.
    double width = std::max(static_cast<double>(surface.pixelWidth), 1.0);
    double height = std::max(static_cast<double>(surface.pixelHeight), 1.0);
    if (isTurnedFromModel(surface, orientation)) {
        std::swap(width, height);
    }
    // For 1179 x 2556 shown landscape with a limit of 1024, the sides swap to 2556 x 1179, the
    // scale is about 0.4006 and the raster is 1024 x 472. A surface already within the limit keeps
    // scale 1.
    const double scale = std::min(longEdgeLimit / std::max(width, height), 1.0);
    const auto side = [&](double length) {
        const double rounded = std::round(length * scale);
        // Converting a NaN or infinite double to int is undefined, so such a side becomes 1 first.
        return static_cast<int>(std::max(std::isfinite(rounded) ? rounded : 1.0, 1.0));
    };
    return {side(width), side(height)};
}

std::optional<engine::ImageData> rotate(const engine::ImageData& image, int quarterTurns) {
    // Masking the low two bits also wraps negative counts: -1 gives 3 and 5 gives 1, where the %
    // operator would leave -1 negative.
    const int turns = quarterTurns & 3;
    if (turns == 0) {
        return image;
    }
    if (image.width <= 0 || image.height <= 0 || image.isCubeMap() || !image.isValid()) {
        return std::nullopt;
    }
    const std::size_t pixelBytes = engine::bytesPerPixel(image.format);
    const int width = image.width;
    const int height = image.height;
    engine::ImageData rotated;
    rotated.format = image.format;
    rotated.width = turns == 2 ? width : height;
    rotated.height = turns == 2 ? height : width;
    rotated.bytes.resize(image.bytes.size());
    for (int y = 0; y < rotated.height; ++y) {
        for (int x = 0; x < rotated.width; ++x) {
            // The source pixel that lands at (x, y), rows counted from the top.
            int sx = 0;
            int sy = 0;
            switch (turns) {
                case 1:  // counter-clockwise: the top row becomes the left column
                    // For a 3 x 2 image the result is 2 x 3: its top left pixel comes from (2, 0),
                    // the source's top right, and its bottom left from (0, 0).
                    sx = width - 1 - y;
                    sy = x;
                    break;
                case 2:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                default:  // three quarter turns: clockwise
                    // With the same 3 x 2 image, the top left pixel comes from (0, 1), the
                    // source's bottom left.
                    sx = y;
                    sy = height - 1 - x;
                    break;
            }
            // Pixels move as opaque bytes, so channel layout does not matter. Both offsets assume
            // rows packed without padding, and the cast makes the multiplication run in size_t
            // rather than int.
            std::memcpy(
                rotated.bytes.data() +
                    (static_cast<std::size_t>(y) * rotated.width + x) * pixelBytes,
                image.bytes.data() + (static_cast<std::size_t>(sy) * width + sx) * pixelBytes,
                pixelBytes);
        }
    }
    return rotated;
}

}  // namespace mirel::canvas::DeviceScreenRasterizer
