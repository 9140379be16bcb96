#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"

namespace mirel::scene {

// The two read ports of the bundled background-music catalog. Each throws
// ProjectOperationFailure only (the catalog integrity failure or the cancelled failure).
class BackgroundAudioCatalogProviding {
public:
    virtual ~BackgroundAudioCatalogProviding() = default;
    virtual BackgroundAudioCatalogSnapshot loadCatalog(std::stop_token stop) const = 0;
};

class BackgroundAudioDescriptorProviding {
public:
    virtual ~BackgroundAudioDescriptorProviding() = default;
    // None for an identifier the catalog does not hold.
    virtual std::optional<BackgroundAudioAssetDescriptor> loadDescriptor(
        const std::string& audioID, std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
