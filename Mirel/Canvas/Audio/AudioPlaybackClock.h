#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace mirel::canvas {

// Where a player is on its source's timeline at a host time (audioHostTimeNow seconds): running
// from `anchorSourceTime` at `anchorHostTime` at rate 1, inside the playable range
// [rangeStart, rangeStart + rangeDuration), wrapping round it when looping and holding its last
// instant when not; or paused at `anchorSourceTime`. Video and sound of one player read the same
// clock, so a frame and the sound under it belong to the same source time.
struct AudioPlaybackClock {
    static constexpr double kEndSlack = 1.0 / 600.0;

    bool isRunning = false;
    double anchorSourceTime = 0;
    double anchorHostTime = 0;
    double rangeStart = 0;
    double rangeDuration = std::numeric_limits<double>::infinity();
    bool loops = false;

    // The source time heard and seen at `hostTime`. Before the anchor host time (a start
    // scheduled ahead) it is the anchor source time.
    double sourceTime(double hostTime) const {
        if (!isRunning) {
            return anchorSourceTime;
        }
        const double elapsed = std::max(0.0, hostTime - anchorHostTime);
        return wrapped(anchorSourceTime + elapsed);
    }

    // `time` brought into the range: round it when looping, held at its end when not.
    double wrapped(double time) const {
        if (!std::isfinite(rangeDuration) || rangeDuration <= 0) {
            return std::max(time, rangeStart);
        }
        const double end = rangeStart + rangeDuration;
        if (loops) {
            if (time < rangeStart) {
                return time;
            }
            const double offset = std::fmod(time - rangeStart, rangeDuration);
            return rangeStart + offset;
        }
        return std::min(time, std::max(rangeStart, end - kEndSlack));
    }

    // Whether a non-looping player has run past its range at `hostTime`.
    bool hasReachedEnd(double hostTime) const {
        if (loops || !std::isfinite(rangeDuration)) {
            return false;
        }
        const double raw = isRunning ? anchorSourceTime + std::max(0.0, hostTime - anchorHostTime)
                                     : anchorSourceTime;
        return raw >= rangeStart + rangeDuration - kEndSlack;
    }
};

}  // namespace mirel::canvas
