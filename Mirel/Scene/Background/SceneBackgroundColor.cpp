/*
 * Checks, hashes and converts an RGBA colour in two JSON forms. The stored form can be laid over
 * an older value, and reading it reports a bad value as an empty optional. The request form is
 * read through JSONRecordReader and needs all four components. Neither read checks the range, so a
 * caller that needs 0 to 1 has to ask hasComponentsInUnitRange afterwards.
 */
#include "Mirel/Scene/Background/SceneBackgroundColor.h"

#include <cmath>
#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {
namespace {

constexpr const char* kRedKey = "red";
constexpr const char* kGreenKey = "green";
constexpr const char* kBlueKey = "blue";
constexpr const char* kAlphaKey = "alpha";

bool isUnitComponent(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// A missing member and a member without a numeric value both give an empty optional, so the caller
// cannot tell them apart.
std::optional<double> colorNumericMember(const JSONObject& object, const char* key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? std::nullopt : member->doubleValue();
}

}  // namespace

std::size_t SceneBackgroundColor::hash() const {
    std::size_t result = 0;
    for (double component : {red, green, blue, alpha}) {
        // Multiplying by 31 before each addition makes the order of the components count, so
        // swapping red and blue generally changes the hash. Colours that compare equal hash alike,
        // 0.0 and -0.0 included.
        result = result * 31 + std::hash<double>{}(component);
    }
    return result;
}

bool SceneBackgroundColor::hasComponentsInUnitRange() const {
    return isUnitComponent(red) && isUnitComponent(green) && isUnitComponent(blue) &&
           isUnitComponent(alpha);
}

JSONValue SceneBackgroundColor::storageValue(const JSONValue* previous) const {
    JSONObject object;
    // A previous value that is not an object is discarded, and the colour is then written into an
    // empty object.
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    object.set(kRedKey, red);
    object.set(kGreenKey, green);
    object.set(kBlueKey, blue);
    object.set(kAlphaKey, alpha);
    return object;
}

std::optional<SceneBackgroundColor> SceneBackgroundColor::fromStorageValue(const JSONValue* value,
                                                                           bool requiresAlpha) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    const std::optional<double> red = colorNumericMember(object, kRedKey);
    const std::optional<double> green = colorNumericMember(object, kGreenKey);
    const std::optional<double> blue = colorNumericMember(object, kBlueKey);
    if (!red || !green || !blue) {
        return std::nullopt;
    }
    std::optional<double> alpha = colorNumericMember(object, kAlphaKey);
    // For example, red 1, green 0 and blue 0 without an alpha read as opaque red, or as nothing
    // when requiresAlpha is set.
    if (!alpha) {
        if (requiresAlpha) {
            return std::nullopt;
        }
        alpha = 1;
    }
    return SceneBackgroundColor{*red, *green, *blue, *alpha};
}

SceneBackgroundColor SceneBackgroundColor::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Items in braces are evaluated from left to right, so with several bad components the failure
    // is that of the first one in this order.
    return SceneBackgroundColor{reader.number(kRedKey), reader.number(kGreenKey),
                                reader.number(kBlueKey), reader.number(kAlphaKey)};
}

JSONValue SceneBackgroundColor::toJSON() const {
    return JSONObject{{kRedKey, red}, {kGreenKey, green}, {kBlueKey, blue}, {kAlphaKey, alpha}};
}

}  // namespace mirel::scene
