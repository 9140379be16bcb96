#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace mirel::workspace {

// The screen video's file is not the one its record describes (not a regular file, a link,
// another size) or the stretch asked for is out of range.
class WorkspaceTimelineVideoAudioWaveformFailure : public std::runtime_error {
public:
    WorkspaceTimelineVideoAudioWaveformFailure()
        : std::runtime_error("The screen video's sound is unavailable.") {}
};

// Decodes a stretch of a video's own sound into the peaks the trim bar draws: 360 buckets per
// second of the stretch (at least 4096, at most 65536), each the loudest sample of its slice over
// all channels, normalised like the background music's waveform. A video without sound, a
// stretch past the sound's end and a silent stretch all give an empty list.
class WorkspaceTimelineVideoAudioWaveformSampler {
public:
    static constexpr std::size_t kChunkFrames = 8192;

    // Samples `duration` seconds of `file` from `sourceStartSeconds`, checking `stop` before
    // every chunk. Throws WorkspaceTimelineVideoAudioWaveformFailure, std::filesystem's errors
    // when the file cannot be looked at, support::SafeFileReadFailure and
    // canvas::AudioDecodingFailure from the decoder, and support::OperationCancelled.
    static std::vector<double> samples(const std::filesystem::path& file, double sourceStartSeconds,
                                       double duration, std::int64_t expectedByteCount,
                                       std::stop_token stop = {});

    // The bucket count of a stretch of `duration` seconds.
    static std::size_t bucketCount(double duration);
};

}  // namespace mirel::workspace
