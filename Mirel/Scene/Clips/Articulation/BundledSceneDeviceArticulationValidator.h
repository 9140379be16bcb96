#pragma once

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
class ValidatedBundledDeviceDescriptorProviding;
}

namespace mirel::scene {

// Checks articulation values against the articulations of the installed catalog's validated
// device descriptors. A value within a relative tolerance of 1e-9 outside the range is accepted
// and clamped; anything further out is refused.
class BundledSceneDeviceArticulationValidator final
    : public SceneDeviceArticulationCatalogValidating {
public:
    explicit BundledSceneDeviceArticulationValidator(
        catalog::ValidatedBundledDeviceDescriptorProviding& descriptors);

    // "invalid_device", "The requested device articulation is not supported by the installed
    // resource.", retryable, project unchanged.
    static ProjectOperationFailure unsupportedFailure();

    double validatedArticulationValue(double value, const std::string& articulationID,
                                      const std::string& deviceID,
                                      std::stop_token stop) const override;

private:
    catalog::ValidatedBundledDeviceDescriptorProviding& descriptors_;
};

}  // namespace mirel::scene
