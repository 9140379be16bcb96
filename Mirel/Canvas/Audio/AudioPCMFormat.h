#pragma once

#include <chrono>

namespace mirel::canvas {

// The one PCM layout the application's sound path plays: interleaved 32-bit float samples.
struct AudioPCMFormat {
    int sampleRate = 48'000;
    int channels = 2;

    friend bool operator==(const AudioPCMFormat&, const AudioPCMFormat&) = default;
};

// The host clock every playback clock of the application is expressed in: seconds of the
// monotonic clock (the timeline's playback frame timer hands out the same values).
inline double audioHostTimeNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace mirel::canvas
