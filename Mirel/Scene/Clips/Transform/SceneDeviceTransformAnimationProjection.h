#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"

namespace mirel::scene {

struct SceneDocument;

// Reads and writes device transform clips in a document. Nothing here validates.
namespace SceneDeviceTransformAnimationProjection {

// The clips (of one instance when given), sorted by start time then identifier.
std::vector<SceneDeviceTransformAnimationClip> clips(
    const SceneDocument& document,
    const std::optional<std::string>& targetInstanceID = std::nullopt);
std::optional<SceneDeviceTransformAnimationClip> clip(const std::string& id,
                                                      const SceneDocument& document);
// Writes the clip over the first record with its identifier (unknown keys kept) or appends it.
// Throws JSONEncodingFailure or JSONDecodingFailure.
SceneDocument upserting(const SceneDeviceTransformAnimationClip& clip,
                        const SceneDocument& document);
SceneDocument removing(const std::string& clipID, const SceneDocument& document);
// Drops every clip of the instance (the instance is being removed).
SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document);

}  // namespace SceneDeviceTransformAnimationProjection

}  // namespace mirel::scene
