/*
 * Turns frame indices into rendered images. sampleTimes() and samples() both take their times from
 * frameSampleTimes(), so a list of times made in advance matches what is rendered later, in the
 * same order.
 */
#include "Mirel/Render/Offline/AnimationFrameSource.h"

#include <algorithm>

#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

AnimationFrameSource::AnimationFrameSource(AnimationFramePlan plan,
                                           FinalRenderSessionRendering& session, bool antialiasing,
                                           bool jittering)
    : plan_(plan), session_(session), antialiasing_(antialiasing), jittering_(jittering) {}

namespace {

// The timeline times of frame `index`'s samples.
std::vector<double> frameSampleTimes(const AnimationFramePlan& plan, bool jittering,
                                     std::int64_t index) {
    const double time = plan.frameTime(index);
    if (!jittering) {
        return {time};
    }
    const double offset = 0.25 / plan.frameRate;
    // At 25 frames per second the offset is 0.01: frame 1, at 0.04, is sampled at 0.03 and 0.05,
    // while frame 0 gives 0 and 0.01 because of the clamp.
    return {std::max(0.0, time - offset), std::min(plan.duration, time + offset)};
}

}  // namespace

std::vector<double> AnimationFrameSource::sampleTimes(const AnimationFramePlan& plan,
                                                      bool jittering) {
    std::vector<double> times;
    for (std::int64_t index = 0; index < plan.frameCount; ++index) {
        for (const double time : frameSampleTimes(plan, jittering, index)) {
            times.push_back(time);
        }
    }
    return times;
}

FrameSamples AnimationFrameSource::samples(std::int64_t index, std::stop_token stop) {
    // Stops before any image of the frame is rendered; the token also goes to the session for a
    // stop during rendering.
    support::throwIfCancelled(stop);
    FrameSamples samples;
    for (const double time : frameSampleTimes(plan_, jittering_, index)) {
        samples.push_back(session_.image(time, antialiasing_, stop));
    }
    return samples;
}

}  // namespace mirel::render
