/*
 * Checks that a stretch of a screen video can be sampled and builds the request that identifies
 * its waveform. The range checks run before the key is made, so the conversions to whole
 * milliseconds work on finite, bounded values.
 */
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformRequest.h"

#include <cmath>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"

namespace mirel::workspace {

std::optional<WorkspaceTimelineVideoAudioWaveformRequest>
WorkspaceTimelineVideoAudioWaveformRequest::make(
    const std::filesystem::path& sourceURL, const std::string& mediaAssetID,
    const std::optional<scene::SceneBackgroundAssetRecord>& record, double sourceStartSeconds,
    double sourceDuration, bool hasAudioTrack) {
    if (!hasAudioTrack || !record || record->id != mediaAssetID)
        return std::nullopt;
    if (record->destination != scene::SceneProjectMediaDestination::screen ||
        record->kind != scene::SceneBackgroundMediaKind::video)
        return std::nullopt;
    if (!std::isfinite(sourceStartSeconds) || sourceStartSeconds < 0 ||
        sourceStartSeconds > kLatestSourceTime)
        return std::nullopt;
    if (!std::isfinite(sourceDuration) || !(sourceDuration > 0) || sourceDuration > kLongestStretch)
        return std::nullopt;
    // Start and length can each pass alone and still end too late: 86000 s plus 600 s is 86600 s
    // and is refused.
    if (sourceStartSeconds + sourceDuration > kLatestSourceTime || record->byteCount < 1)
        return std::nullopt;
    WorkspaceTimelineVideoAudioWaveformRequest request;
    // Start to the nearest millisecond (halves away from zero), length rounded up.
    request.cacheKey = "waveform-v5:screen-video:" + record->sha256 + ":" +
                       std::to_string(record->byteCount) + ":" +
                       std::to_string(std::llround(sourceStartSeconds * 1000)) + ":" +
                       std::to_string(static_cast<long long>(std::ceil(sourceDuration * 1000)));
    request.sourceURL = sourceURL;
    // The exact times are kept beside the rounded key. Starts of 1.2346 s and 1.2349 s both become
    // 1235 in the key, so such requests compare unequal yet share stored samples.
    request.sourceStartSeconds = sourceStartSeconds;
    request.sourceDuration = sourceDuration;
    request.expectedByteCount = record->byteCount;
    return request;
}

}  // namespace mirel::workspace
