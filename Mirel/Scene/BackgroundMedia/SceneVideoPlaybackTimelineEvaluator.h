#pragma once

#include <cstdint>

namespace mirel::scene {

struct SceneBackgroundVideoPlayback;
struct SceneVideoTrimRange;

// The playable range of a video source, in source seconds.
struct SceneVideoPlaybackSourceRange {
    double startSeconds = 0;
    double durationSeconds = 0;

    friend bool operator==(const SceneVideoPlaybackSourceRange&,
                           const SceneVideoPlaybackSourceRange&) = default;
};

// Maps scene timeline times to times inside a video file. Pure functions that never fail:
// non-finite and out-of-range inputs are mapped to the nearest sensible value, so they may run on
// render and audio threads.
class SceneVideoPlaybackTimelineEvaluator {
public:
    struct LoopPosition {
        double sourceOffset = 0;
        std::int64_t cycle = 0;

        friend bool operator==(const LoopPosition&, const LoopPosition&) = default;
    };

    // The range left after applying an optional trim (null for none) to a source's natural range.
    static SceneVideoPlaybackSourceRange effectiveSourceRange(
        const SceneVideoTrimRange* trim, const SceneVideoPlaybackSourceRange& sourceRange);

    // The source time to show at `timelineTime`; a null playback means start 0, offset 0, looping.
    static double sourceTime(double timelineTime, const SceneBackgroundVideoPlayback* playback,
                             const SceneVideoPlaybackSourceRange& sourceRange);

    // Whether a video that does not loop has played to the end of its range at `timelineTime`
    // (an empty range counts as ended). Always false for a looping video.
    static bool hasReachedEnd(double timelineTime, const SceneBackgroundVideoPlayback* playback,
                              const SceneVideoPlaybackSourceRange& sourceRange);

    // The position inside a range of `rangeDuration` seconds reached after playing `requested`
    // seconds, and the number of whole cycles completed. A position a few rounding errors short of
    // the end counts as the start of the next cycle.
    static LoopPosition loopPosition(double requested, double rangeDuration);
};

}  // namespace mirel::scene
