#pragma once

#include "Mirel/Scene/Audio/BackgroundAudioCatalogProviding.h"

namespace mirel::catalog {

class BundledBackgroundAudioCatalogIndex;

// The bundled background music through the two catalog ports; every instance over one index
// shares its one scan. An identifier that breaks the identifier rule finds nothing without
// loading the catalog.
class BundledBackgroundAudioCatalogProvider final
    : public scene::BackgroundAudioCatalogProviding,
      public scene::BackgroundAudioDescriptorProviding {
public:
    explicit BundledBackgroundAudioCatalogProvider(BundledBackgroundAudioCatalogIndex& index);

    scene::BackgroundAudioCatalogSnapshot loadCatalog(std::stop_token stop) const override;
    std::optional<scene::BackgroundAudioAssetDescriptor> loadDescriptor(
        const std::string& audioID, std::stop_token stop) const override;

private:
    BundledBackgroundAudioCatalogIndex& index_;
};

}  // namespace mirel::catalog
