#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Media/FinalVideoFrame.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::render {

// One video file of a project opened for an offline render (background or device screen). It
// decodes the frame shown at a requested time of the file's own timeline, turned upright by the
// track's display rotation. Calls are serialised; the decoder keeps its position, so requests in
// increasing time read on instead of seeking.
class BackgroundVideoSource {
public:
    // Opens `file` below `packageRoot` without following any link (see FFmpegMediaInput) and
    // loads its track metadata. Throws what the input and the metadata loader throw.
    BackgroundVideoSource(const std::filesystem::path& file,
                          const std::filesystem::path& packageRoot, std::stop_token stop = {});
    ~BackgroundVideoSource();
    BackgroundVideoSource(const BackgroundVideoSource&) = delete;
    BackgroundVideoSource& operator=(const BackgroundVideoSource&) = delete;

    // The playable range of the video track (SystemVideoTrackMetadataLoader).
    const scene::SceneVideoPlaybackSourceRange& sourceRange() const { return sourceRange_; }
    // The frames' upright size and opacity by the track's parameters (a stream may still change
    // its size); nothing when the track gives no size.
    const std::optional<FinalVideoFrameShape>& frameShape() const { return frameShape_; }

    // The frame on screen at `seconds` (the last frame starting at or before it; the first frame
    // before the first one starts, the last one after the end), as 8-bit sRGB RGBA with straight
    // alpha. Throws FFmpegError or std::system_error when the file cannot be decoded, and
    // support::OperationCancelled when `stop` is requested.
    engine::ImageData image(double seconds, std::stop_token stop = {});
    // The same frame, whether its pixel format has no alpha (every pixel is opaque), its own size
    // upright, and where the image lies in it. Given a `region`, only the part of an upright
    // frame of a planar format, a multiple of 16 pixels wide, within it is converted (widened to
    // whole chroma samples and to the fast converter's blocks; its first and last rows may differ
    // from the whole frame's, their chroma having no neighbour beyond); otherwise the whole frame.
    using Region = FinalVideoFrameRegion;
    using Frame = FinalVideoFrame;
    Frame frame(double seconds, std::stop_token stop = {}, std::optional<Region> region = {});
    // Reads on (or seeks) to the frame at `seconds` without converting it, so that frame() for
    // that time only converts. Throws as frame() does.
    void advance(double seconds, std::stop_token stop = {});
    // How far the decoder has to read on to give the frame at `seconds`: 0 when the frame it
    // holds is that one and the next is known to start later, the seconds between the frame it
    // holds and `seconds` when it would read on to it, nothing when it would seek (it holds no
    // frame, `seconds` is behind it or too far ahead).
    std::optional<double> readOnDistance(double seconds);

private:
    struct State;
    std::mutex mutex_;
    std::unique_ptr<State> state_;
    scene::SceneVideoPlaybackSourceRange sourceRange_;
    std::optional<FinalVideoFrameShape> frameShape_;
};

}  // namespace mirel::render
