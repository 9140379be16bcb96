#pragma once

#include <cstddef>

#include "Mirel/Scene/Devices/SceneDevicePosition.h"
#include "Mirel/Scene/Devices/SceneDeviceQuaternion.h"
#include "Mirel/Scene/Devices/SceneDeviceScale.h"

namespace mirel::scene {

// The placement of a device instance: position, rotation and scale.
struct SceneDeviceTransform {
    SceneDevicePosition position;
    SceneDeviceQuaternion rotation;
    SceneDeviceScale scale;
    JSONObject extensionFields;

    // Zero position, identity rotation, unit scale, no extension fields.
    static SceneDeviceTransform identity() { return {}; }

    friend bool operator==(const SceneDeviceTransform&, const SceneDeviceTransform&) = default;
    std::size_t hash() const;

    // Coded form: "position", "rotation", "scale" (their own coded forms) and "extensionFields",
    // all required. Throws JSONDecodingFailure.
    static SceneDeviceTransform fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
