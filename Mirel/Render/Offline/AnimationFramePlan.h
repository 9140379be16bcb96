#pragma once

#include <cstdint>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

struct RenderSceneOutputSettings;

// The fixed frames of one animated export: output size, frame rate, frame count (1 to 36,000)
// and the timeline duration they cover.
struct AnimationFramePlan {
    OutputSize size;
    double frameRate = 0;
    std::int64_t frameCount = 0;
    double duration = 0;

    friend bool operator==(const AnimationFramePlan&, const AnimationFramePlan&) = default;

    // Throws the invalid-movie failure when the canvas duration and the frame rate give no frame
    // count.
    static AnimationFramePlan make(const scene::SceneDocument& document,
                                   const RenderSceneOutputSettings& settings);

    // min(duration, index / frameRate): frame 0 at 0, never past the end.
    double frameTime(std::int64_t index) const;

    // "unsupported_format", not retryable.
    static scene::ProjectOperationFailure invalidMovieFailure();
};

}  // namespace mirel::render
