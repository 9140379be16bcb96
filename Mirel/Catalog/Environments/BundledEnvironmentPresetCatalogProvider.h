#pragma once

#include "Mirel/Scene/Environment/EnvironmentPresetCatalogProviding.h"
#include "Mirel/Scene/Environment/SceneEnvironmentPresetValidating.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"

namespace mirel::catalog {

class BundledEnvironmentPresetCatalogIndex;

// The bundled environment presets through the three catalog ports; every instance over one index
// shares its one scan. An identifier that is not a supported preset identifier finds nothing
// without loading the catalog.
class BundledEnvironmentPresetCatalogProvider final
    : public scene::EnvironmentPresetCatalogProviding,
      public scene::EnvironmentPresetDescriptorProviding,
      public scene::SceneEnvironmentPresetValidating {
public:
    explicit BundledEnvironmentPresetCatalogProvider(BundledEnvironmentPresetCatalogIndex& index);

    // Every failure is a ProjectOperationFailure: the catalog's integrity failure or cancelled.
    std::vector<scene::EnvironmentPresetSummary> loadCatalog(std::stop_token stop) const override;
    std::optional<scene::EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view presetID, std::stop_token stop) override;
    // Also fails with "invalid_environment" when the preset is not installed; a broken catalog's
    // integrity failure wins over that.
    void validateEnvironmentPreset(std::string_view presetID, std::stop_token stop) const override;

private:
    std::optional<scene::EnvironmentPresetAssetDescriptor> lookUp(std::string_view presetID,
                                                                  std::stop_token stop) const;

    BundledEnvironmentPresetCatalogIndex& index_;
};

}  // namespace mirel::catalog
