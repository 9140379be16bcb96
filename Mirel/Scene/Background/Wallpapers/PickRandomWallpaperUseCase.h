#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

class WallpaperCatalogProviding;

struct PickRandomWallpaperRequest {
    std::optional<std::string> categoryID;
    // When present: 1 to 180 identifiers, all of which must be catalog wallpapers.
    std::optional<std::vector<std::string>> wallpaperIDs;
    std::optional<std::uint64_t> seed;
};

struct PickRandomWallpaperResult {
    std::string wallpaperID;
    // The seed used: the supplied one, or the one drawn, so the pick can be repeated.
    std::uint64_t seed = 0;
    std::int64_t candidateCount = 0;
    friend bool operator==(const PickRandomWallpaperResult&,
                           const PickRandomWallpaperResult&) = default;
};

// Chooses one bundled wallpaper among a category, a given list or the whole catalog, reproducibly
// from a 64-bit seed (the first SplitMix64 output, modulo the candidates in catalog order).
class PickRandomWallpaperUseCase {
public:
    explicit PickRandomWallpaperUseCase(const WallpaperCatalogProviding& provider);
    // Throws ProjectOperationFailure.
    PickRandomWallpaperResult execute(const PickRandomWallpaperRequest& request,
                                      std::stop_token stop = {}) const;

    static std::uint64_t splitMix64(std::uint64_t seed);

private:
    const WallpaperCatalogProviding& provider_;
};

}  // namespace mirel::scene
