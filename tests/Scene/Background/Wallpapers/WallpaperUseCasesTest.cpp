/*
 * Exercises the wallpaper catalog rules and the use cases that list, preview, favourite and
 * randomly pick wallpapers. An in-memory catalog feeds them all; its entries are deliberately out
 * of order, so a correct order in a result must come from the code under test. Favourites also go
 * through an in-memory store that can be told to fail, which shows how store errors reach the
 * caller. Refusals are captured as failures, and a load counter shows that bad list requests stop
 * before the catalog is read.
 */
#include <gtest/gtest.h>

#include <map>

#include "Mirel/Scene/Background/Wallpapers/ListWallpapersUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/PickRandomWallpaperUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ResolveWallpaperPreviewsUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritePreferencesStoreError.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesStoring.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesUseCases.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using IDs = std::vector<std::string>;
using testing::projectFailureOf;
namespace Contract = WallpaperCatalogContractValidator;

// A catalog of two categories ("sunset" titled "Été", "midnight") in memory, counting loads.
class MemoryCatalog : public WallpaperCatalogProviding, public WallpaperPreviewProviding {
public:
    MemoryCatalog() {
        // The counts 3 and 2 and the display orders 0 and 1 agree with the wallpapers below. The
        // validator checks this, so adding a wallpaper means updating its category too.
        snapshot.categories = {
            {"sunset", "\xC3\x89t\xC3\xA9", 0, 3, std::nullopt},
            {"midnight", "Midnight", 1, 2,
             WallpaperAttribution{"Made by", "Studio", "https://studio.example"}}};
        // Sorted by category order and then by their own order, these become s.a, s.b, s.c, m.a,
        // m.b, the sequence the tests below expect.
        snapshot.wallpapers = {{"m.b", "midnight", "Blue", 1},
                               {"s.c", "sunset", "Coral", 2},
                               {"m.a", "midnight", "Azure", 0},
                               {"s.a", "sunset", "Amber", 0},
                               {"s.b", "sunset", "Blush", 1}};
    }
    WallpaperCatalogSnapshot loadCatalog(std::stop_token) const override {
        // Only whole-catalog loads are counted; preview lookups leave the counter alone.
        ++loads;
        return snapshot;
    }
    std::optional<WallpaperPreviewAssetDescriptor> loadWallpaperPreview(
        const std::string& id, std::stop_token) const override {
        for (const auto& wallpaper : snapshot.wallpapers) {
            if (wallpaper.id == id) {
                return WallpaperPreviewAssetDescriptor{id, "/previews/" + id};
            }
        }
        // An unknown ID yields an empty optional rather than an error, which lets the preview use
        // case skip it.
        return std::nullopt;
    }
    WallpaperCatalogSnapshot snapshot;
    mutable int loads = 0;
};

IDs idsOf(const std::vector<WallpaperSummary>& wallpapers) {
    IDs ids;
    for (const auto& wallpaper : wallpapers) {
        ids.push_back(wallpaper.id);
    }
    return ids;
}

