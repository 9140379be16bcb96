/*
 * Reads and rewrites the screen-scroll clips of a document through the shared projection helpers,
 * choosing this clip kind by its cache member on the animation record. Writers take the document
 * by const reference and return a new one, so a caller must keep the returned value for the change
 * to count.
 */
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"

#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

namespace mirel::scene::SceneDeviceScreenScrollAnimationProjection {

namespace support = SceneClipProjectionSupport;
using ScreenScrollClip = SceneDeviceScreenScrollAnimationClip;
// The functions below share this pointer, which keeps reading, writing and removing on the same
// kind of clip.
constexpr auto kScreenScrollCache = &SceneAnimationClipRecord::cachedDeviceScreenScrollClip;

std::vector<ScreenScrollClip> clips(const SceneDocument& document,
                                    const std::optional<std::string>& targetInstanceID,
                                    const std::optional<std::string>& screenSlotID) {
    return support::sortedClips(
        document, kScreenScrollCache, &ScreenScrollClip::startTimeSeconds,
        [&](const ScreenScrollClip& clip) {
            // The two filters are independent, and an absent one accepts everything. With an
            // instance but no slot, the clips of all screens of that instance are returned.
            return (!targetInstanceID || clip.targetInstanceID == *targetInstanceID) &&
                   (!screenSlotID || clip.screenSlotID == *screenSlotID);
        });
}

std::optional<ScreenScrollClip> clip(const std::string& id, const SceneDocument& document) {
    return support::firstClip(document, kScreenScrollCache, id);
}

SceneDocument upserting(const ScreenScrollClip& clip, const SceneDocument& document) {
    return support::upserting(clip, document, kScreenScrollCache,
                              SceneAnimationClipJSONBridge::deviceScreenScrollClipSchema());
}

// An identifier that no clip carries matches nothing, and this is not reported as a failure.
// Callers that need the clip to exist must look it up first.
SceneDocument removing(const std::string& clipID, const SceneDocument& document) {
    return support::removing(document, kScreenScrollCache,
                             [&](const ScreenScrollClip& clip) { return clip.id == clipID; });
}

// Matches on the instance alone, so clips on each of its screen slots are dropped together.
SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document) {
    return support::removing(document, kScreenScrollCache, [&](const ScreenScrollClip& clip) {
        return clip.targetInstanceID == targetInstanceID;
    });
}

}  // namespace mirel::scene::SceneDeviceScreenScrollAnimationProjection
