/*
 * Answers requests for the bundled wallpapers as a whole snapshot, one descriptor or one preview,
 * all read from an index held by reference, which must outlive the provider. Each request waits on
 * that index with its own stop token inside mapped, so what the wait or the lookup throws reaches
 * the caller as a scene-level failure. An identifier that is not in the catalog is no failure: it
 * comes back as an empty optional.
 */
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogProvider.h"

#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

namespace {

// Cancellation becomes the cancelled failure, a project failure passes, anything else is the
// integrity failure.
template <typename Body>
auto mapped(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const support::OperationCancelled&) {
        // A throw from one handler is not seen by its siblings, so this failure leaves as it is
        // and is not turned into the integrity one.
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (const std::exception&) {
        throw scene::WallpaperCatalogFailures::integrity();
    }
}

// The result points into the catalog's map, so it is valid only while the caller keeps that
// catalog alive; null means the identifier is absent.
const BundledWallpaperCatalogEntry* entry(const BundledWallpaperCatalog& catalog,
                                          const std::string& id) {
    const auto found = catalog.entriesByID.find(id);
    return found == catalog.entriesByID.end() ? nullptr : &found->second;
}

}  // namespace

BundledWallpaperCatalogProvider::BundledWallpaperCatalogProvider(
    BundledWallpaperCatalogIndex& index)
    : index_(index) {}

scene::WallpaperCatalogSnapshot BundledWallpaperCatalogProvider::loadCatalog(
    std::stop_token stop) const {
    // The lambda returns a copy of the snapshot, taken before the temporary shared pointer is
    // released.
    return mapped([&] { return index_.catalog(stop)->snapshot; });
}

std::optional<scene::WallpaperAssetDescriptor> BundledWallpaperCatalogProvider::loadWallpaper(
    const std::string& wallpaperID, std::stop_token stop) const {
    // Decided before the stop token is looked at, so a bad identifier gives an empty result even
    // when a stop was already requested.
    if (!scene::WallpaperIdentifierRules::isSafeID(wallpaperID)) {
        return std::nullopt;
    }
    return mapped([&]() -> std::optional<scene::WallpaperAssetDescriptor> {
        // Kept in a named variable because found points into this catalog until the descriptor is
        // built.
        const auto catalog = index_.catalog(stop);
        const BundledWallpaperCatalogEntry* found = entry(*catalog, wallpaperID);
        // Tested before the null check, so a stop that arrived meanwhile is reported as cancelled
        // and not as a missing wallpaper.
        support::throwIfCancelled(stop);
        if (found == nullptr) {
            return std::nullopt;
        }
        // A bundled entry has one image address here, and it fills both address fields.
        return scene::WallpaperAssetDescriptor{found->summary, found->imageURL, found->imageURL};
    });
}

std::optional<scene::WallpaperPreviewAssetDescriptor>
BundledWallpaperCatalogProvider::loadWallpaperPreview(const std::string& wallpaperID,
                                                      std::stop_token stop) const {
    if (!scene::WallpaperIdentifierRules::isSafeID(wallpaperID)) {
        return std::nullopt;
    }
    return mapped([&]() -> std::optional<scene::WallpaperPreviewAssetDescriptor> {
        const auto catalog = index_.catalog(stop);
        const BundledWallpaperCatalogEntry* found = entry(*catalog, wallpaperID);
        support::throwIfCancelled(stop);
        if (found == nullptr) {
            return std::nullopt;
        }
        return scene::WallpaperPreviewAssetDescriptor{wallpaperID, found->imageURL};
    });
}

}  // namespace mirel::catalog
