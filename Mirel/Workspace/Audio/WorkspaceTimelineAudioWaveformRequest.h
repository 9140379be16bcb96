#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mirel::scene {
struct SceneAudioTrack;
struct SceneAudioAssetRecord;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceAudioModel;

// Names one waveform of the project's background audio: its identity in the waveform cache (the
// file's content digest and size and the sampled window, never its path), the file inside the
// project package and how many seconds from its start are sampled.
struct WorkspaceTimelineAudioWaveformRequest {
    std::string cacheKey;
    std::filesystem::path sourceURL;
    double sourceDuration = 0;

    friend bool operator==(const WorkspaceTimelineAudioWaveformRequest&,
                           const WorkspaceTimelineAudioWaveformRequest&) = default;

    // The request for the model's shown track over a timeline of `timelineDuration` seconds;
    // nothing when there is no track, its record is missing or empty, or the file is not a
    // regular file inside the package. Main thread (reads the model).
    static std::optional<WorkspaceTimelineAudioWaveformRequest> make(
        const WorkspaceAudioModel& audio, double timelineDuration);
    static std::optional<WorkspaceTimelineAudioWaveformRequest> make(
        const std::optional<scene::SceneAudioTrack>& track,
        const std::optional<scene::SceneAudioAssetRecord>& record,
        const std::filesystem::path& projectURL, double timelineDuration);

    // The sampled window for a timeline of `timelineDuration` seconds: the next multiple of 10 s
    // at or above it (10 s when it is not a usable length), never longer than the file. Growing
    // in steps keeps the key, and so the stored samples, across small duration edits.
    static double window(double timelineDuration, double fileDuration);
};

}  // namespace mirel::workspace
