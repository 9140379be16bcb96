#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The curve by which a gradient moves from its start colour to its end colour.
enum class SceneBackgroundGradientEasing {
    linear,
    easeInCubic,
    easeOutCubic,
    easeInOutCubic,
    easeInSine,
    easeOutSine,
    easeInOutSine,
};

// Raw texts equal the case names; any other text gives no easing.
std::string_view toString(SceneBackgroundGradientEasing easing);
std::optional<SceneBackgroundGradientEasing> sceneBackgroundGradientEasingFromString(
    std::string_view text);

// A linear gradient between two colours along the segment from `startPoint` to `endPoint`.
struct SceneLinearBackgroundSettings {
    SceneBackgroundColor startColor;
    SceneBackgroundColor endColor;
    SceneBackgroundPoint startPoint;
    SceneBackgroundPoint endPoint;
    SceneBackgroundGradientEasing easing = SceneBackgroundGradientEasing::linear;
    bool isThreeDimensional = false;
    bool noiseEnabled = false;
    // Unknown members of the JSON form, written back by toJSON and storageValue.
    JSONObject extensionFields;

    friend bool operator==(const SceneLinearBackgroundSettings&,
                           const SceneLinearBackgroundSettings&) = default;

    // Stored form written over `previous`: keys it does not own survive, also inside the colour
    // and point objects.
    JSONValue storageValue(const JSONValue* previous = nullptr) const;
    // Reads the stored form; nothing when its shape is wrong. With `requiresCompleteShape` each
    // colour needs its alpha and both flags must be present; otherwise they default to 1 / false.
    static std::optional<SceneLinearBackgroundSettings> fromStorageValue(
        const JSONValue* value, bool requiresCompleteShape);

    // Older documents' form: colours and an angle in degrees, counter-clockwise from +x with the
    // screen's up at 90, measured in output pixels of a canvas of the given size.
    JSONValue legacyStorageValue(std::int64_t canvasWidth, std::int64_t canvasHeight,
                                 const JSONValue* previous = nullptr) const;
    // Reads the older form: easing linear, both flags false, points from the angle.
    static std::optional<SceneLinearBackgroundSettings> fromLegacyStorageValue(
        const JSONValue* value, std::int64_t canvasWidth, std::int64_t canvasHeight);
    // Start and end point of an angle: a segment through the canvas centre reaching the border.
    static std::pair<SceneBackgroundPoint, SceneBackgroundPoint> legacyEndpoints(
        double angleDegrees, std::int64_t canvasWidth, std::int64_t canvasHeight);
    // The angle in [0, 360) that the points make on a canvas of the given size.
    double legacyAngleDegrees(std::int64_t canvasWidth, std::int64_t canvasHeight) const;

    // JSON form of requests, results and operations: all seven keys written and required.
    // Throws JSONDecodingFailure; does not validate.
    static SceneLinearBackgroundSettings fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
