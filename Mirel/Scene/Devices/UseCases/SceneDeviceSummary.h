#pragma once

#include <map>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::scene {

struct SceneDeviceInstance;

// One device as a mutation result reports it: identity, catalog choice, placement and static
// articulation values. The transform carries no uninterpreted JSON keys.
struct SceneDeviceSummary {
    std::string id;
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;
    SceneDeviceTransform transform;
    std::map<std::string, double> articulationValues;

    // The six values of the instance, the transform without its four extension maps.
    static SceneDeviceSummary of(const SceneDeviceInstance& instance);

    friend bool operator==(const SceneDeviceSummary&, const SceneDeviceSummary&) = default;

    // Keys "id", "deviceID", "variantID", "colorID", "transform", "articulationValues"; the two
    // optional ones written only when present, "articulationValues" read as empty when missing.
    // Throws JSONDecodingFailure.
    static SceneDeviceSummary fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
