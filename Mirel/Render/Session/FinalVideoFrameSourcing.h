#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::render {

// A decoded video frame, whether it is known to carry no transparency (its file's pixel format
// has no alpha), and, when it is only a part of the frame, the frame's size upright and where the
// part starts in it (a size of 0: the image is the whole frame).
struct FinalVideoFrame {
    engine::ImageData image;
    bool opaque = false;
    int naturalWidth = 0;
    int naturalHeight = 0;
    int left = 0;
    int top = 0;
};

// A rectangle of a frame upright, in its pixels: the part a caller needs.
struct FinalVideoFrameRegion {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One opened video file: its playable range and its frames.
class FinalVideoSource {
public:
    virtual ~FinalVideoSource() = default;
    // Start (at least 0) and duration (positive, finite) of the video track, in seconds.
    virtual scene::SceneVideoPlaybackSourceRange sourceRange() const = 0;
    // The frame shown at `sourceTimeSeconds` (a time with time scale 600). Throws
    // ProjectOperationFailure for a frame that cannot be decoded, or support::OperationCancelled.
    virtual engine::ImageData image(double sourceTimeSeconds, std::stop_token stop) = 0;
    // The same frame with what is known of its transparency (by default not known to be
    // opaque); a source may convert only (a little more than) `region` of it, and by default
    // converts the whole frame.
    virtual FinalVideoFrame frame(double sourceTimeSeconds, std::stop_token stop,
                                  std::optional<FinalVideoFrameRegion> region = {}) {
        (void)region;
        return {image(sourceTimeSeconds, stop), false};
    }
};

// The shared video sources of the offline renderer: each file opened once (through the package's
// safe handle) and shared by every session.
class FinalVideoFrameSourcing {
public:
    virtual ~FinalVideoFrameSourcing() = default;
    // Throws ProjectOperationFailure for a file that cannot be opened as a video.
    virtual std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                                    std::stop_token stop) = 0;
};

}  // namespace mirel::render
