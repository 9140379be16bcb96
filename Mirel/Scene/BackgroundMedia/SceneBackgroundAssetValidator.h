#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

// Decides whether a stored background asset record may be trusted. Own failures are
// "resource_integrity_failed"; the media, device-screen and catalog-identity checks throw their
// own.
class SceneBackgroundAssetValidator {
public:
    static constexpr std::int64_t kMaximumImageByteCount = 536'870'912;    // 512 MiB
    static constexpr std::int64_t kMaximumVideoByteCount = 8'589'934'592;  // 8 GiB

    // Returns the record unchanged, or throws the failure of the first broken rule.
    static SceneBackgroundAssetRecord validated(const SceneBackgroundAssetRecord& record);

    // A catalog resource id is only allowed on a desktop-snapshot image used as background, and
    // must be 1...200 characters, at most 2048 UTF-8 bytes, of lower-case letters, decimal digits,
    // "-", "_" and ".".
    static void validateCatalogResourceIdentity(const std::optional<std::string>& catalogResourceID,
                                                SceneProjectMediaDestination destination,
                                                SceneBackgroundMediaKind kind,
                                                SceneBackgroundMediaOrigin origin);

    static SceneDomainFailure recordFailure();
    static SceneDomainFailure catalogIdentityFailure();
};

}  // namespace mirel::scene
