#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kEasingKey = "easing";

constexpr std::array<std::string_view, 7> kEasingTexts = {
    "linear",     "easeInCubic", "easeOutCubic",  "easeInOutCubic",
    "easeInSine", "easeOutSine", "easeInOutSine",
};

const JSONValue* member(const JSONObject& object, std::string_view key) {
    return object.find(key);
}

// A flag of the stored form: present means boolean; missing means false unless required.
bool readLinearFlag(const JSONObject& object, std::string_view key, bool required, bool& flag) {
    const JSONValue* value = object.find(key);
    if (value == nullptr) {
        flag = false;
        return !required;
    }
    const std::optional<bool> boolean = value->boolean();
    if (!boolean) {
        return false;
    }
    flag = *boolean;
    return true;
}

JSONObject startingObject(const JSONValue* previous) {
    if (previous != nullptr && previous->isObject()) {
        return *previous->object();
    }
    return JSONObject{};
}

void overlay(JSONObject& object, const JSONObject& extensionFields) {
    for (const auto& [key, value] : extensionFields) {
        object.set(key, value);
    }
}

}  // namespace

std::string_view toString(SceneBackgroundGradientEasing easing) {
    return kEasingTexts[static_cast<std::size_t>(easing)];
}

std::optional<SceneBackgroundGradientEasing> sceneBackgroundGradientEasingFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kEasingTexts.size(); ++index) {
        if (kEasingTexts[index] == text) {
            return static_cast<SceneBackgroundGradientEasing>(index);
        }
    }
    return std::nullopt;
}

JSONValue SceneLinearBackgroundSettings::storageValue(const JSONValue* previous) const {
    JSONObject object = startingObject(previous);
    overlay(object, extensionFields);
    const JSONObject original = object;
    object.set(std::string(kStartColorKey),
               startColor.storageValue(member(original, kStartColorKey)));
    object.set(std::string(kEndColorKey), endColor.storageValue(member(original, kEndColorKey)));
    object.set(std::string(kStartPointKey),
               startPoint.storageValue(member(original, kStartPointKey)));
    object.set(std::string(kEndPointKey), endPoint.storageValue(member(original, kEndPointKey)));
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
    const auto startColor =
        SceneBackgroundColor::fromStorageValue(object.find(kStartColorKey), requiresCompleteShape);
    if (!startColor) {
        return std::nullopt;
    }
    const auto endColor =
        SceneBackgroundColor::fromStorageValue(object.find(kEndColorKey), requiresCompleteShape);
    if (!endColor) {
        return std::nullopt;
    }
    const auto startPoint = SceneBackgroundPoint::fromStorageValue(object.find(kStartPointKey));
    if (!startPoint) {
        return std::nullopt;
    }
    const auto endPoint = SceneBackgroundPoint::fromStorageValue(object.find(kEndPointKey));
    if (!endPoint) {
        return std::nullopt;
    }
    const JSONValue* easingValue = object.find(kEasingKey);
    if (easingValue == nullptr || !easingValue->isString()) {
        return std::nullopt;
    }
    const auto easing = sceneBackgroundGradientEasingFromString(*easingValue->string());
    if (!easing) {
        return std::nullopt;
    }
    settings.startColor = *startColor;
    settings.endColor = *endColor;
    settings.startPoint = *startPoint;
    settings.endPoint = *endPoint;
    settings.easing = *easing;
    if (!readLinearFlag(object, kIsThreeDimensionalKey, requiresCompleteShape,
                        settings.isThreeDimensional) ||
        !readLinearFlag(object, kNoiseEnabledKey, requiresCompleteShape, settings.noiseEnabled)) {
        return std::nullopt;
    }
    return settings;
}

double SceneLinearBackgroundSettings::legacyAngleDegrees(std::int64_t canvasWidth,
                                                         std::int64_t canvasHeight) const {
    const double dx = (endPoint.x - startPoint.x) * static_cast<double>(canvasWidth);
    const double dy = (endPoint.y - startPoint.y) * static_cast<double>(canvasHeight);
    double angle = std::atan2(-dy, dx) * 180 / std::numbers::pi;
    if (angle < 0) {
        angle += 360;
    }
    // atan2 gives -0 for a gradient towards +x; store it as 0.
    return angle + 0.0;
}

JSONValue SceneLinearBackgroundSettings::legacyStorageValue(std::int64_t canvasWidth,
                                                            std::int64_t canvasHeight,
                                                            const JSONValue* previous) const {
    JSONObject object = startingObject(previous);
    const JSONObject original = object;
    object.set(std::string(kStartColorKey),
               startColor.storageValue(member(original, kStartColorKey)));
    object.set(std::string(kEndColorKey), endColor.storageValue(member(original, kEndColorKey)));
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
    const double theta = std::fmod(angleDegrees, 360.0) * std::numbers::pi / 180;
    const double ux = std::cos(theta) / static_cast<double>(canvasWidth);
    const double uy = -std::sin(theta) / static_cast<double>(canvasHeight);
    const double k = 0.5 / std::max(std::fabs(ux), std::fabs(uy));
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
    settings.startColor = SceneBackgroundColor::fromJSON(reader.value(kStartColorKey),
                                                         reader.pathFor(kStartColorKey));
    settings.endColor =
        SceneBackgroundColor::fromJSON(reader.value(kEndColorKey), reader.pathFor(kEndColorKey));
    settings.startPoint = SceneBackgroundPoint::fromJSON(reader.value(kStartPointKey),
                                                         reader.pathFor(kStartPointKey));
    settings.endPoint =
        SceneBackgroundPoint::fromJSON(reader.value(kEndPointKey), reader.pathFor(kEndPointKey));
    const std::string easingText = reader.string(kEasingKey);
    const auto easing = sceneBackgroundGradientEasingFromString(easingText);
    if (!easing) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kEasingKey),
                                  "Cannot initialize SceneBackgroundGradientEasing from invalid "
                                  "String value " +
                                      easingText);
    }
    settings.easing = *easing;
    settings.isThreeDimensional = reader.boolean(kIsThreeDimensionalKey);
    settings.noiseEnabled = reader.boolean(kNoiseEnabledKey);
    settings.extensionFields =
        reader.extensionFields({kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                                kEasingKey, kIsThreeDimensionalKey, kNoiseEnabledKey});
    return settings;
}

JSONValue SceneLinearBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey, kEasingKey,
                          kIsThreeDimensionalKey, kNoiseEnabledKey});
    object.set(std::string(kStartColorKey), startColor.toJSON());
    object.set(std::string(kEndColorKey), endColor.toJSON());
    object.set(std::string(kStartPointKey), startPoint.toJSON());
    object.set(std::string(kEndPointKey), endPoint.toJSON());
    object.set(std::string(kEasingKey), std::string(toString(easing)));
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

}  // namespace mirel::scene
