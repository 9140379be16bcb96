#pragma once

#include <cstddef>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Where a device stands in the scene. Unknown keys of its stored object ride in extensionFields.
struct SceneDevicePosition {
    double x = 0;
    double y = 0;
    double z = 0;
    JSONObject extensionFields;

    // The origin, with no extension fields.
    static SceneDevicePosition zero() { return {}; }

    friend bool operator==(const SceneDevicePosition&, const SceneDevicePosition&) = default;
    std::size_t hash() const;

    // Coded form: "x", "y", "z" and "extensionFields", all required. Throws JSONDecodingFailure.
    static SceneDevicePosition fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
