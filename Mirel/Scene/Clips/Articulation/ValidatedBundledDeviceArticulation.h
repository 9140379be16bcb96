#pragma once

#include <cstddef>
#include <string>

#include "Mirel/Scene/Clips/Articulation/DeviceArticulationKind.h"

namespace mirel::scene {

// An articulation of a catalog device model that passed validation: trimmed non-empty texts,
// finite numbers within a million, an axis longer than 1e-6 (kept as stated, not normalised) and
// minimum <= defaultValue <= maximum.
struct ValidatedBundledDeviceArticulation {
    std::string id;
    std::string name;
    std::string nodeName;
    DeviceArticulationKind kind = DeviceArticulationKind::rotationRadians;
    double axisX = 0;
    double axisY = 0;
    double axisZ = 1;
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0;

    friend bool operator==(const ValidatedBundledDeviceArticulation&,
                           const ValidatedBundledDeviceArticulation&) = default;
    // Hashes -0 and +0 alike, the kind by its text.
    std::size_t hash() const;
};

}  // namespace mirel::scene
