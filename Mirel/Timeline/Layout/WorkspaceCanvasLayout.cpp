/*
 * Insets the container by the margin, sizes the canvas from the available height, then narrows it
 * if the available width is smaller.
 */
#include "Mirel/Timeline/Layout/WorkspaceCanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace mirel::timeline {

double WorkspaceCanvasLayout::margin(double containerWidth, double containerHeight) {
    // A smaller side of 800 gives 9.6, 500 gives 6 and is raised to 8, 1200 gives 14.4 and is cut
    // to 12.
    const double margin = std::min(containerWidth, containerHeight) * 0.012;
    // Not a number (or below the floor) becomes the floor.
    return std::isnan(margin) || margin < 8 ? 8 : std::min(margin, 12.0);
}

WorkspaceCanvasLayout::WorkspaceCanvasLayout(double containerWidth, double containerHeight,
                                             std::int64_t canvasWidth, std::int64_t canvasHeight) {
    const double inset = margin(containerWidth, containerHeight);
    // In a container 10 wide the margins leave -6, which becomes 1, so the size stays positive.
    const double availableWidth = std::max(containerWidth - 2 * inset, 1.0);
    const double availableHeight = std::max(containerHeight - 2 * inset, 1.0);
    const double aspect = std::max(static_cast<double>(canvasWidth) /
                                       static_cast<double>(std::max<std::int64_t>(canvasHeight, 1)),
                                   0.01);
    width = std::min(availableHeight * aspect, availableWidth);
    // Derived from the final width, so the ratio also holds after narrowing.
    height = width / aspect;
    centerX = inset + availableWidth * 0.5;
    centerY = containerHeight * 0.5;
}

}  // namespace mirel::timeline
