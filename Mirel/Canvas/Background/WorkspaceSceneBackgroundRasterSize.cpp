/*
 * Derives the canvas's background raster size by fitting the aspect to a fixed long edge and
 * passing the result through the shape check, which also works alone on any size.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundRasterSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirel::canvas {

namespace {

constexpr double kPreviewLongEdge = 768;

// Finite and small enough that 6 times its whole part stays within 64 bits.
bool isRepresentable(double value) {
    return std::isfinite(value) && std::abs(value) < 1e18;
}

}  // namespace

std::optional<WorkspaceSceneSize> WorkspaceSceneBackgroundRasterSize::preview(
    WorkspaceSceneSize canvasSize) {
    if (!std::isfinite(canvasSize.width) || !(canvasSize.width > 0) ||
        !std::isfinite(canvasSize.height) || !(canvasSize.height > 0)) {
        return std::nullopt;
    }
    // Both sides are finite and positive here, so 1000 x 500 gives aspect 2, then 768 x 384, and
    // finally 768 x 385.
    const double aspect = canvasSize.width / canvasSize.height;
    WorkspaceSceneSize size;
    if (aspect >= 1) {
        size = {kPreviewLongEdge, std::max(1.0, std::round(kPreviewLongEdge / aspect))};
    } else {
        size = {std::max(1.0, std::round(kPreviewLongEdge * aspect)), kPreviewLongEdge};
    }
    return avoidingEnvironmentMapDimensions(size);
}

WorkspaceSceneSize WorkspaceSceneBackgroundRasterSize::avoidingEnvironmentMapDimensions(
    WorkspaceSceneSize size) {
    // Must precede the casts, since converting an out-of-range double to an integer is undefined.
    if (!isRepresentable(size.width) || !isRepresentable(size.height)) {
        return size;
    }
    const auto w = static_cast<std::int64_t>(size.width);
    const auto h = static_cast<std::int64_t>(size.height);
    // Fractions are ignored, so 200.9 x 100.2 compares as 200 x 100 and becomes 200.9 x 101.
    if (w == 2 * h || w == 6 * h) {
        return {size.width, static_cast<double>(h + 1)};
    }
    if (h == 6 * w) {
        return {static_cast<double>(w + 1), size.height};
    }
    return size;
}

}  // namespace mirel::canvas
