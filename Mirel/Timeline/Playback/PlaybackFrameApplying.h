#pragma once

#include <optional>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::timeline {

// Where playback frames are shown: the workspace's live canvas. Main thread only.
class PlaybackFrameApplying {
public:
    virtual ~PlaybackFrameApplying() = default;
    // Evaluates every animation of `document` at `time` and shows it in one step. False when the
    // time is not finite, no view is attached or the scene is not built for the document's
    // revision. With `isPlaying` false the canvas also leaves its direct-playback mode.
    virtual bool applyPlaybackFrame(const scene::SceneDocument& document, double time,
                                    bool isPlaying, std::optional<double> hostTime) = 0;
};

}  // namespace mirel::timeline
