/*
 * Checks how environment presets are filtered, limited and validated when listed. The use case
 * reads its entries through a catalog interface, which a small in-memory table stands in for here.
 * Requests are checked before the catalog is loaded, and the loaded entries are checked before
 * they are returned.
 */
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"

#include <gtest/gtest.h>

#include "Mirel/Scene/Environment/EnvironmentPresetCatalogProviding.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

class TablePresets : public EnvironmentPresetCatalogProviding {
public:
    std::vector<EnvironmentPresetSummary> presets{
        {"mirel.environment.ibl-hdr", "Blurred Room", "1.1.5", 0},
        {"mirel.environment.ref-hdr", "Simple Room", "1.1.5", 1},
        {"mirel.environment.autoshop-01-8k", "Auto Shop", "1.1.3", 2},
        {"mirel.environment.white", "White", "1.1.3", 9},
    };
    // Counts loads so that a test can show the catalog was not touched. It is mutable because
    // loadCatalog is const in the interface.
    mutable int loads = 0;
    std::vector<EnvironmentPresetSummary> loadCatalog(std::stop_token) const override {
        ++loads;
        return presets;
    }
};

std::vector<std::string> ids(const ListEnvironmentPresetsResult& result) {
    std::vector<std::string> names;
    for (const auto& preset : result.presets) {
        names.push_back(preset.id);
    }
    return names;
}

TEST(ListEnvironmentPresetsUseCaseTest, FiltersByNameVersionAndIdentifier) {
    const TablePresets catalog;
    const ListEnvironmentPresetsUseCase useCase(catalog);
    // Name matching ignores case: ROOM finds Blurred Room and Simple Room, and the results keep
    // the catalog's order.
    EXPECT_EQ(ids(useCase.execute({std::string("ROOM"), 100})),
              (std::vector<std::string>{"mirel.environment.ibl-hdr", "mirel.environment.ref-hdr"}));
    EXPECT_EQ(useCase.execute({std::string("1.1.5"), 100}).matchingPresetCount, 2);
    EXPECT_EQ(ids(useCase.execute({std::string("ref-hdr"), 100})),
              std::vector<std::string>{"mirel.environment.ref-hdr"});
    // A query of nothing but whitespace is trimmed away and then matches all four presets, as
    // having no query does.
    EXPECT_EQ(useCase.execute({std::string(" \n "), 100}).matchingPresetCount, 4);
    const auto first = useCase.execute({std::nullopt, 1});
    EXPECT_EQ(ids(first), std::vector<std::string>{"mirel.environment.ibl-hdr"});
    // The limit cuts the list to one entry, but the count is of all matches before that cut.
    EXPECT_EQ(first.matchingPresetCount, 4);
}

TEST(ListEnvironmentPresetsUseCaseTest, RefusesRequestsAndBrokenSnapshots) {
    TablePresets catalog;
    const ListEnvironmentPresetsUseCase useCase(catalog);
    // Limits from 1 to 100 are allowed, so 0 and 101 fail. A query may have at most 120 characters
    // and no tab inside it.
    for (const ListEnvironmentPresetsRequest& request :
         {ListEnvironmentPresetsRequest{std::string(121, 'a'), 10},
          ListEnvironmentPresetsRequest{std::string("a\tb"), 10},
          ListEnvironmentPresetsRequest{std::nullopt, 0},
          ListEnvironmentPresetsRequest{std::string("room"), 101}}) {
        const auto failure = projectFailureOf([&] { useCase.execute(request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "The environment preset query is outside the supported range.");
    }
    // All four requests were refused without loading the catalog.
    EXPECT_EQ(catalog.loads, 0);
    // Trimming comes before the other checks: 122 characters with the outer tabs become 120, and
    // those tabs no longer count as control characters.
    EXPECT_NO_THROW(useCase.execute({"\t" + std::string(120, 'a') + "\t", 100}));

    // The identifier is new but the final number 9 is already used by White. One such clash fails
    // the whole listing; the entry is not quietly dropped.
    catalog.presets.push_back({"mirel.environment.dup", "Dup", "1", 9});
    const auto failure = projectFailureOf([&] { useCase.execute({std::nullopt, 100}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::resourceIntegrityFailed);
}

}  // namespace
}  // namespace mirel::scene
