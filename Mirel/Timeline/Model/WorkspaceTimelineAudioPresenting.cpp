/*
 * Finds the waveform peak to draw at a project time by mapping that time to a source position and
 * then to one of the evenly spaced samples.
 */
#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"

#include <algorithm>
#include <cmath>

namespace mirel::timeline {

double WorkspaceTimelineAudioPresentation::peak(double timelineTime) const {
    if (waveformSamples.empty() || isMuted || !(sourceDurationSeconds > 0) || timelineTime < 0)
        return 0;
    double source = sourceStartSeconds + timelineTime;
    if (source >= sourceDurationSeconds) {
        if (!loops)
            return 0;
        source = std::fmod(source, sourceDurationSeconds);
    }
    const auto count = static_cast<double>(waveformSamples.size());
    // With 100 samples over 10 s, source time 2.5 gives index 25; the upper clamp keeps a rounded
    // quotient from reaching index 100.
    const auto index = static_cast<std::size_t>(
        std::clamp(std::floor(source / sourceDurationSeconds * count), 0.0, count - 1));
    return std::clamp(waveformSamples[index] * volume, 0.0, 1.0);
}

}  // namespace mirel::timeline
