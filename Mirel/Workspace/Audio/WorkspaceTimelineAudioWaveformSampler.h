#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <vector>

namespace mirel::workspace {

// Decodes the start of an audio file into the peaks the timeline draws: 360 buckets per second of
// sampled sound (at least 4096, at most 65536), each the loudest sample of its slice over all
// channels, normalised so that the 98th percentile of the non-silent buckets reaches 1 and
// shaped by a power of 1.35. A silent file gives zeros.
class WorkspaceTimelineAudioWaveformSampler {
public:
    static constexpr std::size_t kChunkFrames = 8192;
    static constexpr std::size_t kMinimumBuckets = 4096;
    static constexpr std::size_t kMaximumBuckets = 65536;
    static constexpr double kBucketsPerSecond = 360;

    // Samples the first `duration` seconds of `file` (or the whole file when shorter), reading it
    // in chunks of kChunkFrames and checking `stop` before each. Throws what opening or decoding
    // throws (support::SafeFileReadFailure, canvas::AudioDecodingFailure) and
    // support::OperationCancelled.
    static std::vector<double> samples(const std::filesystem::path& file, double duration,
                                       std::stop_token stop = {});

    // The bucket count for `frames` frames at `sampleRate`.
    static std::size_t bucketCount(double frames, double sampleRate);

    // Scales `peaks` by the 98th percentile of its non-zero values, limits them to 0...1 and
    // raises them to 1.35. Without any non-zero value: all zeros, or an empty list when
    // `emptyWhenSilent`.
    static std::vector<double> normalized(const std::vector<float>& peaks,
                                          bool emptyWhenSilent = false);
};

}  // namespace mirel::workspace
