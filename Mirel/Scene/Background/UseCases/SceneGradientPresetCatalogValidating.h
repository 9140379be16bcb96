#pragma once

#include <stop_token>

namespace mirel::scene {

struct SceneGradientPresetID;

// Whether a gradient preset identifier is one of the presets the application has built in.
class SceneGradientPresetCatalogValidating {
public:
    virtual ~SceneGradientPresetCatalogValidating() = default;
    // Exact, case-sensitive identifier match. Throws ProjectOperationFailure (the catalog
    // integrity failure, or the cancelled failure).
    virtual bool containsGradientPreset(const SceneGradientPresetID& id,
                                        std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
