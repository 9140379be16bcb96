/*
 * Read helpers that report a missing member as an absence instead of failing, so callers can chain
 * defaults. Nested lookups end in objectOrEmpty, which lets a whole missing branch read as an
 * object without members.
 */
#include "Mirel/Scene/Camera/SceneCameraJSONAccess.h"

namespace mirel::scene::SceneCameraJSONAccess {

const JSONObject& objectOrEmpty(const JSONValue* value) {
    // Static because a reference to it is returned and must outlive the call.
    static const JSONObject empty;
    const JSONObject* object = value ? value->object() : nullptr;
    return object ? *object : empty;
}

const JSONObject& memberObject(const JSONObject& parent, std::string_view key) {
    return objectOrEmpty(parent.find(key));
}

std::optional<double> number(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<bool> boolean(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    // A stored false stays distinct from a missing key, which the callers' fallback chains depend
    // on.
    return value ? value->boolean() : std::nullopt;
}

const std::string* string(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value ? value->string() : nullptr;
}

bool stringEquals(const JSONObject& object, std::string_view key, std::string_view expected) {
    const std::string* text = string(object, key);
    // Absent text never matches, even against an empty expected string.
    return text && *text == expected;
}

std::optional<SceneCameraSettings::Vector3> vector(const JSONObject& object, std::string_view key) {
    const JSONObject& members = memberObject(object, key);
    const auto x = number(members, "x");
    const auto y = number(members, "y");
    const auto z = number(members, "z");
    // A partial vector counts as absent: x and y without z give nothing, not z = 0.
    if (!x || !y || !z) {
        return std::nullopt;
    }
    return SceneCameraSettings::Vector3{*x, *y, *z};
}

}  // namespace mirel::scene::SceneCameraJSONAccess
