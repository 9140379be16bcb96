/*
 * Converts linear gradient settings to and from three JSON shapes: the stored form, an older
 * stored form that has an angle instead of points, and the form used for requests and results. The
 * storage readers answer nullopt for input they can't read, while fromJSON throws with the path of
 * the bad member. The storage writers start from the previous object and overwrite their own keys,
 * whereas toJSON starts from the extension fields. The older form needs the canvas size in both
 * directions, because its angle is measured in pixels and the points are fractions of the canvas.
 */
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

#include "Mirel/Scene/Background/SceneBackgroundFieldCoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kEasingKey = "easing";

// The position of a text is the numeric value of its enumerator, so both lists must keep the same
// order: index 1 is easeInCubic in each. A new easing needs its text at the matching index and a
// larger array size.
constexpr std::array<std::string_view, 7> kEasingTexts = {
    "linear",     "easeInCubic", "easeOutCubic",  "easeInOutCubic",
    "easeInSine", "easeOutSine", "easeInOutSine",
};

}  // namespace

// The value must be one of the declared enumerators, since the index isn't checked. The returned
// view refers to a string literal and stays valid for the whole run.
std::string_view toString(SceneBackgroundGradientEasing easing) {
    return kEasingTexts[static_cast<std::size_t>(easing)];
}

std::optional<SceneBackgroundGradientEasing> sceneBackgroundGradientEasingFromString(
    std::string_view text) {
    // The match is exact and case-sensitive: "easeInSine" is found at index 4 and cast to that
    // enumerator, while "EaseInSine" reaches the nullopt below.
    for (std::size_t index = 0; index < kEasingTexts.size(); ++index) {
        if (kEasingTexts[index] == text) {
            return static_cast<SceneBackgroundGradientEasing>(index);
        }
    }
    return std::nullopt;
}

JSONValue SceneLinearBackgroundSettings::storageValue(const JSONValue* previous) const {
    JSONObject object = backgroundStorageObject(previous, extensionFields);
    // The settings' own values are set after the base object is built, so they win over equal keys
    // that came from `previous` or the extension fields.
    setGradientStopsStorage(*this, object);
    object.set(std::string(kEasingKey), std::string(toString(easing)));
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

std::optional<SceneLinearBackgroundSettings> SceneLinearBackgroundSettings::fromStorageValue(
    const JSONValue* value, bool requiresCompleteShape) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    SceneLinearBackgroundSettings settings;
    if (!readGradientStopsStorage(object, requiresCompleteShape, settings)) {
        return std::nullopt;
    }
    // Unlike the two flags, the easing is required even when requiresCompleteShape is false. An
    // unknown text rejects the whole record instead of falling back to linear.
    const JSONValue* easingValue = object.find(kEasingKey);
    if (easingValue == nullptr || !easingValue->isString()) {
        return std::nullopt;
    }
    const auto easing = sceneBackgroundGradientEasingFromString(*easingValue->string());
    if (!easing) {
        return std::nullopt;
    }
    settings.easing = *easing;
    if (!readBackgroundStorageFlag(object, kIsThreeDimensionalKey, requiresCompleteShape,
                                   settings.isThreeDimensional) ||
        !readBackgroundStorageFlag(object, kNoiseEnabledKey, requiresCompleteShape,
                                   settings.noiseEnabled)) {
        return std::nullopt;
    }
    // Nothing in this function copies unknown members into extensionFields. A caller that wants to
    // keep them passes the old value as `previous` when it writes.
    return settings;
}

double SceneLinearBackgroundSettings::legacyAngleDegrees(std::int64_t canvasWidth,
                                                         std::int64_t canvasHeight) const {
    // Scaling by the canvas size first makes this the angle seen on screen: (0, 0) to (1, 1) on a
    // 1920 by 1080 canvas gives about 330.6 degrees, not 315. Equal points give 0.
    const double dx = (endPoint.x - startPoint.x) * static_cast<double>(canvasWidth);
    const double dy = (endPoint.y - startPoint.y) * static_cast<double>(canvasHeight);
    // y grows downwards in the canvas, so dy is negated to make upward gradients count as positive
    // angles.
    double angle = std::atan2(-dy, dx) * 180 / std::numbers::pi;
    // atan2 covers -180 to 180 degrees, and the negative half is moved up by one turn: straight
    // down is -90 and becomes 270. A gradient towards -x has -dy equal to -0, which gives -180 and
    // so becomes 180.
    if (angle < 0) {
        angle += 360;
    }
    // atan2 gives -0 for a gradient towards +x; store it as 0.
    return angle + 0.0;
}

