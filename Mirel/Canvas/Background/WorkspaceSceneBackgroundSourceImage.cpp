/*
 * Converts engine images to premultiplied linear floats and moves pictures through affine
 * transforms. Both transform routes, one on converted floats and one on an image's raw bytes,
 * share the same geometry and sampling helpers, so they place pixels identically. The geometry
 * step runs first and refuses unusable transforms before any result buffer is allocated. Sampling
 * then walks the result's pixels and looks each one up in the source, leaving the ones with no
 * source pixel at their zero fill.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"
#include "Mirel/Engine/Color.h"

namespace mirel::canvas {

// convertPixels() reads the bytes without bounds checks of its own, so its callers depend on this
// test.
bool WorkspaceSceneBackgroundSourceImage::convertible(const engine::ImageData& image) {
    return image.isValid() && !image.isCubeMap() && image.width >= 1 && image.height >= 1;
}

namespace {

// 8-bit values go through tables: decoding a photo or a video frame touches millions of them.
struct SourceImageByteTables {
    std::array<float, 256> srgbToLinear{};
    std::array<float, 256> unit{};  // code / 255
};

// Built once, on the first call; C++ makes the initialisation of a local static thread-safe, so
// concurrent conversions can share the tables.
const SourceImageByteTables& sourceImageByteTables() {
    static const SourceImageByteTables tables = [] {
        SourceImageByteTables values;
        for (int i = 0; i < 256; ++i) {
            const auto index = static_cast<std::size_t>(i);
            values.unit[index] = static_cast<float>(i) / 255.0f;
            values.srgbToLinear[index] = engine::srgbToLinear(values.unit[index]);
        }
        return values;
    }();
    return tables;
}

// 8-bit pixels through a colour table and the unit table for alpha; every value is finite and
// within 0...1, so nothing needs clamping.
void convertBytePixels(const std::uint8_t* from, std::size_t count, float* to,
                       const std::array<float, 256>& colour, const std::array<float, 256>& unit) {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
        // Alpha is a plain fraction in both 8-bit formats and never goes through the sRGB curve:
        // code 51 is 0.2.
        const float alpha = unit[from[3]];
        to[0] = colour[from[0]] * alpha;
        to[1] = colour[from[1]] * alpha;
        to[2] = colour[from[2]] * alpha;
        to[3] = alpha;
    }
}

// Straight float colour to premultiplied, with non-finite values taken as 0 and alpha clamped.
void premultiplySourceImagePixel(const float rgba[4], float* to) {
    // The finite test has to come before the clamp, because clamping NaN returns NaN. An infinite
    // alpha therefore becomes 0, not 1.
    const float alpha = std::clamp(std::isfinite(rgba[3]) ? rgba[3] : 0.0f, 0.0f, 1.0f);
    for (std::size_t k = 0; k < 3; ++k) {
        const float value = std::isfinite(rgba[k]) ? rgba[k] : 0.0f;
        // Colour is not clamped, so float images keep values above 1 or below 0.
        to[k] = value * alpha;
    }
    to[3] = alpha;
}

}  // namespace

void WorkspaceSceneBackgroundSourceImage::convertPixels(const engine::ImageData& image,
                                                        std::size_t first, std::size_t count,
                                                        float* out) {
    const SourceImageByteTables& tables = sourceImageByteTables();
    switch (image.format) {
        case engine::PixelFormat::rgba8SRGB:
            convertBytePixels(image.bytes.data() + first * 4, count, out, tables.srgbToLinear,
                              tables.unit);
            return;
        case engine::PixelFormat::rgba8Linear:
            // Linear bytes need only scaling, so the unit table serves as the colour table too.
            convertBytePixels(image.bytes.data() + first * 4, count, out, tables.unit, tables.unit);
            return;
        case engine::PixelFormat::rgba16Float:
            for (std::size_t i = first; i < first + count; ++i) {
                float rgba[4];
                for (std::size_t k = 0; k < 4; ++k) {
                    std::uint16_t half = 0;
                    // Channel k of pixel i starts at byte (i * 4 + k) * 2, so channel 1 of pixel 3
                    // is at byte 26. Copying with memcpy avoids any alignment demand on the byte
                    // buffer.
                    std::memcpy(&half, image.bytes.data() + (i * 4 + k) * 2, 2);
                    rgba[k] = floatFromHalf(half);
                }
                premultiplySourceImagePixel(rgba, out + (i - first) * 4);
            }
            return;
        case engine::PixelFormat::rgba32Float:
            for (std::size_t i = first; i < first + count; ++i) {
                float rgba[4];
                std::memcpy(rgba, image.bytes.data() + i * 16, 16);
                // The source is indexed from the start of the image but the output from `first`,
                // so `out` needs room for only `count` pixels.
                premultiplySourceImagePixel(rgba, out + (i - first) * 4);
            }
            return;
    }
}

std::optional<WorkspaceSceneBackgroundSourceImage>
WorkspaceSceneBackgroundSourceImage::fromImageData(const engine::ImageData& image) {
    if (!convertible(image)) {
        return std::nullopt;
    }
    WorkspaceSceneBackgroundSourceImage source;
    source.width = image.width;
    source.height = image.height;
    // Widened before multiplying, so large dimensions do not overflow int.
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    source.pixels.resize(count * 4);
    convertPixels(image, 0, count, source.pixels.data());
    return source;
}

namespace {

// Where a transform puts a picture: the size of its bounding box (moved to the origin) and how
// each of its pixels is found in the source.
struct SourceImageTransformGeometry {
    int width = 0;
    int height = 0;
    // Kept with its sign, which is negative for a mirror, because the inverse mapping divides by
    // it.
    double determinant = 1;
    double minX = 0;
    double minY = 0;
};

// Maps the four corners forward and takes their extent. A 1920 x 1080 picture under the quarter
// turn a = 0, b = 1, c = -1, d = 0, tx = 1080 spans x 0 to 1080 and y 0 to 1920, giving a 1080 x
// 1920 result with determinant 1.
std::optional<SourceImageTransformGeometry> sourceImageTransformGeometry(
    int width, int height, const WorkspaceSceneAffineTransform& t) {
    const double determinant = t.a * t.d - t.b * t.c;
    // A determinant near zero flattens the picture to a line or point, and the inverse mapping
    // would divide by it.
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-12) {
        return std::nullopt;
    }
    // Bounding box of the transformed picture.
    const double xs[4] = {0, static_cast<double>(width), 0, static_cast<double>(width)};
    const double ys[4] = {0, 0, static_cast<double>(height), static_cast<double>(height)};
    // Starting from the infinities lets the first corner set all four bounds.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const double x = t.a * xs[i] + t.c * ys[i] + t.tx;
        const double y = t.b * xs[i] + t.d * ys[i] + t.ty;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double outWidth = std::round(maxX - minX);
    const double outHeight = std::round(maxY - minY);
    // Checked while still doubles, before the casts to int. With both sides at least 1, the cap on
    // the product also bounds each side, so the casts fit.
    if (!std::isfinite(outWidth) || !std::isfinite(outHeight) || outWidth < 1 || outHeight < 1 ||
        outWidth * outHeight > WorkspaceSceneBackgroundSourceImage::kMaximumTransformedPixels) {
        return std::nullopt;
    }
    return SourceImageTransformGeometry{static_cast<int>(outWidth), static_cast<int>(outHeight),
                                        determinant, minX, minY};
}

// Calls `copy(sourcePixel, resultPixel)` (indices, rows following each other) for every pixel of
// the transformed picture that takes a source pixel, by nearest sampling.
template <typename Copy>
void forEachTransformedPixel(const SourceImageTransformGeometry& g, int width, int height,
                             const WorkspaceSceneAffineTransform& t, Copy copy) {
    for (int row = 0; row < g.height; ++row) {
        for (int column = 0; column < g.width; ++column) {
            // Inverse mapping of the output pixel's centre into the source.
            const double x = column + 0.5 + g.minX - t.tx;
            const double y = row + 0.5 + g.minY - t.ty;
            // Inverse of the 2 x 2 part. For the quarter turn above, output pixel (0, 0) has x =
            // 0.5 - 1080 = -1079.5 and y = 0.5, so sx = 0.5 and sy = 1079.5: the source's
            // bottom-left pixel lands at the top left.
            const double sx = (t.d * x - t.c * y) / g.determinant;
            const double sy = (-t.b * x + t.a * y) / g.determinant;
            // floor, not truncation: -0.3 must become -1 and be rejected below, whereas truncation
            // would give 0 and repeat the edge pixel.
            const auto sourceColumn = static_cast<long long>(std::floor(sx));
            const auto sourceRow = static_cast<long long>(std::floor(sy));
            // Happens where the bounding box is larger than the picture, as in the corners left by
            // a 45-degree turn.
            if (sourceColumn < 0 || sourceRow < 0 || sourceColumn >= width || sourceRow >= height) {
                continue;
            }
            copy(static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(sourceColumn),
                 static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) +
                     static_cast<std::size_t>(column));
        }
    }
}

}  // namespace

// Works on premultiplied floats that are already converted, copying whole pixels without blending,
// so colour and alpha stay matched.
std::optional<WorkspaceSceneBackgroundSourceImage> WorkspaceSceneBackgroundSourceImage::transformed(
    const WorkspaceSceneAffineTransform& t) const {
    if (isEmpty()) {
        return std::nullopt;
    }
    const std::optional<SourceImageTransformGeometry> geometry =
        sourceImageTransformGeometry(width, height, t);
    if (!geometry) {
        return std::nullopt;
    }
    WorkspaceSceneBackgroundSourceImage result;
    result.width = geometry->width;
    result.height = geometry->height;
    // The determinant scales area, so its square root scales length: a = d = 0.5 gives 0.25 and
    // halves the pixel scale. The absolute value admits mirrors.
    result.pixelScale = pixelScale * std::sqrt(std::abs(geometry->determinant));
    // The zero fill is what the skipped pixels keep: transparent black.
    result.pixels.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0.0f);
    forEachTransformedPixel(*geometry, width, height, t, [&](std::size_t from, std::size_t to) {
        std::copy_n(pixels.data() + from * 4, 4, result.pixels.data() + to * 4);
    });
    return result;
}

// Takes the same steps as transformed() but copies undecoded pixels, so the result keeps its
// encoding and straight alpha and still has to go through convertPixels() before composition.
std::optional<WorkspaceSceneBackgroundTransformedFrame>
WorkspaceSceneBackgroundSourceImage::transformedFrame(const engine::ImageData& image,
                                                      const WorkspaceSceneAffineTransform& t) {
    if (!convertible(image)) {
        return std::nullopt;
    }
    const std::optional<SourceImageTransformGeometry> geometry =
        sourceImageTransformGeometry(image.width, image.height, t);
    if (!geometry) {
        return std::nullopt;
    }
    WorkspaceSceneBackgroundTransformedFrame result;
    result.image.width = geometry->width;
    result.image.height = geometry->height;
    result.image.format = image.format;
    // fromImageData() leaves the pixel scale at 1, so this factor alone matches what transformed()
    // would give.
    result.pixelScale = std::sqrt(std::abs(geometry->determinant));
    const std::size_t pixelBytes = engine::bytesPerPixel(image.format);
    // Zero bytes convert to transparent black in every format, as transformed() leaves them.
    result.image.bytes.assign(
        static_cast<std::size_t>(geometry->width) * geometry->height * pixelBytes, 0);
    // Indices count pixels, so both offsets are multiplied by the format's pixel size.
    forEachTransformedPixel(*geometry, image.width, image.height, t,
                            [&](std::size_t from, std::size_t to) {
                                std::copy_n(image.bytes.data() + from * pixelBytes, pixelBytes,
                                            result.image.bytes.data() + to * pixelBytes);
                            });
    return result;
}

}  // namespace mirel::canvas
