#pragma once

#include <stop_token>
#include <string>

namespace mirel::scene {

// Checks a requested articulation value against the installed device model and brings it into
// the articulation's range.
class SceneDeviceArticulationCatalogValidating {
public:
    virtual ~SceneDeviceArticulationCatalogValidating() = default;
    // The value to store. Blocking; throws ProjectOperationFailure only.
    virtual double validatedArticulationValue(double value, const std::string& articulationID,
                                              const std::string& deviceID,
                                              std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
