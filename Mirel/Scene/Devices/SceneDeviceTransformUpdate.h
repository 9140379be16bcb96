#pragma once

#include <cstddef>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::scene {

// One entry of a batch transform change: the instance to move and its complete new transform.
struct SceneDeviceTransformUpdate {
    std::string instanceID;
    SceneDeviceTransform transform;

    friend bool operator==(const SceneDeviceTransformUpdate&,
                           const SceneDeviceTransformUpdate&) = default;
    std::size_t hash() const;

    // Coded form: "instanceID" and "transform" (its coded form), both required.
    // Throws JSONDecodingFailure.
    static SceneDeviceTransformUpdate fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneDeviceTransformUpdate> {
    std::size_t operator()(const mirel::scene::SceneDeviceTransformUpdate& update) const noexcept {
        return update.hash();
    }
};
