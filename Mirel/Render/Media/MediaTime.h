#pragma once

#include <cstdint>

namespace mirel::render {

// A rational media time (value / timescale seconds); a timescale of 0 marks an invalid time.
// Times computed from seconds use the movie timescale 60000.
struct MediaTime {
    static constexpr std::int32_t kMovieTimescale = 60000;
    // Video frames are asked of their decoders at source times on this grid (1/600 s).
    static constexpr std::int32_t kDecoderTimescale = 600;

    std::int64_t value = 0;
    std::int32_t timescale = 0;

    // The nearest time on the timescale's grid, invalid when the seconds are not finite or do
    // not fit.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale = kMovieTimescale);
    static MediaTime zero() { return {0, kMovieTimescale}; }

    bool isNumeric() const { return timescale > 0; }
    double seconds() const;

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

// A start and a duration on one file's or composition's timeline.
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    double startSeconds() const { return start.seconds(); }
    double durationSeconds() const { return duration.seconds(); }
    double endSeconds() const { return start.seconds() + duration.seconds(); }

    friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

}  // namespace mirel::render
