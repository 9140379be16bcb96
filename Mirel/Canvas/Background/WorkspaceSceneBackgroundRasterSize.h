#pragma once

#include <optional>

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"

namespace mirel::canvas {

// Pixel sizes of background rasters. The engine, like the canvas it stands in for, must never be
// handed a background raster of exactly 2:1, 6:1 or 1:6: those shapes are reserved for
// environment panoramas and cube strips.
class WorkspaceSceneBackgroundRasterSize {
public:
    WorkspaceSceneBackgroundRasterSize() = delete;

    // The live canvas's background raster for a canvas size in points: 768 pixels along the
    // longer side, the other side rounded (at least 1), then kept out of the environment shapes.
    // Nothing when either side is not finite or not positive.
    static std::optional<WorkspaceSceneSize> preview(WorkspaceSceneSize canvasSize);

    // With w and h the whole parts of the sides: a width of 2 or 6 times the height makes the
    // height h + 1; otherwise a height of 6 times the width makes the width w + 1. Sides that are
    // not finite or beyond 64-bit range are returned unchanged.
    static WorkspaceSceneSize avoidingEnvironmentMapDimensions(WorkspaceSceneSize size);
};

}  // namespace mirel::canvas
