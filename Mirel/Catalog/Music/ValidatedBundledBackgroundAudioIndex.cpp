/*
 * Keeps the catalog in two forms built from the same resources, a snapshot for listing and a map
 * for lookup. The snapshot is validated before the map is filled, so a rejected catalog never
 * becomes an object.
 */
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"

#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {

ValidatedBundledBackgroundAudioIndex::ValidatedBundledBackgroundAudioIndex(
    std::vector<scene::BackgroundAudioCategorySummary> categories,
    std::vector<BundledBackgroundAudioResource> resources) {
    snapshot_.categories = std::move(categories);
    // Summaries are copied because the resources themselves are moved into the map below.
    for (const BundledBackgroundAudioResource& resource : resources) {
        snapshot_.audio.push_back(resource.summary);
    }
    scene::BackgroundAudioCatalogContractValidator::validate(snapshot_);
    for (BundledBackgroundAudioResource& resource : resources) {
        // The key is a separate copy, since the moved resource takes its own identifier along.
        std::string id = resource.summary.id;
        resourcesByID_.emplace(std::move(id), std::move(resource));
    }
}

std::optional<scene::BackgroundAudioAssetDescriptor>
ValidatedBundledBackgroundAudioIndex::descriptor(std::string_view audioID) const {
    // The map's transparent comparison finds a view without building a string.
    const auto found = resourcesByID_.find(audioID);
    if (found == resourcesByID_.end()) {
        return std::nullopt;
    }
    return scene::BackgroundAudioAssetDescriptor{found->second.summary, found->second.sourceURL};
}

}  // namespace mirel::catalog