TEST(WallpaperCatalogContractTest, IdentifiersURLsAndCatalogRules) {
    // Lowercase letters pass even with accents, while capitals, spaces, slashes, tabs and the
    // empty string are refused.
    for (const char* safe : {"spring.01", "a_b-c", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_TRUE(Contract::isSafeID(safe)) << safe;
    }
    for (const char* unsafe : {"", "Spring", "a b", "a/b", "a\tb"}) {
        EXPECT_FALSE(Contract::isSafeID(unsafe)) << unsafe;
    }
    EXPECT_TRUE(Contract::isSafeHTTPSURL("https://example.com/shop"));
    // The scheme must be https in lowercase, a host must follow, and a user name before the host
    // is refused.
    for (const char* unsafe :
         {"http://example.com", "https://", "https://user@example.com", "HTTPS://example.com"}) {
        EXPECT_FALSE(Contract::isSafeHTTPSURL(unsafe)) << unsafe;
    }
    MemoryCatalog catalog;
    EXPECT_NO_THROW(Contract::validate(catalog.snapshot));
    std::vector<WallpaperCatalogSnapshot> broken(3, catalog.snapshot);
    // Leaves a gap, since the two display orders become 0 and 2.
    broken[0].categories[1].displayOrder = 2;
    // Claims four wallpapers where the catalog holds three for that category.
    broken[1].categories[0].wallpaperCount = 4;
    // Removes only the link from the attribution. This has to be the second category, because the
    // first has no attribution to dereference.
    broken[2].categories[1].attribution->linkURL.reset();
    for (const auto& snapshot : broken) {
        const auto failure = projectFailureOf([&] { Contract::validate(snapshot); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::resourceIntegrityFailed);
    }
}

TEST(WallpaperCatalogContractTest, SummariesSurviveTheirJSONForm) {
    const MemoryCatalog catalog;
    for (const auto& category : catalog.snapshot.categories) {
        EXPECT_EQ(WallpaperCategorySummary::fromJSON(category.toJSON()), category);
    }
    // A missing attribution is left out of the JSON altogether instead of being written as a null
    // member.
    EXPECT_FALSE(catalog.snapshot.categories[0].toJSON().object()->contains("attribution"));
    const WallpaperSummary& summary = catalog.snapshot.wallpapers[0];
    EXPECT_EQ(WallpaperSummary::fromJSON(summary.toJSON()), summary);
    EXPECT_THROW(WallpaperSummary::fromJSON(testing::withoutKey(summary.toJSON(), "title")),
                 JSONDecodingFailure);
}

TEST(ListWallpapersUseCaseTest, ListsInCatalogOrderAndPages) {
    const MemoryCatalog catalog;
    const ListWallpapersUseCase useCase(catalog);
    const auto all = useCase.execute({});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(idsOf(all.wallpapers), (IDs{"s.a", "s.b", "s.c", "m.a", "m.b"}));
    EXPECT_EQ(all.totalCount, 5);
    EXPECT_FALSE(all.nextOffset);
    // Offset 1 and limit 2 take the second and third entries. The next page starts at 1 + 2 = 3,
    // which is still below the total of 5.
    const auto page = useCase.execute({std::nullopt, std::nullopt, 1, 2});
    EXPECT_EQ(idsOf(page.wallpapers), (IDs{"s.b", "s.c"}));
    EXPECT_EQ(page.nextOffset, 3);
    // An offset far past the five entries is not an error: the page is empty and no further offset
    // is given.
    const auto past = useCase.execute({std::nullopt, std::nullopt, 180, 180});
    EXPECT_TRUE(past.wallpapers.empty());
    EXPECT_FALSE(past.nextOffset);
}

TEST(ListWallpapersUseCaseTest, SearchesFoldedTitlesAndCategoryTitles) {
    const MemoryCatalog catalog;
    const ListWallpapersUseCase useCase(catalog);
    // None of the three wallpaper titles contains this text; they match through the title of their
    // category once case and accents are folded.
    EXPECT_EQ(useCase.execute({std::nullopt, std::string("ETE"), 0, 180}).totalCount, 3);
    // Category and query apply together, and the blanks around the query are trimmed.
    EXPECT_EQ(
        idsOf(
            useCase.execute({std::string("midnight"), std::string(" azure "), 0, 180}).wallpapers),
        IDs{"m.a"});
}

TEST(ListWallpapersUseCaseTest, RefusesBadRequestsBeforeLoading) {
    const MemoryCatalog catalog;
    const ListWallpapersUseCase useCase(catalog);
    // Limits 0 and 181, offset 181 and a query of 161 characters are all refused. So is a blank
    // query, which the gradient preset listing accepts as no query.
    const std::vector<ListWallpapersRequest> refused{{std::nullopt, std::nullopt, 0, 0},
                                                     {std::nullopt, std::nullopt, 0, 181},
                                                     {std::nullopt, std::nullopt, 181, 1},
                                                     {std::nullopt, std::string("   "), 0, 1},
                                                     {std::nullopt, std::string(161, 'a'), 0, 1}};
    for (const auto& request : refused) {
        const auto failure = projectFailureOf([&] { useCase.execute(request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "The wallpaper request is outside the supported range.");
    }
    EXPECT_EQ(catalog.loads, 0);
    // A well-formed category ID that the catalog lacks is refused as well. It comes after the load
    // count has been checked, because that count covers only the malformed requests.
    EXPECT_TRUE(projectFailureOf([&] {
        useCase.execute({std::string("spring"), std::nullopt, 0, 180});
    }));
}

TEST(ResolveWallpaperPreviewsUseCaseTest, SkipsUnknownAndRefusesDuplicates) {
    const MemoryCatalog catalog;
    const ResolveWallpaperPreviewsUseCase useCase(catalog);
    // The answer follows the order of the request, not of the catalog, and the unknown ID leaves
    // no gap: s.a moves up to index 1.
    const auto previews = useCase.execute({"m.b", "x.y", "s.a"});
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].wallpaperID, "m.b");
    EXPECT_EQ(previews[1].previewURL, "/previews/s.a");
    EXPECT_TRUE(projectFailureOf([&] { useCase.execute({"m.b", "m.b"}); }));
}

// Keeps the list in memory; fails as configured.
class MemoryFavorites : public WallpaperFavoritesStoring {
public:
    IDs stored;
    std::optional<WallpaperFavoritePreferencesStoreError::Kind> failure;
    bool reset = false;
    IDs loadFavoriteWallpaperIDs(std::stop_token) override {
        if (failure) {
            throw WallpaperFavoritePreferencesStoreError(*failure);
        }
        return stored;
    }
    // Rebuilds the list in the order passed in, so IDs missing from that order are dropped. With
    // m.a stored, marking s.b in catalog order gives s.b, m.a.
    IDs setFavoriteWallpaper(const std::string& id, bool isFavorite, const IDs& ordered,
                             std::stop_token) override {
        if (failure) {
            throw WallpaperFavoritePreferencesStoreError(*failure);
        }
        std::set<std::string> marked(stored.begin(), stored.end());
        // The casts to void give both branches one type, since insert and erase return different
        // ones.
        isFavorite ? (void)marked.insert(id) : (void)marked.erase(id);
        // Cleared only after the old entries were copied into the set, which the loop then reads.
        stored.clear();
        for (const auto& each : ordered) {
            if (marked.contains(each)) {
                stored.push_back(each);
            }
        }
        return stored;
    }
    // Succeeds even while a failure is configured and removes that failure, so later calls work
    // again.
    void resetFavoriteWallpapers(std::stop_token) override {
        reset = true;
        failure.reset();
        stored.clear();
    }
};

TEST(WallpaperFavoritesUseCasesTest, ListsInCatalogOrderWithoutVanishedWallpapers) {
    const MemoryCatalog catalog;
    MemoryFavorites store;
    store.stored = {"m.b", "gone.one", "s.b"};
    const WallpaperFavoritesUseCases useCases(catalog, store);
    // The vanished wallpaper is left out without an error, and the other two come back in catalog
    // order. A duplicate in the store, by contrast, is reported as damaged data.
    EXPECT_EQ(useCases.listFavoriteIDs(), (IDs{"s.b", "m.b"}));
    store.stored = {"s.b", "s.b"};
    const auto duplicate = projectFailureOf([&] { useCases.listFavoriteIDs(); });
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->code, Code::resourceIntegrityFailed);
}

TEST(WallpaperFavoritesUseCasesTest, MarksOnlyCatalogWallpapers) {
    const MemoryCatalog catalog;
    MemoryFavorites store;
    const WallpaperFavoritesUseCases useCases(catalog, store);
    EXPECT_EQ(useCases.setFavorite("m.a", true).favoriteWallpaperIDs, IDs{"m.a"});
    // Unmarking a wallpaper that was not marked changes nothing and is not an error.
    EXPECT_EQ(useCases.setFavorite("s.c", false).favoriteWallpaperIDs, IDs{"m.a"});
    const auto missing = projectFailureOf([&] { useCases.setFavorite("x.y", true); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message, "The requested bundled wallpaper is not available.");
}

TEST(WallpaperFavoritesUseCasesTest, StoreErrorsBecomePersistenceFailuresAndResetClearsThem) {
    const MemoryCatalog catalog;
    MemoryFavorites store;
    const WallpaperFavoritesUseCases useCases(catalog, store);
    // A busy store is worth another attempt, so the failure is marked retryable. An invalid stored
    // value, tried next, instead advises a reset.
    store.failure = WallpaperFavoritePreferencesStoreError::Kind::busy;
    const auto busy = projectFailureOf([&] { useCases.setFavorite("m.a", true); });
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, Code::persistenceFailed);
    EXPECT_EQ(busy->message, "Wallpaper favorites are being updated by another Mirel process.");
    EXPECT_TRUE(busy->retryable);

    store.failure = WallpaperFavoritePreferencesStoreError::Kind::invalidValue;
    const auto invalid = projectFailureOf([&] { useCases.listFavoriteIDs(); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->suggestedAction, "Reset the wallpaper favorites and try again.");
    // The store still fails on reading at this point, so the reset must work without loading the
    // favourites first.
    useCases.resetFavorites();
    EXPECT_TRUE(store.reset);
    EXPECT_TRUE(useCases.listFavoriteIDs().empty());
}

TEST(PickRandomWallpaperUseCaseTest, PicksReproduciblyFromTheSeed) {
    // Pins the generator's output for seed 0. A change to the mixing would alter which wallpaper a
    // recorded seed selects.
    EXPECT_EQ(PickRandomWallpaperUseCase::splitMix64(0) % 180, 115u);
    EXPECT_EQ(PickRandomWallpaperUseCase::splitMix64(0) % 3, 1u);
    const MemoryCatalog catalog;
    const PickRandomWallpaperUseCase useCase(catalog);
    const auto sunset = useCase.execute({std::string("sunset"), std::nullopt, 0});
    // Seed 0 gives 1 modulo the three candidates, which selects the second in catalog order.
    // Counting in the snapshot's raw order would give s.a instead.
    EXPECT_EQ(sunset.wallpaperID, "s.b");
    EXPECT_EQ(sunset.candidateCount, 3);
    // With one candidate any seed leads to it, so this checks the ID list and that the given seed
    // is reported back.
    const auto listed = useCase.execute({std::nullopt, IDs{"m.b"}, 42});
    EXPECT_EQ(listed.wallpaperID, "m.b");
    EXPECT_EQ(listed.seed, 42u);
    // Without a seed the use case chooses one and reports it. Passing that seed back must
    // reproduce the whole result.
    const auto drawn = useCase.execute({});
    EXPECT_EQ(useCase.execute({std::nullopt, std::nullopt, drawn.seed}), drawn);
}

TEST(PickRandomWallpaperUseCaseTest, RefusesEmptyOrUnknownLists) {
    const MemoryCatalog catalog;
    const PickRandomWallpaperUseCase useCase(catalog);
    // The requests cover an empty list, a list with one unknown ID beside a known one, a wallpaper
    // outside the chosen category, and a category ID in the wrong case. A partly valid list is
    // refused as a whole, not reduced to its known entries.
    for (const PickRandomWallpaperRequest& request :
         {PickRandomWallpaperRequest{std::nullopt, IDs{}, 0},
          PickRandomWallpaperRequest{std::nullopt, IDs{"m.a", "x.y"}, 0},
          PickRandomWallpaperRequest{std::string("sunset"), IDs{"m.a"}, 0},
          PickRandomWallpaperRequest{std::string("Sunset"), std::nullopt, 0}}) {
        const auto failure = projectFailureOf([&] { useCase.execute(request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::invalidBackground);
    }
}

}  // namespace
}  // namespace mirel::scene
