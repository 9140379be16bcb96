#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Mirel/Catalog/Common/OnceLoadedCatalog.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogScanner.h"

namespace mirel::timeline {

// Scans the bundled motion presets at most once and keeps the outcome, failure included, for its
// lifetime; `shared()` is the process-wide one over the application's resources folder. The scan
// runs on its own thread; each caller waits with its own stop token, so cancelling one caller
// never stops the scan and later callers still receive its outcome.
class BundledCameraMotionPresetCatalogIndex {
public:
    using Scan = std::function<std::vector<BundledCameraMotionPresetResource>()>;

    // Scans "<resourcesRoot>/MotionPresets"; no root fails as an invalid catalog.
    explicit BundledCameraMotionPresetCatalogIndex(
        std::optional<std::filesystem::path> resourcesRoot);
    // For tests: runs `scan` in place of reading the resources folder.
    explicit BundledCameraMotionPresetCatalogIndex(Scan scan);

    static BundledCameraMotionPresetCatalogIndex& shared();

    // Throws the stored ProjectOperationFailure (every scan error becomes the catalog integrity
    // failure) or support::OperationCancelled.
    std::shared_ptr<const ValidatedBundledCameraMotionPresetIndex> validatedIndex(
        std::stop_token stop);
    int scanCount() const { return load_.loadCount(); }

private:
    catalog::OnceLoadedCatalog<ValidatedBundledCameraMotionPresetIndex> load_;
};

}  // namespace mirel::timeline
