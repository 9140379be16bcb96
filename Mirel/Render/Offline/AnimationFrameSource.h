#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Offline/AnimationFramePlan.h"
#include "Mirel/Render/Offline/FrameSamples.h"

namespace mirel::render {

class FinalRenderSessionRendering;

// Renders the samples of each planned frame with the export's session: one image at the frame
// time, or with jittering two, a quarter frame before and after it, clamped to the timeline.
// Belongs to one export and is used by one thread at a time.
class AnimationFrameSource {
public:
    AnimationFrameSource(AnimationFramePlan plan, FinalRenderSessionRendering& session,
                         bool antialiasing, bool jittering);

    // For 0 <= index < frameCount. Throws support::OperationCancelled or the session's failure.
    FrameSamples samples(std::int64_t index, std::stop_token stop);

    const AnimationFramePlan& plan() const { return plan_; }

    // Every timeline time samples() renders over the plan, in order.
    static std::vector<double> sampleTimes(const AnimationFramePlan& plan, bool jittering);

private:
    AnimationFramePlan plan_;
    FinalRenderSessionRendering& session_;
    bool antialiasing_;
    bool jittering_;
};

}  // namespace mirel::render
