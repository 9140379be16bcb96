#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Render/Offline/AnimationFramePlan.h"
#include "Mirel/Render/Offline/OutputValidating.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// What a movie file says of itself, read back with FFmpeg.
struct MovieMeasurements {
    int videoTrackCount = 0;
    double displayWidth = 0;  // the coded size turned by the track's display matrix
    double displayHeight = 0;
    double durationSeconds = 0;
    double nominalFrameRate = 0;
    std::uint32_t codecTag = 0;  // the sample entry's four-character code, e.g. "avc1"
    bool hasAlpha = false;
    bool firstFrameDecoded = false;
    int audioTrackCount = 0;
    std::optional<double> audioStartSeconds;
    std::optional<double> audioDurationSeconds;
    bool firstAudioDecoded = false;
};

// Checks a staged movie before it is committed: one video track of the plan's display size,
// duration and frame rate (within the tolerances below) in the settings' codec (avc1, hvc1,
// ap4h), with alpha when the background is transparent, whose first frame decodes; and either
// no audio track (no soundtrack expected) or exactly one at the expected time range whose first
// samples decode. Neither the container nor the audio format is checked. Any defect throws the
// movie-encoding integrity failure; a cancellation throws OperationCancelled.
namespace MovieOutputValidator {
void validateArtifact(const std::filesystem::path& file, const AnimationFramePlan& plan,
                      const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                      const std::optional<MovieTimeRange>& expectedAudioTimeRange,
                      std::stop_token stop);

// Reads the measurements of a movie file; throws when FFmpeg cannot open it or find its
// streams.
MovieMeasurements measure(const std::filesystem::path& file);

// Whether the measurements meet the expectations:
// - frame rate: any for one frame; else within max(5 % of the plan's rate, 1 fps);
// - display size: each side within less than 1 pixel of the plan's;
// - duration: positive, within max(2 frames, 0.05 s) of frameCount / frameRate;
// - soundtrack start and duration: within max(2 frames, 0.1 s).
bool accepts(const MovieMeasurements& movie, const AnimationFramePlan& plan, RenderMovieCodec codec,
             bool hasTransparentBackground,
             const std::optional<MovieTimeRange>& expectedAudioTimeRange);

scene::ProjectOperationFailure failure();
}  // namespace MovieOutputValidator

}  // namespace mirel::render
