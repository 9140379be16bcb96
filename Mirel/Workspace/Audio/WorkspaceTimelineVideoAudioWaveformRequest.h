#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace mirel::scene {
struct SceneBackgroundAssetRecord;
}  // namespace mirel::scene

namespace mirel::workspace {

// Names the waveform of a screen video's own sound: its identity in the waveform cache (the
// file's content digest and size and the sampled stretch, never its path), the video file, the
// stretch of the source to sample and the size the file must have.
struct WorkspaceTimelineVideoAudioWaveformRequest {
    static constexpr double kLongestStretch = 1800;
    static constexpr double kLatestSourceTime = 86400;

    std::string cacheKey;
    std::filesystem::path sourceURL;
    double sourceStartSeconds = 0;
    double sourceDuration = 0;
    std::int64_t expectedByteCount = 0;

    friend bool operator==(const WorkspaceTimelineVideoAudioWaveformRequest&,
                           const WorkspaceTimelineVideoAudioWaveformRequest&) = default;

    // The request for the video at `sourceURL` (the screen source's file) showing media asset
    // `mediaAssetID`, over `sourceDuration` seconds from `sourceStartSeconds`. Nothing unless the
    // video has a sound track, `record` is that asset's record, a screen video with at least one
    // byte, and the stretch is finite, starts at 0 … 86400 s, lasts more than 0 and at most
    // 1800 s, and ends by 86400 s.
    static std::optional<WorkspaceTimelineVideoAudioWaveformRequest> make(
        const std::filesystem::path& sourceURL, const std::string& mediaAssetID,
        const std::optional<scene::SceneBackgroundAssetRecord>& record, double sourceStartSeconds,
        double sourceDuration, bool hasAudioTrack);
};

}  // namespace mirel::workspace
