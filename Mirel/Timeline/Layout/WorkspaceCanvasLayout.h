#pragma once

#include <cstdint>

namespace mirel::timeline {

// Fits the scene's canvas, at the document's aspect ratio, into the area a workspace window gives
// the canvas view, leaving a margin of 1.2 % of the smaller side (8 to 12 pt), and says where the
// fitted canvas sits in the container's coordinates. The canvas view lays out its 3D view, input
// layer, guides and overlays with it. A pure value; evaluated on the main thread.
struct WorkspaceCanvasLayout {
    double width = 0;
    double height = 0;
    double centerX = 0;
    double centerY = 0;

    // Only the canvas's pixel width and height are used; a height of 0 counts as 1.
    WorkspaceCanvasLayout(double containerWidth, double containerHeight, std::int64_t canvasWidth,
                          std::int64_t canvasHeight);

    static double margin(double containerWidth, double containerHeight);
};

}  // namespace mirel::timeline
