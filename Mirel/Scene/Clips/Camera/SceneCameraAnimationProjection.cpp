#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"

#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

namespace mirel::scene::SceneCameraAnimationProjection {

namespace support = SceneClipProjectionSupport;

std::vector<SceneCameraAnimationClip> clips(const SceneDocument& document,
                                            const std::optional<std::string>& targetCameraID) {
    return support::sortedClips(
        document, &SceneAnimationClipRecord::cachedCameraClip, &SceneCameraAnimationClip::startTime,
        [&](const SceneCameraAnimationClip& clip) {
            return !targetCameraID || clip.targetCameraID == *targetCameraID;
        });
}

bool containsOpaqueClips(const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [](const SceneAnimationClipRecord& record) { return record.isOpaque(); });
}

std::optional<SceneCameraAnimationClip> clip(const std::string& id, const SceneDocument& document) {
    return support::firstClip(document, &SceneAnimationClipRecord::cachedCameraClip, id);
}

SceneDocument upserting(const SceneCameraAnimationClip& clip, const SceneDocument& document) {
    return support::upserting(clip, document, &SceneAnimationClipRecord::cachedCameraClip,
                              SceneAnimationClipJSONBridge::cameraClipSchema());
}

SceneDocument removing(const std::string& clipID, const SceneDocument& document) {
    return support::removing(
        document, &SceneAnimationClipRecord::cachedCameraClip,
        [&](const SceneCameraAnimationClip& clip) { return clip.id == clipID; });
}

}  // namespace mirel::scene::SceneCameraAnimationProjection
