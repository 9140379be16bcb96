#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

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
    using Outcome = std::variant<std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex>,
                                 scene::ProjectOperationFailure>;

    std::filesystem::path resourcesRoot_;
    mutable std::mutex mutex_;
    std::optional<Outcome> cached_;
    std::shared_future<Outcome> loading_;
    int scanCount_ = 0;
};

}  // namespace mirel::catalog
