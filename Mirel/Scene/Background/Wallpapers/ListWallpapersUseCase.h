#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"

namespace mirel::scene {

class WallpaperCatalogProviding;

struct ListWallpapersRequest {
    std::optional<std::string> categoryID;
    std::optional<std::string> query;
    std::int64_t offset = 0;
    std::int64_t limit = 180;
};

struct ListWallpapersResult {
    // All categories, in display order.
    std::vector<WallpaperCategorySummary> categories;
    // The page, in catalog order.
    std::vector<WallpaperSummary> wallpapers;
    std::int64_t totalCount = 0;
    std::int64_t offset = 0;
    std::optional<std::int64_t> nextOffset;
    friend bool operator==(const ListWallpapersResult&, const ListWallpapersResult&) = default;
};

// Lists the bundled wallpapers of one category or all, searched over identifiers and titles
// (case and diacritics folded), in catalog order and pages of at most 180.
class ListWallpapersUseCase {
public:
    explicit ListWallpapersUseCase(const WallpaperCatalogProviding& provider);
    // Throws ProjectOperationFailure.
    ListWallpapersResult execute(const ListWallpapersRequest& request,
                                 std::stop_token stop = {}) const;

private:
    const WallpaperCatalogProviding& provider_;
};

}  // namespace mirel::scene
