#pragma once

#include <memory>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDocument;

// The active camera in its document form: an entry of `cameras` (chosen by `activeCameraID`) plus
// the image adjustments and lens effects of `renderEffects`. Reading accepts legacy and partial
// forms and falls back to defaults; writing changes only the keys it manages.
namespace SceneCameraProjection {

// The entry `activeCameraID` names (the first object whose "id" string equals it), else the first
// entry of any kind; nullptr when `cameras` is empty.
const JSONValue* activeCamera(const SceneDocument& document);

// The validated active camera. A stored value out of range gives the default camera with the
// stored identity; a bad identity gives the default camera itself. Never fails.
SceneCameraSettings settings(const SceneDocument& document);
// The same settings shared: within a validation scope each stored entry and render effects pair
// (by identity) is read once.
std::shared_ptr<const SceneCameraSettings> sharedSettings(const SceneDocument& document);

// The document with the camera written over the active entry (its other keys kept) or appended,
// `activeCameraID` set and the image adjustments and lens effects written into `renderEffects`.
// Does not validate. When the document has an active camera entry and the settings equal what
// settings() reads from it, the document comes back unchanged: saving an unchanged camera must
// not replace stored values that reading had to fall back from.
// Only the members whose stored value differs are written, so unchanged parts of the entry and
// of the render effects keep their identity.
SceneDocument applying(const SceneCameraSettings& settings, const SceneDocument& document);

// applying() of the settings as SceneCameraSettingsValidator::validated gives them (its failures
// pass through). Within a validation scope the written camera's reading is remembered, so reading
// it next needs no second pass.
SceneDocument validatingAndApplying(const SceneCameraSettings& settings,
                                    const SceneDocument& document);

// The write of applying() with every managed member visited (none skipped by remembered settings)
// and without the unchanged-camera shortcut: the same content as applying() gives for a changed
// camera. Used where no stored active entry is written over.
SceneDocument rewriting(const SceneCameraSettings& settings, const SceneDocument& document);

}  // namespace SceneCameraProjection

}  // namespace mirel::scene
