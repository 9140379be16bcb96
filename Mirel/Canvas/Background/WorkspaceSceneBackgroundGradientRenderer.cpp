/*
 * Fills an 8-bit RGBA image from a gradient, one pixel centre at a time, and can lay a repeatable
 * noise pattern over it. `image` builds the gradient first because that decides whether the raster
 * becomes a 2:1 panorama, then settles the size, fills the rows and adds noise last. Results
 * depend only on the arguments, since no state is kept between calls. A stop request is polled
 * between rows, but not while noise is being added.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradient.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {

namespace {

using Gradient = WorkspaceSceneBackgroundGradient;
using GradientRenderer = WorkspaceSceneBackgroundGradientRenderer;

// A well-mixed 32-bit hash (lowbias32 by Chris Wellons) of a pixel position and channel.
std::uint32_t hash(std::uint32_t x) {
    // Each step can be undone (a shift folded in by xor, or a multiplication by an odd number), so
    // different inputs never collapse to the same output.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Row and channel are packed as row * 4 + channel, which keeps channels 0 to 3 of each row apart,
// and hashed before the column is mixed in. The unsigned casts make overflow wrap in a defined
// way.
float noiseValue(int column, int row, int channel) {
    const std::uint32_t seed =
        hash(static_cast<std::uint32_t>(column) * 0x9E3779B1U ^
             hash(static_cast<std::uint32_t>(row) * 4U + static_cast<std::uint32_t>(channel)));
    // Keeps the top 24 bits, which a float holds exactly. Dividing by 2^24 - 1 makes both 0 and 1
    // reachable.
    return static_cast<float>(seed >> 8) / 16777215.0f;
}

}  // namespace

std::optional<GradientRenderer::Dimensions> GradientRenderer::dimensions(WorkspaceSceneSize size,
                                                                         bool isEnvironmentMap) {
    // The finite test must come first among the checks, as a NaN side would pass both comparisons
    // with 1.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 ||
        size.height < 1) {
        return std::nullopt;
    }
    if (isEnvironmentMap) {
        const double longer = std::round(std::max(size.width, size.height));
        // Compared while still a double, because converting a value too large for int is
        // undefined.
        if (longer > kMaximumSide) {
            return std::nullopt;
        }
        const int l = static_cast<int>(longer);
        // Only the longer side counts, and an odd one loses a pixel: 1001 gives 1000 x 500, and
        // 1920 x 1080 gives 1920 x 960. Sides of 1 to 3 end up as 2 x 1.
        const int width = std::max(l, 2) / 2 * 2;
        const int height = l >= 4 ? l / 2 : 1;
        return Dimensions{width, height};
    }
    const double width = std::max(1.0, std::round(size.width));
    const double height = std::max(1.0, std::round(size.height));
    if (width > kMaximumSide || height > kMaximumSide) {
        return std::nullopt;
    }
    return Dimensions{static_cast<int>(width), static_cast<int>(height)};
}

std::uint8_t GradientRenderer::byte(float value) {
    // Written as a negated test so that NaN also gives 0 instead of reaching the integer
    // conversion.
    if (!(value > 0)) {
        return 0;
    }
    const float scaled = std::round(std::min(value, 1.0f) * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

std::optional<engine::ImageData> GradientRenderer::image(
    const scene::SceneBackgroundSettings& settings, WorkspaceSceneSize rasterSize,
    std::stop_token stop) {
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    const std::optional<Gradient> gradient = Gradient::make(settings);
    if (!gradient) {
        return std::nullopt;
    }
    const std::optional<Dimensions> size = dimensions(rasterSize, gradient->isThreeDimensional);
    if (!size) {
        return std::nullopt;
    }
    const int width = size->width;
    const int height = size->height;
    engine::ImageData image;
    image.width = width;
    image.height = height;
    image.format = engine::PixelFormat::rgba8SRGB;
    // Widened before multiplying: at the largest sides the byte count is 2^30, and sizes and
    // offsets are kept in `size_t` throughout.
    image.bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // The whole-pixel size, not the requested one, so the geometry matches the pixels actually
    // written.
    const Gradient::Point raster{static_cast<float>(width), static_cast<float>(height)};
    for (int j = 0; j < height; ++j) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        // Row j counts from the bottom; the image's rows run from the top.
        std::uint8_t* row =
            image.bytes.data() + static_cast<std::size_t>(height - 1 - j) * width * 4;
        // Samples at pixel centres. With a height of 4, j 0 has y 0.125 and is written to the last
        // row of the image.
        const float y = (static_cast<float>(j) + 0.5f) / static_cast<float>(height);
        for (int i = 0; i < width; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(width);
            const Gradient::Color c = gradient->color({x, y}, raster);
            row[i * 4 + 0] = byte(c.red);
            row[i * 4 + 1] = byte(c.green);
            row[i * 4 + 2] = byte(c.blue);
            row[i * 4 + 3] = byte(c.alpha);
        }
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (gradient->noiseEnabled && !gradient->isThreeDimensional) {
        // If the noise step declines the image, the plain gradient is returned rather than
        // nothing.
        if (std::optional<engine::ImageData> noisy = imageAddingOverlayNoise(image)) {
            return noisy;
        }
    }
    return image;
}

std::optional<engine::ImageData> GradientRenderer::imageAddingOverlayNoise(
    const engine::ImageData& image) {
    // The loop below assumes a single face with four bytes per pixel, so other layouts are turned
    // away before any byte is touched.
    if (image.format != engine::PixelFormat::rgba8SRGB || image.isCubeMap() || !image.isValid()) {
        return std::nullopt;
    }
    engine::ImageData result = image;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            std::uint8_t* pixel =
                result.bytes.data() + (static_cast<std::size_t>(row) * image.width + column) * 4;
            const Gradient::Color backdrop{pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f,
                                           pixel[3] / 255.0f};
            // The noise has a random alpha too, so its strength varies from pixel to pixel. An
            // opaque pixel stays opaque, while a fully transparent one takes on the noise's own
            // colour and alpha.
            const Gradient::Color noise{noiseValue(column, row, 0), noiseValue(column, row, 1),
                                        noiseValue(column, row, 2), noiseValue(column, row, 3)};
            const Gradient::Color c = Gradient::Color::compositing(
                noise, backdrop, scene::SceneGradientPresetBlendMode::overlay);
            pixel[0] = byte(c.red);
            pixel[1] = byte(c.green);
            pixel[2] = byte(c.blue);
            pixel[3] = byte(c.alpha);
        }
    }
    return result;
}

}  // namespace mirel::canvas
