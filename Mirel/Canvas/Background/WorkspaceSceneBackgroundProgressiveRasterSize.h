#pragma once

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"

namespace mirel::canvas {

// The size of a quick preview raster: the requested aspect at a given long edge, kept out of the
// 2:1, 6:1 and 1:6 shapes that read as environment maps.
class WorkspaceSceneBackgroundProgressiveRasterSize {
public:
    WorkspaceSceneBackgroundProgressiveRasterSize() = delete;

    static WorkspaceSceneSize make(WorkspaceSceneSize size, double longEdge);
};

}  // namespace mirel::canvas
