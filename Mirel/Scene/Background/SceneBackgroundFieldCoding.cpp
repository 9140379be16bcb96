/*
 * Prepares the object that a background setting is stored into, and reads boolean flags back from
 * such an object.
 */
#include "Mirel/Scene/Background/SceneBackgroundFieldCoding.h"

namespace mirel::scene {

JSONObject backgroundStorageObject(const JSONValue* previous, const JSONObject& extensionFields) {
    JSONObject object;
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    // Extension fields are set last, so they win over a key of the same name in the previous
    // object.
    for (const auto& [key, value] : extensionFields) {
        object.set(key, value);
    }
    return object;
}

bool readBackgroundStorageFlag(const JSONObject& object, std::string_view key, bool required,
                               bool& flag) {
    const JSONValue* value = object.find(key);
    if (value == nullptr) {
        flag = false;
        return !required;
    }
    const std::optional<bool> boolean = value->boolean();
    // A value that is not boolean fails even for an optional flag, and leaves flag untouched.
    if (!boolean) {
        return false;
    }
    flag = *boolean;
    return true;
}

}  // namespace mirel::scene
