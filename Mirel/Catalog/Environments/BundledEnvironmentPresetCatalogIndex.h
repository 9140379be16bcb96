#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Common/OnceLoadedCatalog.h"
#include "Mirel/Scene/Library/EnvironmentPresetAssetDescriptor.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {

// The product of one successful scan: the summaries in catalog order and every preset's files.
struct ValidatedBundledEnvironmentPresetIndex {
    std::vector<scene::EnvironmentPresetSummary> snapshot;
    std::map<std::string, scene::EnvironmentPresetAssetDescriptor, std::less<>> descriptorsByID;
};

namespace BundledEnvironmentPresetCatalogFailures {
// "resource_integrity_failed", "The bundled environment preset catalog could not be validated.".
scene::ProjectOperationFailure integrity();
}  // namespace BundledEnvironmentPresetCatalogFailures

// Scans the environment preset catalog at most once and keeps the outcome, failure included, for
// its lifetime (the application holds one for the whole process): repairing the folder has no
// effect until restart. The scan runs on its own thread; each caller waits with its own stop
// token, so cancelling one caller never cancels or poisons the shared load.
class BundledEnvironmentPresetCatalogIndex {
public:
    explicit BundledEnvironmentPresetCatalogIndex(std::filesystem::path resourcesRoot);

    // Throws the cached or fresh integrity failure, or support::OperationCancelled.
    std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex> validatedIndex(
        std::stop_token stop);

    // How many scans this index has started (at most one).
    int scanCount() const;

private:
    OnceLoadedCatalog<ValidatedBundledEnvironmentPresetIndex> load_;
};

}  // namespace mirel::catalog
