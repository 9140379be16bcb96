/*
 * Reads and edits the articulation clips of a document through the shared projection helpers,
 * selecting them by one cache member. Queries return clips by value, and edits return a new
 * document while the one passed in stays constant. Nothing here validates a clip, so callers do
 * that before upserting.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"

#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

namespace mirel::scene::SceneDeviceArticulationAnimationProjection {

namespace support = SceneClipProjectionSupport;
using ArticulationClip = SceneDeviceArticulationAnimationClip;
// Every function below goes through this member, which keeps them all on the same kind of clip.
constexpr auto kArticulationCache = &SceneAnimationClipRecord::cachedDeviceArticulationClip;

std::vector<ArticulationClip> clips(const SceneDocument& document,
                                    const std::optional<std::string>& targetInstanceID,
                                    const std::optional<std::string>& articulationID) {
    // An unset filter matches everything and two set filters must both match. Giving just an
    // instance returns the clips of all its articulations, ordered by start time.
    return support::sortedClips(
        document, kArticulationCache, &ArticulationClip::startTimeSeconds,
        [&](const ArticulationClip& clip) {
            return (!targetInstanceID || clip.targetInstanceID == *targetInstanceID) &&
                   (!articulationID || clip.articulationID == *articulationID);
        });
}

std::optional<ArticulationClip> clip(const std::string& id, const SceneDocument& document) {
    return support::firstClip(document, kArticulationCache, id);
}

// Writing needs the articulation schema as well as the cache member; removing gets by without it.
SceneDocument upserting(const ArticulationClip& clip, const SceneDocument& document) {
    return support::upserting(clip, document, kArticulationCache,
                              SceneAnimationClipJSONBridge::deviceArticulationClipSchema());
}

SceneDocument removing(const std::string& clipID, const SceneDocument& document) {
    return support::removing(document, kArticulationCache,
                             [&](const ArticulationClip& clip) { return clip.id == clipID; });
}

// Matches on the instance alone, so clips of all its articulations go, whatever their identifiers.
SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document) {
    return support::removing(document, kArticulationCache, [&](const ArticulationClip& clip) {
        return clip.targetInstanceID == targetInstanceID;
    });
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationProjection
