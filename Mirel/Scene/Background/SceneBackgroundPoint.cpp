/*
 * Hashes a two-coordinate point and converts it in two JSON forms, along the same lines as
 * SceneBackgroundColor. Reading the stored form gives an empty optional for bad input, while the
 * request form is read through JSONRecordReader.
 */
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"

#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {}  // namespace

std::size_t SceneBackgroundPoint::hash() const {
    // The factor 31 makes the order count, so (1, 2) and (2, 1) generally hash differently.
    return std::hash<double>{}(x)*31 + std::hash<double>{}(y);
}

JSONValue SceneBackgroundPoint::storageValue(const JSONValue* previous) const {
    JSONObject object;
    // Starting from the previous object keeps its other keys; only the two coordinates are
    // overwritten.
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    object.set(std::string(kXKey), x);
    object.set(std::string(kYKey), y);
    return object;
}

std::optional<SceneBackgroundPoint> SceneBackgroundPoint::fromStorageValue(const JSONValue* value) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONValue* xValue = value->object()->find(kXKey);
    const JSONValue* yValue = value->object()->find(kYKey);
    if (xValue == nullptr || yValue == nullptr) {
        return std::nullopt;
    }
    const std::optional<double> x = xValue->doubleValue();
    const std::optional<double> y = yValue->doubleValue();
    // Both coordinates must be numeric, as neither has a default. Their range is not checked, so
    // (-0.5, 2) is read as it stands.
    if (!x || !y) {
        return std::nullopt;
    }
    return SceneBackgroundPoint{*x, *y};
}

SceneBackgroundPoint SceneBackgroundPoint::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return SceneBackgroundPoint{reader.number(kXKey), reader.number(kYKey)};
}

JSONValue SceneBackgroundPoint::toJSON() const {
    return JSONObject{{std::string(kXKey), x}, {std::string(kYKey), y}};
}

}  // namespace mirel::scene
