#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"

namespace mirel::scene {

// One screen of one device instance together with the presentation to apply to it.
struct SceneDeviceScreenTarget {
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    SceneDeviceScreenPresentation presentation;

    friend bool operator==(const SceneDeviceScreenTarget&,
                           const SceneDeviceScreenTarget&) = default;
    std::size_t hash() const;

    // Reads the stored form; nothing when the value is missing or unreadable, or when an
    // identifier or the presentation fails the screen validator.
    static std::optional<SceneDeviceScreenTarget> fromStorageValue(const JSONValue* value);
    // Exactly the four keys, the presentation stored over nothing.
    JSONValue storageValue() const;

    // Coded form: all four keys required, nothing validated. Throws JSONDecodingFailure.
    static SceneDeviceScreenTarget fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
