/*
 * Picks one wallpaper by narrowing the validated catalog to candidates in a fixed order and
 * indexing them with a mixed seed. The seed comes from the request or, failing that, from random
 * bytes, and is returned with the pick. Repeating a pick takes the same seed, the same filters and
 * an unchanged catalog, since the index depends on the candidates' number and order.
 */
#include "Mirel/Scene/Background/Wallpapers/PickRandomWallpaperUseCase.h"

#include <algorithm>
#include <set>

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UUID.h"

namespace mirel::scene {

PickRandomWallpaperUseCase::PickRandomWallpaperUseCase(const WallpaperCatalogProviding& provider)
    : provider_(provider) {}

// The unsigned arithmetic wraps modulo 2^64 by design. Changing a constant or a shift would change
// the pick that a given seed yields.
std::uint64_t PickRandomWallpaperUseCase::splitMix64(std::uint64_t seed) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

PickRandomWallpaperResult PickRandomWallpaperUseCase::execute(
    const PickRandomWallpaperRequest& request, std::stop_token stop) const {
    // An absent list means no restriction, whereas a list that is present but empty is refused.
    if ((request.categoryID && !WallpaperIdentifierRules::isSafeID(*request.categoryID)) ||
        (request.wallpaperIDs &&
         (request.wallpaperIDs->empty() ||
          !WallpaperIdentifierRules::isValidFavoritesList(*request.wallpaperIDs)))) {
        throw WallpaperCatalogFailures::invalidRequest();
    }
    PickRandomWallpaperResult result;
    WallpaperCatalogFailures::mappingFailures([&] {
        SceneUseCaseChecks::throwIfCancelled(stop);
        const WallpaperCatalogSnapshot snapshot = provider_.loadCatalog(stop);
        WallpaperCatalogContractValidator::validate(snapshot);
        if (request.categoryID &&
            std::none_of(
                snapshot.categories.begin(), snapshot.categories.end(),
                [&](const auto& category) { return category.id == *request.categoryID; })) {
            throw WallpaperCatalogFailures::invalidRequest();
        }
        // Sorting a copy makes the index independent of the order in which the provider returned
        // the wallpapers.
        std::vector<WallpaperSummary> sorted = snapshot.wallpapers;
        std::stable_sort(sorted.begin(), sorted.end(),
                         WallpaperCatalogContractValidator::wallpaperOrder(snapshot));
        std::set<std::string> listed;
        if (request.wallpaperIDs) {
            listed.insert(request.wallpaperIDs->begin(), request.wallpaperIDs->end());
        }
        std::vector<std::string> candidates;
        for (const WallpaperSummary& wallpaper : sorted) {
            if ((!request.categoryID || wallpaper.categoryID == *request.categoryID) &&
                (!request.wallpaperIDs || listed.contains(wallpaper.id))) {
                candidates.push_back(wallpaper.id);
            }
        }
        // Equal counts prove that each listed ID was found and lies in the category, if one is
        // given: three IDs with one from another category leave two candidates and fail. The empty
        // check also keeps the modulo below from dividing by zero.
        if ((request.wallpaperIDs && candidates.size() != request.wallpaperIDs->size()) ||
            candidates.empty()) {
            throw WallpaperCatalogFailures::invalidRequest();
        }
        SceneUseCaseChecks::throwIfCancelled(stop);
        std::uint64_t seed = 0;
        if (request.seed) {
            seed = *request.seed;
        } else {
            unsigned char bytes[sizeof(seed)];
            support::fillRandomBytes(bytes, sizeof(bytes));
            // Shifts the bytes in from the right, the first one ending up highest: 0x01 then 0x02
            // would give 0x0102.
            for (const unsigned char byte : bytes) {
                seed = (seed << 8) | byte;
            }
        }
        // With four candidates, a mixed value of 10 selects index 2.
        const std::uint64_t index = splitMix64(seed) % candidates.size();
        result = {candidates[index], seed, static_cast<std::int64_t>(candidates.size())};
    });
    return result;
}

}  // namespace mirel::scene
