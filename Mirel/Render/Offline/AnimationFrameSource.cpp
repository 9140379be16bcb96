#include "Mirel/Render/Offline/AnimationFrameSource.h"

#include <algorithm>

#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

AnimationFrameSource::AnimationFrameSource(AnimationFramePlan plan,
                                           FinalRenderSessionRendering& session, bool antialiasing,
                                           bool jittering)
    : plan_(plan), session_(session), antialiasing_(antialiasing), jittering_(jittering) {}

FrameSamples AnimationFrameSource::samples(std::int64_t index, std::stop_token stop) {
    support::throwIfCancelled(stop);
    const double time = plan_.frameTime(index);
    FrameSamples samples;
    if (!jittering_) {
        samples.push_back(session_.image(time, antialiasing_, stop));
        return samples;
    }
    const double offset = 0.25 / plan_.frameRate;
    samples.push_back(session_.image(std::max(0.0, time - offset), antialiasing_, stop));
    samples.push_back(session_.image(std::min(plan_.duration, time + offset), antialiasing_, stop));
    return samples;
}

}  // namespace mirel::render
