/*
 * Turns the audio model's track, asset record and project location into a request that the
 * waveform cache and sampler can use. make() rejects unusable input first, then fixes the sampled
 * window and derives the key from it, so equal content with an equal window shares one cache
 * entry.
 */
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformRequest.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

namespace mirel::workspace {

double WorkspaceTimelineAudioWaveformRequest::window(double timelineDuration, double fileDuration) {
    double window = 10;
    // A timeline of 23.4 s gives ceil(2.34) * 10 = 30 s; with an 18 s file the result is 18 s.
    if (std::isfinite(timelineDuration) && timelineDuration > 0.001)
        window = std::ceil(timelineDuration / 10) * 10;
    return std::min(std::max(window, 10.0), fileDuration);
}

std::optional<WorkspaceTimelineAudioWaveformRequest> WorkspaceTimelineAudioWaveformRequest::make(
    const WorkspaceAudioModel& audio, double timelineDuration) {
    return make(audio.track(), audio.activeRecord(), audio.projectURL(), timelineDuration);
}

std::optional<WorkspaceTimelineAudioWaveformRequest> WorkspaceTimelineAudioWaveformRequest::make(
    const std::optional<scene::SceneAudioTrack>& track,
    const std::optional<scene::SceneAudioAssetRecord>& record,
    const std::filesystem::path& projectURL, double timelineDuration) {
    if (!track || !record || record->id != track->assetID)
        return std::nullopt;
    // The negated comparison also rejects NaN, so window() receives a positive, finite file
    // length.
    if (!(record->durationSeconds > 0) || !std::isfinite(record->durationSeconds))
        return std::nullopt;
    auto file = WorkspaceAudioModel::resolvedProjectAudioURL(projectURL, record->relativePath);
    if (!file)
        return std::nullopt;
    const double sourceDuration = window(timelineDuration, record->durationSeconds);
    const auto milliseconds = static_cast<long long>(std::ceil(sourceDuration * 1000));
    WorkspaceTimelineAudioWaveformRequest request;
    // The prefix differs from that of screen video keys, which live in the same cache. A window of
    // 12.3456 s enters the key as 12346.
    request.cacheKey = "waveform-v3:" + record->sha256 + ":" + std::to_string(record->byteCount) +
                       ":" + std::to_string(milliseconds);
    request.sourceURL = std::move(*file);
    request.sourceDuration = sourceDuration;
    return request;
}

}  // namespace mirel::workspace
