#pragma once

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class SceneCameraJSONPatch;

// The lens effects of the active camera in their document form: the depth-of-field numbers on the
// camera entry, everything else in the document-wide render effects tree. Reading accepts older
// key forms and value scales; writing sets only the keys it manages.
namespace SceneCameraEffectsProjection {

// `camera` is the active camera entry (or nullptr); `fallbackFocusDistance` is used when neither
// the entry nor the depth-of-field object stores a positive focus distance. Never fails.
SceneCameraSettings::LensEffects settings(const JSONValue* camera, const JSONValue& renderEffects,
                                          double fallbackFocusDistance);

// Writes the depth-of-field switch and target, motion blur, HDR and colour fringe into a patch of
// the render effects tree; every other key stays, and members that already hold their value keep
// their storage. Without `stored` every member is written; `stored`, when given, holds the effects
// the tree is exactly the written form of: members whose values are the same (same flags, numbers
// with the same bits) are then not visited. Never fails.
void patching(const SceneCameraSettings::LensEffects& effects,
              const SceneCameraSettings::LensEffects* stored, SceneCameraJSONPatch& renderEffects);

}  // namespace SceneCameraEffectsProjection

}  // namespace mirel::scene
