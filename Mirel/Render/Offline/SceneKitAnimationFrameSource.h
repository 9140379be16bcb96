#pragma once

#include <cstdint>
#include <stop_token>

#include "Mirel/Render/Offline/SceneKitAnimationFramePlan.h"
#include "Mirel/Render/Offline/SceneKitFrameSamples.h"

namespace mirel::render {

class SceneKitFinalRenderSessionRendering;

// Renders the samples of each planned frame with the export's session: one image at the frame
// time, or with jittering two, a quarter frame before and after it, clamped to the timeline.
// Belongs to one export and is used by one thread at a time.
class SceneKitAnimationFrameSource {
public:
    SceneKitAnimationFrameSource(SceneKitAnimationFramePlan plan,
                                 SceneKitFinalRenderSessionRendering& session, bool antialiasing,
                                 bool jittering);

    // For 0 <= index < frameCount. Throws support::OperationCancelled or the session's failure.
    SceneKitFrameSamples samples(std::int64_t index, std::stop_token stop);

    const SceneKitAnimationFramePlan& plan() const { return plan_; }

private:
    SceneKitAnimationFramePlan plan_;
    SceneKitFinalRenderSessionRendering& session_;
    bool antialiasing_;
    bool jittering_;
};

}  // namespace mirel::render
