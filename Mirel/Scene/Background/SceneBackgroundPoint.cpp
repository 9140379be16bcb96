#include "Mirel/Scene/Background/SceneBackgroundPoint.h"

#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {
namespace {

constexpr const char* kXKey = "x";
constexpr const char* kYKey = "y";

}  // namespace

std::size_t SceneBackgroundPoint::hash() const {
    return std::hash<double>{}(x)*31 + std::hash<double>{}(y);
}

JSONValue SceneBackgroundPoint::storageValue(const JSONValue* previous) const {
    JSONObject object;
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    object.set(kXKey, x);
    object.set(kYKey, y);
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
    return JSONObject{{kXKey, x}, {kYKey, y}};
}

}  // namespace mirel::scene
