#pragma once

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The lens effects of the active camera in their document form: the depth-of-field numbers on the
// camera entry, everything else in the document-wide render effects tree. Reading accepts older
// key forms and value scales; writing sets only the keys it manages.
namespace SceneCameraEffectsProjection {

// `camera` is the active camera entry (or nullptr); `fallbackFocusDistance` is used when neither
// the entry nor the depth-of-field object stores a positive focus distance. Never fails.
SceneCameraSettings::LensEffects settings(const JSONValue* camera, const JSONValue& renderEffects,
                                          double fallbackFocusDistance);

// The render effects tree with the depth-of-field switch and target, motion blur, HDR and
// colour fringe written; every other key stays. Never fails.
JSONValue applying(const SceneCameraSettings::LensEffects& effects, const JSONValue& renderEffects);

}  // namespace SceneCameraEffectsProjection

}  // namespace mirel::scene
