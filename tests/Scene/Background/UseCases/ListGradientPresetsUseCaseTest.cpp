/*
 * Runs the gradient preset listing through queries, limits, exact lookups, damaged catalogs and
 * cancellation. Searches go through the list helper, while the lookup and failure tests build the
 * use case themselves. Expected failures are captured with projectFailureOf, so code and message
 * can be compared after the throw. The bundled catalog serves as the reference for order and size,
 * which ties these tests to its 180 entries.
 */
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

ListGradientPresetsResult list(std::optional<std::string> query, std::int64_t limit = 180) {
    return ListGradientPresetsUseCase().execute({std::move(query), limit});
}

TEST(ListGradientPresetsUseCaseTest, ListsTheWholeCatalogInOrder) {
    const ListGradientPresetsResult result = list(std::nullopt);
    // The size assertion stops the test before the loop indexes the known catalog with a wrong
    // count. Display orders start at one, so index 0 carries 1 and index 179 carries 180.
    ASSERT_EQ(result.presets.size(), 180u);
    for (std::size_t index = 0; index < result.presets.size(); ++index) {
        EXPECT_EQ(result.presets[index].displayOrder, static_cast<std::int64_t>(index + 1));
        EXPECT_EQ(result.presets[index].id, SceneGradientPresetCatalog::known()[index].id);
    }
    // A query of blanks counts as no query and lists everything.
    EXPECT_EQ(list(std::string("   ")).presets.size(), 180u);
}

TEST(ListGradientPresetsUseCaseTest, RefusesRequestsOutOfRange) {
    const std::string long120(120, 'a');
    // The pairs sit just past the accepted bounds: limits 0 and 181 around 1 to 180, and 121
    // characters where 120 pass. The last pair is short enough but holds a tab.
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> refused{
        {std::nullopt, 0},
        {std::nullopt, 181},
        {std::string(121, 'a'), 10},
        {std::string("Warm\tFlame"), 10},
    };
    for (const auto& [query, limit] : refused) {
        const auto failure = projectFailureOf([&] { list(query, limit); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::invalidBackground);
        EXPECT_EQ(failure->message, "The gradient preset query is outside the supported range.");
    }
    // Length is measured after trimming: these 124 characters shrink to 120 and pass.
    EXPECT_NO_THROW(list("  " + long120 + "  ", 10));
}

TEST(ListGradientPresetsUseCaseTest, MatchesAcrossCaseAccentsAndWidth) {
    for (const std::string query : {"WARM", "wárm", "\xEF\xBC\xB7\xEF\xBC\xA1RM"}) {
        const ListGradientPresetsResult result = list(query);
        ASSERT_FALSE(result.presets.empty()) << query;
        EXPECT_EQ(result.presets.front().id.rawValue, "Warm Flame") << query;
    }
}

TEST(ListGradientPresetsUseCaseTest, CutsMatchesToTheLimitInCatalogOrder) {
    const ListGradientPresetsResult all = list(std::string("a"));
    // More than five matches must exist, or the limit below would cut nothing off.
    ASSERT_GT(all.presets.size(), 5u);
    const ListGradientPresetsResult page = list(std::string("a"), 5);
    ASSERT_EQ(page.presets.size(), 5u);
    EXPECT_TRUE(std::equal(page.presets.begin(), page.presets.end(), all.presets.begin()));
}

TEST(ListGradientPresetsUseCaseTest, ContainsIsExact) {
    const ListGradientPresetsUseCase useCase;
    EXPECT_TRUE(useCase.containsGradientPreset(SceneGradientPresetID{"Warm Flame"}));
    // Unlike the search, the lookup does not fold case.
    EXPECT_FALSE(useCase.containsGradientPreset(SceneGradientPresetID{"warm flame"}));
}

TEST(ListGradientPresetsUseCaseTest, ABrokenCatalogFailsEveryCall) {
    const std::vector<SceneGradientPresetDefinition>& known = SceneGradientPresetCatalog::known();
    // Four separate copies, so the edits below leave the shared catalog untouched for other tests.
    std::vector<std::vector<SceneGradientPresetDefinition>> broken(4, known);
    broken[0].pop_back();
    broken[1][3].displayName = "Renamed";
    broken[2][5].layers[0].stops.resize(1);
    broken[3][7].layers[0].stops[0].location = 0.5;
    // The second stop now lies before the first, 0.2 after 0.5, which breaks the ascending order.
    broken[3][7].layers[0].stops[1].location = 0.2;
    for (const auto& catalog : broken) {
        // Construction stays outside the capturing lambda because a broken catalog is reported by
        // the call, not by the constructor.
        const ListGradientPresetsUseCase useCase(catalog);
        const auto failure = projectFailureOf(
            [&] { useCase.containsGradientPreset(SceneGradientPresetID{"Warm Flame"}); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::resourceIntegrityFailed);
        EXPECT_EQ(failure->message, "The bundled gradient preset catalog could not be validated.");
    }
}

TEST(ListGradientPresetsUseCaseTest, ACancelledCallFails) {
    const auto failure = projectFailureOf(
        [] { ListGradientPresetsUseCase().execute({}, testing::cancelledToken()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::cancelled);
}

}  // namespace
}  // namespace mirel::scene
