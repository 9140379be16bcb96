#pragma once

#include <cstdint>

namespace mirel::render {

// What the validators need of an animation's frame plan: the pixel size, the frame rate and the
// number of frames (the plan's duration is not consulted).
struct SceneKitOutputValidationPlan {
    double width = 0;
    double height = 0;
    double frameRate = 0;
    std::int64_t frameCount = 0;
};

// Where the muxer placed a movie's soundtrack, in seconds on the movie's timeline.
struct SceneKitOutputTimeRange {
    double start = 0;
    double duration = 0;
};

}  // namespace mirel::render
