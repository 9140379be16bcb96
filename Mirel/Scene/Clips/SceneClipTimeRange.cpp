#include "Mirel/Scene/Clips/SceneClipTimeRange.h"

#include <cmath>

namespace mirel::scene {

double SceneClipTimeRange::minimumLength(double frameRate) {
    if (!(frameRate > 1)) {
        return 1;
    }
    const double frame = 1 / frameRate;
    const double shortest = 1.0 / 240.0;
    return frame <= shortest ? shortest : frame;
}

SceneClipTimeRange SceneClipTimeRange::canonical(double start, double end, double canvasDuration,
                                                 double minimumLength) {
    if (canvasDuration < end && end <= canvasDuration + kTolerance) {
        end = canvasDuration;
    }
    if (end - start < minimumLength && minimumLength <= (end - start) + kTolerance) {
        if (start + minimumLength <= canvasDuration) {
            end = start + minimumLength;
        } else {
            start = end - minimumLength;
        }
    }
    return {start, end};
}

std::optional<double> SceneClipTimeRange::durationFloor(double start, double end,
                                                        double minimumLength) {
    // With the duration at or above the end, the end is never snapped and is inside the canvas;
    // the stretch is the one step left that reads the duration.
    if (end - start < minimumLength && minimumLength <= (end - start) + kTolerance) {
        return std::nullopt;
    }
    if (!std::isfinite(end)) {
        return std::nullopt;
    }
    return end;
}

bool SceneClipTimeRange::isAcceptable(double canvasDuration, double minimumLength) const {
    return std::isfinite(start) && start >= 0 && std::isfinite(end) && end <= canvasDuration &&
           minimumLength <= (end - start) + kTolerance;
}

}  // namespace mirel::scene
