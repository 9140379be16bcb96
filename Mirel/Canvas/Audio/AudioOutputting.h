#pragma once

#include <cstddef>
#include <functional>

#include "Mirel/Canvas/Audio/AudioPCMFormat.h"

namespace mirel::canvas {

// A sound device the audio player feeds. The device pulls PCM when it has room: `pull` fills
// `frameCount` interleaved frames into `samples` and is told the host time (audioHostTimeNow)
// at which the first of them will be heard. `pull` is called on the device's own thread, must
// not block, and always fills every frame (silence where there is nothing to play).
class AudioOutputting {
public:
    using Pull =
        std::function<void(float* samples, std::size_t frameCount, double heardAtHostTime)>;

    virtual ~AudioOutputting() = default;
    // Starts pulling; false when no device can play the format (the player then stays silent
    // but keeps its clock).
    virtual bool start(const AudioPCMFormat& format, Pull pull) = 0;
    // Stops pulling: no pull starts after it returns (one already running may finish).
    virtual void stop() = 0;
};

}  // namespace mirel::canvas
