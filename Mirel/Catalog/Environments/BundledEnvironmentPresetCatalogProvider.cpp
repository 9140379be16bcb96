/*
 * Answers the catalog ports from the shared index and narrows what can go wrong to project
 * failures. Listing copies the summary snapshot, while loading and validating one preset both go
 * through the same lookup. That lookup rejects unsupported identifiers first, then obtains the
 * index and searches its map.
 */
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

namespace {

// Cancellation becomes the cancelled failure, a project failure passes, anything else is the
// integrity failure.
std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex> loadEnvironmentPresetIndex(
    BundledEnvironmentPresetCatalogIndex& index, std::stop_token stop) {
    try {
        support::throwIfCancelled(stop);
        auto validated = index.validatedIndex(stop);
        // A second check lets a stop requested during the wait win over an index that arrived
        // anyway.
        support::throwIfCancelled(stop);
        return validated;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        // Handled ahead of std::exception so that a specific failure from the load reaches the
        // caller unchanged.
        throw;
    } catch (const std::exception&) {
        throw BundledEnvironmentPresetCatalogFailures::integrity();
    }
}

}  // namespace

BundledEnvironmentPresetCatalogProvider::BundledEnvironmentPresetCatalogProvider(
    BundledEnvironmentPresetCatalogIndex& index)
    : index_(index) {}

std::vector<scene::EnvironmentPresetSummary> BundledEnvironmentPresetCatalogProvider::loadCatalog(
    std::stop_token stop) const {
    // The snapshot is copied into the return value while the temporary shared pointer still keeps
    // the index alive.
    return loadEnvironmentPresetIndex(index_, stop)->snapshot;
}

std::optional<scene::EnvironmentPresetAssetDescriptor>
BundledEnvironmentPresetCatalogProvider::lookUp(std::string_view presetID,
                                                std::stop_token stop) const {
    // Because this comes before the load, an unsupported identifier gives an empty result even
    // when the catalog is broken or a stop was already requested.
    if (!scene::SceneEnvironmentValidator::isSupportedPresetID(presetID)) {
        return std::nullopt;
    }
    const auto index = loadEnvironmentPresetIndex(index_, stop);
    const auto found = index->descriptorsByID.find(presetID);
    if (found == index->descriptorsByID.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<scene::EnvironmentPresetAssetDescriptor>
BundledEnvironmentPresetCatalogProvider::loadEnvironmentPreset(std::string_view presetID,
                                                               std::stop_token stop) {
    return lookUp(presetID, stop);
}

void BundledEnvironmentPresetCatalogProvider::validateEnvironmentPreset(
    std::string_view presetID, std::stop_token stop) const {
    if (!lookUp(presetID, stop)) {
        throw scene::LoadEnvironmentPresetPreviewUseCase::notInstalledFailure();
    }
}

}  // namespace mirel::catalog
