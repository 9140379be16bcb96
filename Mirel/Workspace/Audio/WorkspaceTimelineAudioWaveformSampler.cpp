/*
 * Reduces decoded sound to one peak per time slice and scales the peaks for drawing. samples()
 * settles the frame count first, because the bucket count and the mapping from frame to bucket
 * both depend on it, then reads chunk by chunk and hands the raw peaks to normalized().
 */
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Mirel/Canvas/Audio/FFmpegAudioFileDecoder.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::workspace {

namespace {
// The decoding format: stereo keeps the louder side of a panned mix visible; 44.1 kHz is the
// rate of most music, so the usual file is only interleaved, not resampled.
constexpr canvas::AudioPCMFormat kAudioWaveformFormat{44'100, 2};
}  // namespace

std::size_t WorkspaceTimelineAudioWaveformSampler::bucketCount(double frames, double sampleRate) {
    // At 44.1 kHz, 60 s gives 21600 buckets, 5 s gives 1800 and is raised to 4096, and 300 s gives
    // 108000 and is cut to 65536. A NaN count fails the comparison below and takes the minimum.
    const double buckets = std::ceil(frames / std::max(sampleRate, 1.0) * kBucketsPerSecond);
    if (!(buckets >= double(kMinimumBuckets)))
        return kMinimumBuckets;
    return static_cast<std::size_t>(std::min(buckets, double(kMaximumBuckets)));
}

std::vector<double> WorkspaceTimelineAudioWaveformSampler::samples(
    const std::filesystem::path& file, double duration, std::stop_token stop) {
    support::throwIfCancelled(stop);
    // The file's own folder is the root: the decoder opens it there without following links.
    canvas::FFmpegAudioFileDecoder decoder(file, file.parent_path(), kAudioWaveformFormat, stop);
    if (!decoder.hasAudio())
        throw canvas::AudioDecodingFailure("The file has no sound track.");
    const double rate = kAudioWaveformFormat.sampleRate;
    const auto channels = static_cast<std::size_t>(kAudioWaveformFormat.channels);
    const double requested =
        std::isfinite(duration) ? std::ceil(std::max(duration, 0.0) * rate) : 0;
    const std::optional<double> fileSeconds = decoder.durationSeconds();
    const double length = fileSeconds && std::isfinite(*fileSeconds) && *fileSeconds > 0
                              ? std::ceil(*fileSeconds * rate)
                              : requested;
    // Asking 10 s of a 4 s file gives 176400 frames instead of 441000, so the buckets span real
    // sound. The result is at least 1, which keeps the division by frames valid.
    const auto frames =
        static_cast<std::uint64_t>(requested < 2 ? 1 : std::min(requested, std::max(length, 1.0)));
    const std::size_t buckets = bucketCount(double(frames), rate);

    std::vector<float> peaks(buckets, 0.0F);
    std::vector<float> chunk(kChunkFrames * channels);
    std::uint64_t position = 0;
    while (position < frames) {
        support::throwIfCancelled(stop);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames - position, kChunkFrames));
        const std::size_t read = decoder.read(chunk.data(), wanted);
        // The decoder may end before the estimated length; the remaining buckets then stay at 0.
        if (read == 0)
            break;
        const float* sample = chunk.data();
        for (std::size_t i = 0; i < read; ++i) {
            float peak = 0;
            for (std::size_t c = 0; c < channels; ++c, ++sample)
                peak = std::max(peak, std::fabs(*sample));
            // Multiplying before dividing keeps the integer mapping exact: with 441000 frames and
            // 4096 buckets, frame 220500 lands in bucket 2048.
            const auto bucket = static_cast<std::size_t>(
                std::min<std::uint64_t>(buckets - 1, (position + i) * buckets / frames));
            peaks[bucket] = std::max(peaks[bucket], peak);
        }
        position += read;
    }
    return normalized(peaks);
}

std::vector<double> WorkspaceTimelineAudioWaveformSampler::normalized(
    const std::vector<float>& peaks, bool emptyWhenSilent) {
    // Silent buckets are left out so that long pauses do not lower the reference. A separate list
    // is needed because nth_element reorders it, while peaks must stay in time order.
    std::vector<float> loud;
    loud.reserve(peaks.size());
    for (float peak : peaks)
        if (peak > 0)
            loud.push_back(peak);
    if (loud.empty())
        return emptyWhenSilent ? std::vector<double>{} : std::vector<double>(peaks.size(), 0.0);
    const std::size_t k = loud.size();
    // With 200 loud buckets the index is floor(199 * 0.98) = 195, so a few outliers above it
    // cannot flatten the rest.
    const auto index = std::min(k - 1, static_cast<std::size_t>(std::floor(double(k - 1) * 0.98)));
    std::nth_element(loud.begin(), loud.begin() + std::ptrdiff_t(index), loud.end());
    const double reference = std::max(double(loud[index]), 0.000001);
    std::vector<double> result(peaks.size());
    std::transform(peaks.begin(), peaks.end(), result.begin(), [reference](float peak) {
        // Peaks above the reference are clipped to 1; one at half the reference becomes about
        // 0.39, so quiet parts are drawn lower.
        return std::pow(std::clamp(double(peak) / reference, 0.0, 1.0), 1.35);
    });
    return result;
}

}  // namespace mirel::workspace
