#pragma once

#include <optional>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::canvas {

// The receiver of playback frames: the timeline's playback driver calls it on start, on every
// display tick while playing (with the tick's host time in seconds) and on pause (not playing,
// no host time). It answers whether the frame was shown; the playback clock advances only then.
class WorkspaceScenePlaybackFrameSink {
public:
    virtual ~WorkspaceScenePlaybackFrameSink() = default;
    virtual bool applyPlaybackFrame(const scene::SceneDocument& document, double timeSeconds,
                                    bool isPlaying, std::optional<double> hostTime) = 0;
};

}  // namespace mirel::canvas
