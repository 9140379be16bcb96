#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

namespace mirel::scene {

struct SceneDocument;

// What a camera record's entry was written from (see SceneAnimationClipRecord::cameraClipSource):
// the authored clip, and the stored entry and typed cache that writing it gave.
struct SceneCameraAnimationClipSource {
    JSONValue stored;
    std::shared_ptr<const SceneCameraAnimationClip> cache;
    SceneCameraAnimationClip authored;
};

// How every other part of the program reads and writes camera clips in a document. Nothing here
// validates (see SceneAnimationClipValidator).
namespace SceneCameraAnimationProjection {

// The camera clips (of one camera when given), sorted by start time then identifier: the order of
// validation and evaluation.
std::vector<SceneCameraAnimationClip> clips(
    const SceneDocument& document, const std::optional<std::string>& targetCameraID = std::nullopt);
// Whether any record of the document is of a kind or version this program cannot read.
bool containsOpaqueClips(const SceneDocument& document);
// The first camera clip in document order with the identifier.
std::optional<SceneCameraAnimationClip> clip(const std::string& id, const SceneDocument& document);
// Writes the clip over the first camera record with its identifier (keys no reader knows kept,
// cleared optionals removed) or appends it. Throws JSONEncodingFailure or JSONDecodingFailure.
SceneDocument upserting(const SceneCameraAnimationClip& clip, const SceneDocument& document);
// The same document as `upserting`, for a clip that differs from the one last written over its
// record only in its start and end times: the stored entry is patched in those two members
// instead of being written again. Any other clip goes through `upserting`.
SceneDocument retiming(const SceneCameraAnimationClip& clip, const SceneDocument& document);
// Within a validation scope, the typed clip that a cache `retiming` stored was copied from (every
// member but the start and end times the same), while remembered; otherwise null.
const SceneCameraAnimationClip* retimedFrom(const SceneCameraAnimationClip* cache);
// Drops every camera record with the identifier; other kinds and opaque records stay.
SceneDocument removing(const std::string& clipID, const SceneDocument& document);

}  // namespace SceneCameraAnimationProjection

}  // namespace mirel::scene
