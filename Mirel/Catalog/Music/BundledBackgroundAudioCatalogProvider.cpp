/*
 * Answers catalog and single-track requests from one shared index. Both go through
 * loadBackgroundAudioIndex, which reduces every standard exception to a project failure, so
 * callers need not know the index's own errors.
 */
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

namespace {

// Cancellation becomes the cancelled failure, a project failure passes, anything else is the
// catalog integrity failure.
std::shared_ptr<const ValidatedBundledBackgroundAudioIndex> loadBackgroundAudioIndex(
    BundledBackgroundAudioCatalogIndex& index, const std::stop_token& stop) {
    try {
        // Checked on both sides of the wait: a caller already cancelled starts no load, and one
        // cancelled during it gets the cancelled failure, not a result.
        support::throwIfCancelled(stop);
        auto loaded = index.validatedIndex(stop);
        support::throwIfCancelled(stop);
        return loaded;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (const std::exception&) {
        throw scene::BackgroundAudioCatalogFailures::integrity();
    }
}

}  // namespace

// Only a reference is kept, so the index must outlive this provider.
BundledBackgroundAudioCatalogProvider::BundledBackgroundAudioCatalogProvider(
    BundledBackgroundAudioCatalogIndex& index)
    : index_(index) {}

scene::BackgroundAudioCatalogSnapshot BundledBackgroundAudioCatalogProvider::loadCatalog(
    std::stop_token stop) const {
    return loadBackgroundAudioIndex(index_, stop)->snapshot();
}

std::optional<scene::BackgroundAudioAssetDescriptor>
BundledBackgroundAudioCatalogProvider::loadDescriptor(const std::string& audioID,
                                                      std::stop_token stop) const {
    // This comes before any look at the stop token, so a malformed identifier gives none even for
    // a cancelled caller.
    if (!scene::BackgroundAudioCatalogContractValidator::isSafeID(audioID)) {
        return std::nullopt;
    }
    return loadBackgroundAudioIndex(index_, stop)->descriptor(audioID);
}

}  // namespace mirel::catalog
