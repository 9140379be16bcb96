#pragma once

#include <array>
#include <exception>

#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::render {

class FFmpegMediaInput;

// The geometry and playable range of a file's first video track.
struct SystemVideoTrackMetadata {
    double naturalWidth = 0;
    double naturalHeight = 0;
    // Affine transform (a, b, c, d, tx, ty) of the track's display matrix.
    std::array<double, 6> preferredTransform{1, 0, 0, 1, 0, 0};
    scene::SceneVideoPlaybackSourceRange sourceRange;
};

class SystemVideoTrackMetadataFailure : public std::exception {
public:
    enum class Kind { missingVideoTrack, invalidTimeRange };
    explicit SystemVideoTrackMetadataFailure(Kind kind) : kind(kind) {}
    Kind kind;
    const char* what() const noexcept override;
};

namespace SystemVideoTrackMetadataLoader {
// Reads the first video track: its natural size, display transform and playable range. The range
// starts at the track's start (0 when that is negative) and ends at the file's duration when that
// is positive and ends earlier than the track. Throws SystemVideoTrackMetadataFailure.
SystemVideoTrackMetadata load(const FFmpegMediaInput& input);
}  // namespace SystemVideoTrackMetadataLoader

}  // namespace mirel::render
