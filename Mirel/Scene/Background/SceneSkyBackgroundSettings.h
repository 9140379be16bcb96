#pragma once

#include <optional>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A procedural sky: the first twelve fields parameterise the generated sky texture, the last four
// say whether it is shown behind the scene and/or lights it, and how strongly.
struct SceneSkyBackgroundSettings {
    double horizonElevation = 0;  // radians, -2pi...2pi
    double turbidity = 0;         // 0...1
    double sunAzimuth = 0;        // radians, 0...2pi
    double sunElevation = 0;      // 0...1
    double upperAtmosphereScattering = 0;
    double groundAlbedo = 0;
    std::optional<SceneBackgroundColor> groundColor;
    double gamma = 0;
    double exposure = 0;
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;  // 0...10
    bool useAsBackground = true;
    double backgroundIntensity = 1;  // 0...10
    bool useAsLighting = false;
    double lightingIntensity = 1;  // 0...10
    // Unknown members of the JSON form, written back by toJSON and storageValue.
    JSONObject extensionFields;

    friend bool operator==(const SceneSkyBackgroundSettings&,
                           const SceneSkyBackgroundSettings&) = default;

    // Stored form written over `previous` (its other keys kept); "groundColor" is removed when
    // there is none.
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads the stored form: every number and flag required; "groundColor" absent or null is none,
    // otherwise a colour whose alpha defaults to 1. Nothing when unreadable; ranges not checked.
    static std::optional<SceneSkyBackgroundSettings> fromStorageValue(const JSONValue* value);

    // JSON form: the sixteen keys, "groundColor" left out when there is none and optional when
    // read, every other key required. Throws JSONDecodingFailure; does not validate.
    static SceneSkyBackgroundSettings fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Limits the sky editor applies beyond the stored ranges.
struct SceneSkyBackgroundLimits {
    struct Range {
        double lowerBound;
        double upperBound;
        bool contains(double value) const { return value >= lowerBound && value <= upperBound; }
    };
    // -pi/2...pi/2: when the ground colour is switched on outside this range, the horizon
    // elevation is reset to 0.
    static constexpr Range editorHorizonElevation{-1.5707963267948966, 1.5707963267948966};
};

}  // namespace mirel::scene
