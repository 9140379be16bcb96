#pragma once

#include <optional>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A radial gradient from `startColor` at the centre `startPoint` to `endColor` at the rim point
// `endPoint`; the radius is measured in raster pixels, so the circle is never stretched.
struct SceneRadialBackgroundSettings {
    SceneBackgroundColor startColor;
    SceneBackgroundColor endColor;
    SceneBackgroundPoint startPoint;
    SceneBackgroundPoint endPoint;
    bool isThreeDimensional = false;
    bool noiseEnabled = false;
    // Unknown members of the JSON form, written back by toJSON and storageValue.
    JSONObject extensionFields;

    friend bool operator==(const SceneRadialBackgroundSettings&,
                           const SceneRadialBackgroundSettings&) = default;

    // Stored form written over `previous`: keys it does not own survive, also inside the colour
    // and point objects.
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads the stored form; nothing when unreadable. With `requiresCompleteShape` each colour
    // needs its alpha and both flags must be present.
    static std::optional<SceneRadialBackgroundSettings> fromStorageValue(
        const JSONValue* value, bool requiresCompleteShape);

    // JSON form: the six keys, all written and required. Throws JSONDecodingFailure.
    static SceneRadialBackgroundSettings fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
