#pragma once

#include <stop_token>
#include <vector>

#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"

namespace mirel::scene {

// The installed environment presets in catalog order (the bundled catalog's validated snapshot).
class EnvironmentPresetCatalogProviding {
public:
    virtual ~EnvironmentPresetCatalogProviding() = default;
    // Throws ProjectOperationFailure (the catalog's integrity failure, or cancelled).
    virtual std::vector<EnvironmentPresetSummary> loadCatalog(std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
