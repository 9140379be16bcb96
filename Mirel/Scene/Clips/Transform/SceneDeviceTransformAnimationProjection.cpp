/*
 * Reads and edits a document's device transform clips by giving the shared projection helpers the
 * cache member that holds them, a selection rule and, for writing, the record schema. Edits take
 * the document as const and return a new one, so the caller has to keep the result.
 */
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"

#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

namespace mirel::scene::SceneDeviceTransformAnimationProjection {

namespace support = SceneClipProjectionSupport;
using TransformClip = SceneDeviceTransformAnimationClip;
// Each function below passes this member, which is how the helpers know which clip type in the
// record list is meant.
constexpr auto kTransformCache = &SceneAnimationClipRecord::cachedDeviceTransformClip;

std::vector<TransformClip> clips(const SceneDocument& document,
                                 const std::optional<std::string>& targetInstanceID) {
    return support::sortedClips(document, kTransformCache, &TransformClip::startTimeSeconds,
                                [&](const TransformClip& clip) {
                                    // The empty case is tested first, since the optional must not
                                    // be dereferenced then; without a target the filter accepts
                                    // every clip.
                                    return !targetInstanceID ||
                                           clip.targetInstanceID == *targetInstanceID;
                                });
}

std::optional<TransformClip> clip(const std::string& id, const SceneDocument& document) {
    return support::firstClip(document, kTransformCache, id);
}

SceneDocument upserting(const TransformClip& clip, const SceneDocument& document) {
    return support::upserting(clip, document, kTransformCache,
                              SceneAnimationClipJSONBridge::deviceTransformClipSchema());
}

SceneDocument removing(const std::string& clipID, const SceneDocument& document) {
    // Selects by identifier alone, so if several transform clips shared it, each of them would
    // match.
    return support::removing(document, kTransformCache,
                             [&](const TransformClip& clip) { return clip.id == clipID; });
}

SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document) {
    return support::removing(document, kTransformCache, [&](const TransformClip& clip) {
        return clip.targetInstanceID == targetInstanceID;
    });
}

}  // namespace mirel::scene::SceneDeviceTransformAnimationProjection
