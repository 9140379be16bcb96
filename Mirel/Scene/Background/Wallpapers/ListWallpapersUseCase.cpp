/*
 * Answers a catalog query by loading a snapshot, validating it, filtering and sorting its
 * wallpapers, and cutting one page out of the sorted list. The range checks on the request run
 * before the catalog is loaded, while the category's existence can only be checked against the
 * snapshot. Everything after the range checks runs inside the failure mapping, which gives
 * cancellation and provider errors their ProjectOperationFailure form. No state is kept between
 * calls, so each page loads the catalog afresh.
 */
#include "Mirel/Scene/Background/Wallpapers/ListWallpapersUseCase.h"

#include <algorithm>
#include <array>
#include <map>

#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

// Query and searched text both pass through here, so the substring search compares like with like.
std::string foldedTrimmed(std::string_view text) {
    return SceneSearchTextFolding::folded(support::trimmingWhitespaceAndNewlines(text));
}

}  // namespace

ListWallpapersUseCase::ListWallpapersUseCase(const WallpaperCatalogProviding& provider)
    : provider_(provider) {}

ListWallpapersResult ListWallpapersUseCase::execute(const ListWallpapersRequest& request,
                                                    std::stop_token stop) const {
    namespace Contract = WallpaperCatalogContractValidator;
    // An offset of 180 is accepted although the last possible index is 179; it gives an empty
    // page, not an error.
    if (request.limit < 1 || request.limit > 180 || request.offset < 0 || request.offset > 180 ||
        (request.categoryID && !Contract::isSafeID(*request.categoryID)) ||
        (request.query && !Contract::isSafeQuery(*request.query))) {
        throw WallpaperCatalogFailures::invalidRequest();
    }
    ListWallpapersResult result;
    WallpaperCatalogFailures::mappingFailures([&] {
        SceneUseCaseChecks::throwIfCancelled(stop);
        const WallpaperCatalogSnapshot snapshot = provider_.loadCatalog(stop);
        Contract::validate(snapshot);
        result.categories = snapshot.categories;
        // The ID decides only between equal display orders, which the validation above already
        // rules out within a snapshot.
        std::stable_sort(result.categories.begin(), result.categories.end(),
                         [](const auto& lhs, const auto& rhs) {
                             return lhs.displayOrder != rhs.displayOrder
                                        ? lhs.displayOrder < rhs.displayOrder
                                        : lhs.id < rhs.id;
                         });
        std::map<std::string, std::string, std::less<>> titles;
        for (const WallpaperCategorySummary& category : result.categories) {
            titles.emplace(category.id, category.title);
        }
        // An unknown category is an invalid request and not an empty list. The titles map serves
        // both this test and the title search below.
        if (request.categoryID && !titles.contains(*request.categoryID)) {
            throw WallpaperCatalogFailures::invalidRequest();
        }
        const std::optional<std::string> needle =
            request.query ? std::optional(foldedTrimmed(*request.query)) : std::nullopt;
        std::vector<WallpaperSummary> kept;
        for (const WallpaperSummary& wallpaper : snapshot.wallpapers) {
            if (request.categoryID && wallpaper.categoryID != *request.categoryID) {
                continue;
            }
            if (needle) {
                const auto title = titles.find(wallpaper.categoryID);
                // Kept as a local string because the array below stores pointers, which must stay
                // valid until the search of this wallpaper ends.
                const std::string categoryTitle = title == titles.end() ? "" : title->second;
                const std::array<const std::string*, 4> searched{
                    &wallpaper.id, &wallpaper.categoryID, &categoryTitle, &wallpaper.title};
                const bool matches = std::any_of(
                    searched.begin(), searched.end(), [&needle](const std::string* text) {
                        return foldedTrimmed(*text).find(*needle) != std::string::npos;
                    });
                if (!matches) {
                    continue;
                }
            }
            kept.push_back(wallpaper);
        }
        std::stable_sort(kept.begin(), kept.end(), Contract::wallpaperOrder(snapshot));
        // Counted after filtering but before paging, so it gives the number of matches, not the
        // page size.
        result.totalCount = static_cast<std::int64_t>(kept.size());
        result.offset = request.offset;
        // Both bounds are clamped to the matches. With 50 matches, offset 40 and limit 20 give the
        // range 40 to 50 and no nextOffset; offset 0 gives 0 to 20 and nextOffset 20; offset 60
        // gives an empty page.
        const auto start = std::min(kept.size(), static_cast<std::size_t>(request.offset));
        const auto end = std::min(kept.size(), start + static_cast<std::size_t>(request.limit));
        result.wallpapers.assign(kept.begin() + static_cast<std::ptrdiff_t>(start),
                                 kept.begin() + static_cast<std::ptrdiff_t>(end));
        if (static_cast<std::int64_t>(end) < result.totalCount) {
            result.nextOffset = static_cast<std::int64_t>(end);
        }
    });
    return result;
}

}  // namespace mirel::scene
