#pragma once

#include <optional>

#include "Mirel/Scene/Background/SceneGradientPresetID.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The choice of a built-in gradient preset, held by the background and by the environment.
// The default is "Warm Flame" without noise.
struct SceneGradientPresetBackgroundSettings {
    SceneGradientPresetID presetID{"Warm Flame"};
    bool noiseEnabled = false;

    friend bool operator==(const SceneGradientPresetBackgroundSettings&,
                           const SceneGradientPresetBackgroundSettings&) = default;

    // Stored form {"presetId": text, "noiseEnabled": bool} written over `previous` (when it is an
    // object, every key of it is kept; an older "presetID" key is left as it was).
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads the stored form: "presetId", else the older "presetID", must be a string; a missing
    // "noiseEnabled" is false, any non-boolean makes the record unreadable (nothing).
    static std::optional<SceneGradientPresetBackgroundSettings> fromStorageValue(
        const JSONValue* value);

    // Coding form {"presetID": text, "noiseEnabled": bool}: "presetID" required, "noiseEnabled"
    // missing or null is false; other keys are ignored. Throws JSONDecodingFailure.
    static SceneGradientPresetBackgroundSettings fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
