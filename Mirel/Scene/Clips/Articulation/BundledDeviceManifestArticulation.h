#pragma once

#include <string>

#include "Mirel/Scene/Clips/Articulation/DeviceArticulationKind.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The direction of an articulation's axis as the manifest states it (not necessarily unit length).
struct BundledDeviceManifestArticulationAxis {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const BundledDeviceManifestArticulationAxis&,
                           const BundledDeviceManifestArticulationAxis&) = default;
    // "x", "y", "z", all required. Throws JSONDecodingFailure.
    static BundledDeviceManifestArticulationAxis fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path = {});
};

// One entry of a device manifest's "articulations" list, as read (never written).
struct BundledDeviceManifestArticulation {
    std::string id;
    std::string name;
    std::string nodeName;
    DeviceArticulationKind kind = DeviceArticulationKind::rotationRadians;
    BundledDeviceManifestArticulationAxis axis;
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0;

    friend bool operator==(const BundledDeviceManifestArticulation&,
                           const BundledDeviceManifestArticulation&) = default;
    // Every key required; "kind" must be one of the two kind texts. Throws JSONDecodingFailure.
    static BundledDeviceManifestArticulation fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
};

}  // namespace mirel::scene
