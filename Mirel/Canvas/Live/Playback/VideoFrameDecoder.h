#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::canvas {

// One decoded picture of a video track: its presentation time on the file's timeline, its
// pixels (8-bit sRGB RGBA, as stored, before the track's display transform, and no larger than
// the decoder's picture box asks for), and whether they
// are known to be opaque (the file's pixel format has no alpha).
struct VideoDecodedFrame {
    double time = 0;
    std::shared_ptr<const engine::ImageData> image;
    bool opaque = false;
};

// The first video track of a project file, decoded frame after frame with FFmpeg (through the
// render library's safe media input: the file must lie inside the package, no links followed,
// only accepted demuxers and decoders). One thread at a time.
class VideoFrameDecoder {
public:
    // Throws what FFmpegMediaInput and SystemVideoTrackMetadataLoader throw.
    VideoFrameDecoder(const std::filesystem::path& file, const std::filesystem::path& packageRoot,
                      std::stop_token stop = {});
    ~VideoFrameDecoder();
    VideoFrameDecoder(const VideoFrameDecoder&) = delete;
    VideoFrameDecoder& operator=(const VideoFrameDecoder&) = delete;

    const scene::SceneVideoPlaybackSourceRange& sourceRange() const { return sourceRange_; }
    // The track's display transform (origin at the top left).
    const WorkspaceSceneAffineTransform& sourceTransform() const { return sourceTransform_; }
    double frameDuration() const { return frameDuration_; }
    // The most threads a track is decoded with, and a track of more pixels a second than 1080p
    // at 30 frames.
    static constexpr unsigned kMostThreads = 2;
    static constexpr unsigned kMostThreadsForLargeClips = 4;

    // The threads decoding the track: one per core the process may run on, up to
    // `kMostThreads` (`kMostThreadsForLargeClips` for a large track).
    int decoderThreads() const;

    // Pictures read from now on are converted at the smallest size of their shape that covers
    // `box` as the track is shown (upright), never larger than decoded; nothing (the default),
    // or a track turned other than by quarter turns, converts them whole.
    void setPictureBox(std::optional<WorkspaceSceneSize> box);

    // The next read gives the frame on screen at `seconds` (the last starting at or before it,
    // or the first one when it lies before the first frame).
    void seek(double seconds);
    // The next frame in presentation order; nothing at the end of the track. Throws FFmpegError
    // when the stream breaks, support::OperationCancelled when `stop` fires.
    //
    // With `dueBy` (a time of the file), a frame whose successor starts by then is late: it is
    // decoded as far as later frames need it, but neither converted nor given out, and while the
    // frames read are far behind it, those no other frame refers to are not decoded at all. The
    // first frame that is not late is given out (or the last one, at the track's end); the picture
    // at a seek's target is given out whatever `dueBy` says.
    std::optional<VideoDecodedFrame> next(std::optional<double> dueBy = std::nullopt);

private:
    struct State;
    std::unique_ptr<State> state_;
    scene::SceneVideoPlaybackSourceRange sourceRange_;
    WorkspaceSceneAffineTransform sourceTransform_;
    double frameDuration_ = 1.0 / 30.0;
};

}  // namespace mirel::canvas
