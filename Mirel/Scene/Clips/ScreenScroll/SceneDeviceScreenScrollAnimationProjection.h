#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"

namespace mirel::scene {

struct SceneDocument;

// Reads and writes screen-scroll clips in a document. Nothing here validates.
namespace SceneDeviceScreenScrollAnimationProjection {

// The clips (of one instance and one screen slot when given), sorted by start time then
// identifier.
std::vector<SceneDeviceScreenScrollAnimationClip> clips(
    const SceneDocument& document,
    const std::optional<std::string>& targetInstanceID = std::nullopt,
    const std::optional<std::string>& screenSlotID = std::nullopt);
std::optional<SceneDeviceScreenScrollAnimationClip> clip(const std::string& id,
                                                         const SceneDocument& document);
// Writes the clip over the first record with its identifier (unknown keys kept) or appends it.
// Throws JSONEncodingFailure or JSONDecodingFailure.
SceneDocument upserting(const SceneDeviceScreenScrollAnimationClip& clip,
                        const SceneDocument& document);
SceneDocument removing(const std::string& clipID, const SceneDocument& document);
// Drops every clip of the instance (the instance is removed or shows another device).
SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document);

}  // namespace SceneDeviceScreenScrollAnimationProjection

}  // namespace mirel::scene
