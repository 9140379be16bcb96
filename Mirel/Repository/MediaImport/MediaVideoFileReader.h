#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::scene {
struct SceneVideoPlaybackSourceRange;
}

namespace mirel::repository {

// The first video track of a movie as a player would present it.
struct MediaVideoTrackMetadata {
    // The track's size before its preferred transform (pixel aspect ratio applied).
    double naturalWidth = 0;
    double naturalHeight = 0;
    // Affine transform (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.
    std::array<double, 6> preferredTransform{1, 0, 0, 1, 0, 0};
    // The playable part of the file: where it starts on the file's timeline and how long it is.
    double sourceStartSeconds = 0;
    double sourceDurationSeconds = 0;
};

struct MediaVideoFrameSize {
    int width = 0;
    int height = 0;
};

// Reads movie files of the accepted movie types with FFmpeg's libraries. The demuxer is chosen
// from the file-name extension and never probed from the content; only that demuxer, a fixed set
// of decoders and no nested protocol may be used, and the file is read through a descriptor
// opened without following a symbolic link. Failures throw MediaDecodingFailure; a requested
// stop throws support::OperationCancelled, also from inside the libraries' reads.
class MediaFileWriteProgress;

class MediaVideoFileReader {
public:
    // Opens the file and reads its stream information. With `progress`, the file is read while
    // another thread still writes it: reads wait for the bytes they need and fail once that
    // writer fails.
    explicit MediaVideoFileReader(const std::filesystem::path& file, std::stop_token stop = {},
                                  const MediaFileWriteProgress* progress = nullptr);
    ~MediaVideoFileReader();
    MediaVideoFileReader(const MediaVideoFileReader&) = delete;
    MediaVideoFileReader& operator=(const MediaVideoFileReader&) = delete;

    // The FFmpeg demuxer that reads a content type ("mov" for "public.mpeg-4"), if accepted.
    static std::optional<std::string> demuxerForContentType(std::string_view contentTypeIdentifier);

    int videoTrackCount() const;
    // The file's duration, when the container gives one.
    std::optional<double> durationSeconds() const;
    // The coded frame size the first video track's stream description gives.
    MediaVideoFrameSize describedFrameSize() const;
    // Natural size, preferred transform and playable range of the first video track. The range
    // starts at the track's start (0 when that is negative) and ends at the file's duration when
    // that ends earlier than the track.
    MediaVideoTrackMetadata loadFirstVideoTrackMetadata() const;
    // Whether an audio track that the accepted decoders play has a time range overlapping
    // `range` by a positive length.
    bool hasPlayableAudioTrack(const scene::SceneVideoPlaybackSourceRange& range) const;
    // Decodes the first frame of the first video track and converts it to 32-bit BGRA at most
    // `maximumSide` pixels on its longer side; returns the decoded frame's own size.
    MediaVideoFrameSize decodeFirstFrame(int maximumSide);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::repository