// Only the direction survives in this form. Easing, flags and the exact points aren't written, so
// reading the result back gives a segment that reaches the canvas border even if the original was
// shorter.
JSONValue SceneLinearBackgroundSettings::legacyStorageValue(std::int64_t canvasWidth,
                                                            std::int64_t canvasHeight,
                                                            const JSONValue* previous) const {
    // The empty object stands in the place where storageValue passes extensionFields, so those
    // fields aren't handed over for this form.
    JSONObject object = backgroundStorageObject(previous, JSONObject{});
    // The old colours are looked up in a copy, so what is passed to each colour's storageValue
    // doesn't depend on changes already made to `object`.
    const JSONObject original = object;
    object.set(std::string(kStartColorKey), startColor.storageValue(original.find(kStartColorKey)));
    object.set(std::string(kEndColorKey), endColor.storageValue(original.find(kEndColorKey)));
    object.set(std::string(kAngleDegreesKey), legacyAngleDegrees(canvasWidth, canvasHeight));
    return object;
}

std::optional<SceneLinearBackgroundSettings> SceneLinearBackgroundSettings::fromLegacyStorageValue(
    const JSONValue* value, std::int64_t canvasWidth, std::int64_t canvasHeight) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    const auto startColor =
        SceneBackgroundColor::fromStorageValue(object.find(kStartColorKey), true);
    const auto endColor = SceneBackgroundColor::fromStorageValue(object.find(kEndColorKey), true);
    if (!startColor || !endColor) {
        return std::nullopt;
    }
    const JSONValue* angleValue = object.find(kAngleDegreesKey);
    const std::optional<double> angle =
        angleValue == nullptr ? std::nullopt : angleValue->doubleValue();
    // A missing, non-numeric or non-finite angle ends here. Infinity must not go further: fmod
    // would turn it into NaN, which the clamp in legacyEndpoints lets through into the points.
    if (!angle || !std::isfinite(*angle)) {
        return std::nullopt;
    }
    SceneLinearBackgroundSettings settings;
    settings.startColor = *startColor;
    settings.endColor = *endColor;
    std::tie(settings.startPoint, settings.endPoint) =
        legacyEndpoints(*angle, canvasWidth, canvasHeight);
    settings.easing = SceneBackgroundGradientEasing::linear;
    return settings;
}

std::pair<SceneBackgroundPoint, SceneBackgroundPoint>
SceneLinearBackgroundSettings::legacyEndpoints(double angleDegrees, std::int64_t canvasWidth,
                                               std::int64_t canvasHeight) {
    // Whole turns are dropped before the conversion, so 450 acts as 90. fmod keeps the sign, which
    // does no harm because sine and cosine accept negative angles.
    const double theta = std::fmod(angleDegrees, 360.0) * std::numbers::pi / 180;
    // Dividing by the canvas size turns a pixel direction into unit-square steps, the inverse of
    // the scaling in legacyAngleDegrees. Both sizes must be positive, as a zero would give
    // infinite or NaN steps.
    const double ux = std::cos(theta) / static_cast<double>(canvasWidth);
    const double uy = -std::sin(theta) / static_cast<double>(canvasHeight);
    // k stretches the direction until its larger component is 0.5, the distance from the centre to
    // the border. For 45 degrees on a 200 by 100 canvas, ux is about 0.00354, uy about -0.00707
    // and k about 70.7, which gives (0.25, 1) to (0.75, 0).
    const double k = 0.5 / std::max(std::fabs(ux), std::fabs(uy));
    // Rounding can leave a coordinate slightly outside 0...1, which SceneLinearBackgroundValidator
    // would reject. The `<=` also turns -0 into 0.
    const auto clamp = [](double value) {
        if (value <= 0) {
            return 0.0;
        }
        return value > 1 ? 1.0 : value;
    };
    return {SceneBackgroundPoint{clamp(0.5 - k * ux), clamp(0.5 - k * uy)},
            SceneBackgroundPoint{clamp(0.5 + k * ux), clamp(0.5 + k * uy)}};
}

SceneLinearBackgroundSettings SceneLinearBackgroundSettings::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneLinearBackgroundSettings settings;
    readGradientStopsJSON(reader, settings);
    const std::string easingText = reader.string(kEasingKey);
    const auto easing = sceneBackgroundGradientEasingFromString(easingText);
    if (!easing) {
        // The failure names the path of the easing member and quotes the rejected text, so the
        // sender can find the bad value.
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kEasingKey),
                                  "Cannot initialize SceneBackgroundGradientEasing from invalid "
                                  "String value " +
                                      easingText);
    }
    settings.easing = *easing;
    settings.isThreeDimensional = reader.boolean(kIsThreeDimensionalKey);
    settings.noiseEnabled = reader.boolean(kNoiseEnabledKey);
    // This list has to name the same keys as the one in toJSON and cover each member read above. A
    // key left out would be treated as an unknown member as well as a field.
    settings.extensionFields =
        reader.extensionFields({kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                                kEasingKey, kIsThreeDimensionalKey, kNoiseEnabledKey});
    return settings;
}

JSONValue SceneLinearBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey, kEasingKey,
                          kIsThreeDimensionalKey, kNoiseEnabledKey});
    // The fields are set after the extension members, so an extension member can't replace a real
    // setting.
    setGradientStopsJSON(*this, object);
    object.set(std::string(kEasingKey), std::string(toString(easing)));
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

}  // namespace mirel::scene
