#pragma once

#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::scene {

// One device a layout places: its instance identifier and current transform.
struct SceneDeviceLayoutParticipant {
    std::string instanceID;
    SceneDeviceTransform transform;

    friend bool operator==(const SceneDeviceLayoutParticipant&,
                           const SceneDeviceLayoutParticipant&) = default;
    // Keys "instanceID" and "transform", both required. Throws JSONDecodingFailure.
    static SceneDeviceLayoutParticipant fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
