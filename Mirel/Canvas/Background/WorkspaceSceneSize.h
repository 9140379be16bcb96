#pragma once

namespace mirel::canvas {

// A size in pixels (or points) as the canvas computes it, before rounding to whole pixels.
struct WorkspaceSceneSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const WorkspaceSceneSize&, const WorkspaceSceneSize&) = default;
};

}  // namespace mirel::canvas
