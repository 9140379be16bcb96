#pragma once

#include <filesystem>
#include <mutex>
#include <stop_token>

#include "Mirel/Render/Movie/MovieWriterFailure.h"
#include "Mirel/Render/Offline/MovieAudioMuxing.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

struct SceneAudioRenderPlan;

// Makes the final movie of an export with sound: lays the plan's sources out on the timeline,
// decodes and resamples each to 48 kHz stereo, mixes them at their constant volumes (no
// normalisation, no limiting), encodes the mix as AAC at 192 kbit/s and writes a new movie
// holding the silent movie's video packets, copied without re-encoding, and that audio track.
// Calls are serialised; one muxer serves one export.
class MovieAudioMuxer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr std::int64_t kAudioBitRate = 192000;
    static constexpr int kMaximumSegments = 10000;

    // Writes `destination` (nothing may stand there) from the video-only movie `videoFile` and
    // the plan. The sources are proved unchanged before and after writing. On any failure the
    // destination, if this call created it, is removed; the video file and the sources are never
    // changed. A stop request cancels reading and writing at once and throws
    // support::OperationCancelled.
    MovieAudioMuxResult mux(const std::filesystem::path& videoFile,
                            const SceneAudioRenderPlan& audio,
                            const std::filesystem::path& destination,
                            RenderMovieContainer container, std::stop_token stop = {});

    // "resource_integrity_failed": "The project audio could not be decoded."
    static scene::ProjectOperationFailure audioDecodingFailure();
    // "operation_limit_exceeded": more than 10,000 playback segments.
    static scene::ProjectOperationFailure segmentLimitFailure();

private:
    std::mutex mutex_;
};

}  // namespace mirel::render
