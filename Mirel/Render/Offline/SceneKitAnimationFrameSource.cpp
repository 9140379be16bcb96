/*
 * Maps a frame index to a time through the plan and has the session render there, keeping no
 * progress between calls; the session is held by reference and must outlive this object.
 */
#include "Mirel/Render/Offline/SceneKitAnimationFrameSource.h"

#include <algorithm>

#include "Mirel/Render/Offline/SceneKitFinalRenderSessionRendering.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

SceneKitAnimationFrameSource::SceneKitAnimationFrameSource(
    SceneKitAnimationFramePlan plan, SceneKitFinalRenderSessionRendering& session,
    bool antialiasing, bool jittering)
    : plan_(plan), session_(session), antialiasing_(antialiasing), jittering_(jittering) {}

SceneKitFrameSamples SceneKitAnimationFrameSource::samples(std::int64_t index,
                                                           std::stop_token stop) {
    support::throwIfCancelled(stop);
    const double time = plan_.frameTime(index);
    SceneKitFrameSamples samples;
    if (!jittering_) {
        samples.push_back(session_.image(time, antialiasing_, stop));
        return samples;
    }
    // At 25 frames per second the offset is 0.01 s, so a frame at 0.4 s is sampled at 0.39 s and
    // 0.41 s. A frame at 0 s is sampled at 0 s and 0.01 s, because the earlier time is held at the
    // start.
    const double offset = 0.25 / plan_.frameRate;
    samples.push_back(session_.image(std::max(0.0, time - offset), antialiasing_, stop));
    samples.push_back(session_.image(std::min(plan_.duration, time + offset), antialiasing_, stop));
    return samples;
}

}  // namespace mirel::render
