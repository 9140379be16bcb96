/*
 * Fits a size's aspect to a long edge in whole pixels, then nudges one side by a pixel if the
 * result lands on a reserved shape.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveRasterSize.h"

#include <algorithm>
#include <cmath>

namespace mirel::canvas {

WorkspaceSceneSize WorkspaceSceneBackgroundProgressiveRasterSize::make(WorkspaceSceneSize size,
                                                                       double longEdge) {
    // A height of 1 or less counts as 1, which avoids dividing by zero.
    const double aspect = size.height > 1 ? size.width / size.height : size.width;
    double width = 0;
    double height = 0;
    if (aspect >= 1) {
        width = std::max(1.0, std::round(longEdge));
        height = std::max(1.0, std::round(longEdge / aspect));
    } else {
        width = std::max(1.0, std::round(longEdge * aspect));
        height = std::max(1.0, std::round(longEdge));
    }
    // Tested after rounding: 1000 x 500 at long edge 160 gives 160 x 80, then 160 x 81.
    if (width == 2 * height || width == 6 * height) {
        height += 1;
    } else if (height == 6 * width) {
        width += 1;
    }
    return {width, height};
}

}  // namespace mirel::canvas
