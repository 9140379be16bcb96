#pragma once

#include <memory>

#include "Mirel/Canvas/Audio/AudioOutputting.h"

namespace mirel::canvas {

// The system's default sound device through Qt Multimedia's audio sink, run on a thread of its
// own so that a busy main thread (a slow frame on a machine without a GPU) does not starve it.
// The sink pulls 32-bit float PCM when the device takes it, 16-bit otherwise, with about 100 ms
// of buffering.
class QtAudioOutput final : public AudioOutputting {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    QtAudioOutput(const QtAudioOutput&) = delete;
    QtAudioOutput& operator=(const QtAudioOutput&) = delete;

    bool start(const AudioPCMFormat& format, Pull pull) override;
    void stop() override;

private:
    struct Running;
    std::shared_ptr<Running> running_;
};

}  // namespace mirel::canvas
