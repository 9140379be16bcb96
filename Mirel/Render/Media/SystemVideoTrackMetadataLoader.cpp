/*
 * Reads the first video stream of an opened input and works out its display size, its display
 * transform and the stretch of it that can be played. The size and the transform come from the
 * stream's codec parameters and side data. The range comes from the stream's time range, cut to
 * the file's duration. A missing video stream or an unusable range ends in a
 * SystemVideoTrackMetadataFailure, so a returned range has a finite, positive length.
 */
#include "Mirel/Render/Media/SystemVideoTrackMetadataLoader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Mirel/Render/Media/FFmpegMediaInput.h"

namespace mirel::render {

const char* SystemVideoTrackMetadataFailure::what() const noexcept {
    return kind == Kind::missingVideoTrack ? "The media file has no video track."
                                           : "The video track has no playable time range.";
}

SystemVideoTrackMetadata SystemVideoTrackMetadataLoader::load(const FFmpegMediaInput& input) {
    using Failure = SystemVideoTrackMetadataFailure;
    if (input.videoStreams().empty()) {
        throw Failure(Failure::Kind::missingVideoTrack);
    }
    const int index = input.videoStreams().front();
    const AVStream* stream = input.format()->streams[index];
    SystemVideoTrackMetadata metadata;
    metadata.naturalWidth = stream->codecpar->width;
    metadata.naturalHeight = stream->codecpar->height;
    const AVRational aspect = stream->codecpar->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) {
        // Only the width is stretched for non-square pixels: 1440 x 1080 with a 4:3 sample aspect
        // gives 1920 x 1080. An unset aspect has a zero in it and leaves the size as coded.
        metadata.naturalWidth *= av_q2d(aspect);
    }
    std::size_t sideDataSize = 0;
    const std::uint8_t* sideData =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideDataSize);
    if (sideData != nullptr && sideDataSize >= 9 * sizeof(std::int32_t)) {
        std::int32_t matrix[9];
        std::memcpy(matrix, sideData, sizeof matrix);
        constexpr double kOne = 65536.0;  // 16.16 fixed point
        // The matrix is stored in rows of three. Entries 2, 5 and 8 form the projective column,
        // which an affine transform has no place for.
        metadata.preferredTransform = {matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne,
                                       matrix[4] / kOne, matrix[6] / kOne, matrix[7] / kOne};
    }

    const std::optional<MediaTimeRange> range = input.streamTimeRange(index);
    if (!range || !range->start.isNumeric() || !range->duration.isNumeric()) {
        throw Failure(Failure::Kind::invalidTimeRange);
    }
    double start = range->startSeconds();
    if (start < 0) {
        start = 0;
    }
    if (!std::isfinite(start)) {
        throw Failure(Failure::Kind::invalidTimeRange);
    }
    const double trackEnd = range->endSeconds();
    double end = trackEnd;
    if (const std::optional<double> assetDuration = input.durationSeconds();
        assetDuration && std::isfinite(*assetDuration) && *assetDuration > 0 &&
        *assetDuration < trackEnd) {
        end = *assetDuration;
    }
    // Measured from the clamped start: a track from -0.5 s to 10 s in a 9 s file gives start 0 and
    // duration 9.
    const double duration = end - start;
    if (!std::isfinite(duration) || duration <= 0) {
        throw Failure(Failure::Kind::invalidTimeRange);
    }
    metadata.sourceRange = {start, duration};
    return metadata;
}

}  // namespace mirel::render
