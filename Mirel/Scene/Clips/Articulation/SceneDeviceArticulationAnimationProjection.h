#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"

namespace mirel::scene {

struct SceneDocument;

// Reads and writes articulation clips in a document. Nothing here validates.
namespace SceneDeviceArticulationAnimationProjection {

// The clips (of one instance and one articulation when given), sorted by start time then
// identifier.
std::vector<SceneDeviceArticulationAnimationClip> clips(
    const SceneDocument& document,
    const std::optional<std::string>& targetInstanceID = std::nullopt,
    const std::optional<std::string>& articulationID = std::nullopt);
std::optional<SceneDeviceArticulationAnimationClip> clip(const std::string& id,
                                                         const SceneDocument& document);
// Writes the clip over the first record with its identifier (unknown keys kept) or appends it.
// Throws JSONEncodingFailure or JSONDecodingFailure.
SceneDocument upserting(const SceneDeviceArticulationAnimationClip& clip,
                        const SceneDocument& document);
SceneDocument removing(const std::string& clipID, const SceneDocument& document);
// Drops every clip of the instance (the instance is removed or shows another device).
SceneDocument removingAll(const std::string& targetInstanceID, const SceneDocument& document);

}  // namespace SceneDeviceArticulationAnimationProjection

}  // namespace mirel::scene
