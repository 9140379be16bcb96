/*
 * Reduces a stretch of a media file's sound to one peak level per time bucket. samples() checks
 * the file and the stretch first, then seeks the decoder and reads it chunk by chunk, putting each
 * frame's louder channel into the bucket its time falls in, and last passes the peaks to
 * normalized(). It shares the 0.001 s floor on the duration with bucketCount(), so that both mean
 * the same length when they divide the stretch.
 */
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformSampler.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Mirel/Canvas/Audio/FFmpegAudioFileDecoder.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformRequest.h"

namespace mirel::workspace {

namespace {
// Stereo keeps the louder side of a panned mix visible; 44.1 kHz needs no resampling for most
// recordings' sound.
constexpr canvas::AudioPCMFormat kVideoWaveformFormat{44'100, 2};
}  // namespace

std::size_t WorkspaceTimelineVideoAudioWaveformSampler::bucketCount(double duration) {
    const double stretch = std::max(duration, 0.001);
    // At 360 buckets per second, 10 s gives 3600, raised to 4096; 60 s gives 21600; 200 s gives
    // 72000, cut to 65536.
    const double buckets =
        std::ceil(stretch * WorkspaceTimelineAudioWaveformSampler::kBucketsPerSecond);
    return static_cast<std::size_t>(
        std::clamp(buckets, double(WorkspaceTimelineAudioWaveformSampler::kMinimumBuckets),
                   double(WorkspaceTimelineAudioWaveformSampler::kMaximumBuckets)));
}

std::vector<double> WorkspaceTimelineVideoAudioWaveformSampler::samples(
    const std::filesystem::path& file, double sourceStartSeconds, double duration,
    std::int64_t expectedByteCount, std::stop_token stop) {
    support::throwIfCancelled(stop);
    // Only the very file the asset record describes is read.
    const auto status = std::filesystem::symlink_status(file);
    // symlink_status() does not follow a link, so a link to a regular file is refused here too.
    if (!std::filesystem::is_regular_file(status))
        throw WorkspaceTimelineVideoAudioWaveformFailure();
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    // An unreadable size becomes -1, which matches no expected count of zero or more.
    const std::int64_t byteCount = sizeError ? -1 : static_cast<std::int64_t>(size);
    if (byteCount != expectedByteCount || !std::isfinite(sourceStartSeconds) ||
        sourceStartSeconds < 0 || !std::isfinite(duration) || !(duration > 0) ||
        duration > WorkspaceTimelineVideoAudioWaveformRequest::kLongestStretch)
        throw WorkspaceTimelineVideoAudioWaveformFailure();

    canvas::FFmpegAudioFileDecoder decoder(file, file.parent_path(), kVideoWaveformFormat, stop);
    if (!decoder.hasAudio())
        return {};
    // The part of the stretch the sound track covers.
    double end = sourceStartSeconds + duration;
    // Without a usable length the whole stretch is kept, and the loop below ends when a read
    // returns nothing.
    if (const std::optional<double> length = decoder.durationSeconds();
        length && std::isfinite(*length) && *length > 0)
        end = std::min(end, *length);
    // With a start of 8 s, a duration of 5 s and 10 s of sound this is 2; a start of 12 s makes it
    // negative.
    const double covered = end - sourceStartSeconds;
    if (!std::isfinite(covered) || !(covered > 0))
        return {};

    const double stretch = std::max(duration, 0.001);
    // The buckets span the asked duration, not the covered part, so those past the sound's end
    // stay 0.
    const std::size_t buckets = bucketCount(duration);
    const double rate = kVideoWaveformFormat.sampleRate;
    const auto channels = static_cast<std::size_t>(kVideoWaveformFormat.channels);
    std::vector<float> peaks(buckets, 0.0F);
    std::vector<float> chunk(kChunkFrames * channels);
    decoder.seek(sourceStartSeconds);
    while (true) {
        support::throwIfCancelled(stop);
        // Taken before the read, which moves the position; it is negative when the seek landed
        // early, and such frames are skipped below.
        const double chunkStart = decoder.position() - sourceStartSeconds;
        if (chunkStart > covered)
            break;
        const std::size_t read = decoder.read(chunk.data(), kChunkFrames);
        if (read == 0)
            break;
        const float* sample = chunk.data();
        for (std::size_t i = 0; i < read; ++i) {
            float peak = 0;
            for (std::size_t c = 0; c < channels; ++c, ++sample)
                peak = std::max(peak, std::fabs(*sample));
            const double t = chunkStart + double(i) / rate;
            if (t < 0 || t > std::min(stretch, covered))
                continue;
            // For 10 s in 4096 buckets, 2.5 s falls in bucket 1024; exactly 10 s would give 4096
            // and is held at 4095.
            const auto bucket = std::min(
                buckets - 1, static_cast<std::size_t>(std::floor(t / stretch * double(buckets))));
            peaks[bucket] = std::max(peaks[bucket], peak);
        }
    }
    return WorkspaceTimelineAudioWaveformSampler::normalized(peaks, true);
}

}  // namespace mirel::workspace
