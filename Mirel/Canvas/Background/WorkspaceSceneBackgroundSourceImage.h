#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Mirel/Engine/ImageData.h"

namespace mirel::canvas {

// A 2D affine transform in the convention of a video track's preferred transform: a point
// (x, y) of an image whose origin is its top-left corner maps to
// (a x + c y + tx, b x + d y + ty).
struct WorkspaceSceneAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    friend bool operator==(const WorkspaceSceneAffineTransform&,
                           const WorkspaceSceneAffineTransform&) = default;
};

// An engine image moved as WorkspaceSceneBackgroundSourceImage::transformed() moves a picture,
// still in its own pixel format, with the pixel scale that transformed() gives.
struct WorkspaceSceneBackgroundTransformedFrame {
    engine::ImageData image;
    double pixelScale = 1;
};

// A picture ready for composition: linear-light sRGB primaries with premultiplied alpha, four
// floats per pixel, rows from the top. `pixelScale` is how many of its pixels span one pixel of
// the file it was decoded from (below 1 when the decoder reduced it to stay within its pixel
// cap), so that radii given in file pixels keep their look.
struct WorkspaceSceneBackgroundSourceImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    double pixelScale = 1;

    bool isEmpty() const { return width < 1 || height < 1; }

    // A transformed picture larger than this many pixels is refused (a transform that scales up).
    static constexpr double kMaximumTransformedPixels = 268'435'456;

    // Converts a 2D engine image (any pixel format; 8-bit formats are read as sRGB-encoded
    // colour, straight alpha). Nothing for a cube map or malformed data.
    static std::optional<WorkspaceSceneBackgroundSourceImage> fromImageData(
        const engine::ImageData& image);
    // Whether fromImageData() converts `image`.
    static bool convertible(const engine::ImageData& image);
    // The `count` pixels of a convertible `image` from pixel `first` on (rows follow each other),
    // converted as fromImageData() converts them, four floats each at `out`.
    static void convertPixels(const engine::ImageData& image, std::size_t first, std::size_t count,
                              float* out);

    // The picture as the transform shows it, moved so its bounding box starts at the origin.
    // Pixels are taken by nearest sampling, exact for the quarter turns and mirrors of video
    // tracks. Nothing when the transform is singular or the result would be empty or huge.
    std::optional<WorkspaceSceneBackgroundSourceImage> transformed(
        const WorkspaceSceneAffineTransform& transform) const;
    // transformed() of fromImageData(image) before its conversion: the image's own pixels moved
    // (a quarter-turned 4K frame is 33 MB of bytes instead of twice 133 MB of floats). Nothing
    // where fromImageData() or transformed() gives nothing.
    static std::optional<WorkspaceSceneBackgroundTransformedFrame> transformedFrame(
        const engine::ImageData& image, const WorkspaceSceneAffineTransform& transform);
};

}  // namespace mirel::canvas
