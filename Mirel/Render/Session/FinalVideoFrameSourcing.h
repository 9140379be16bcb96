#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Media/FinalVideoFrame.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::render {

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
    // The frames' upright size and opacity as the track gives them before decoding, when known
    // (by default not).
    virtual std::optional<FinalVideoFrameShape> frameShape() const { return std::nullopt; }
    // Reads on to the frame at `sourceTimeSeconds` without converting it, so that a frame() for
    // that time afterwards only converts. Throws as frame() does; by default does nothing.
    virtual void advance(double sourceTimeSeconds, std::stop_token stop) {
        (void)sourceTimeSeconds;
        (void)stop;
    }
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
    // The same for a file whose bytes are known to be `content` (its recorded size and digest,
    // checked before the render): files of one content may share a decoder. By default the
    // file's own source.
    virtual std::shared_ptr<FinalVideoSource> videoSourceOfContent(const FinalMediaLocation& file,
                                                                   const std::string& content,
                                                                   std::stop_token stop) {
        (void)content;
        return backgroundVideoSource(file, stop);
    }
    // A source of the file of its own, shared with no one and kept by no cache, for a caller that
    // reads the file once and lets it go. By default the file's own source.
    virtual std::shared_ptr<FinalVideoSource> uncachedVideoSource(const FinalMediaLocation& file,
                                                                  std::stop_token stop) {
        return backgroundVideoSource(file, stop);
    }
};

}  // namespace mirel::render
