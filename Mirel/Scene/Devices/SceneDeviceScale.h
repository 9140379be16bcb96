#pragma once

#include <cstddef>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The size factors of a placed device along each axis.
struct SceneDeviceScale {
    double x = 1;
    double y = 1;
    double z = 1;
    JSONObject extensionFields;

    // Unit scale, with no extension fields.
    static SceneDeviceScale one() { return {}; }

    friend bool operator==(const SceneDeviceScale&, const SceneDeviceScale&) = default;
    std::size_t hash() const;

    // Coded form: "x", "y", "z" and "extensionFields", all required. Throws JSONDecodingFailure.
    static SceneDeviceScale fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
