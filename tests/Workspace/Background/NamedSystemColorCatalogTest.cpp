/*
 * Checks how named colours are listed: request limits, paging, text search, the built-in catalog
 * itself and the failures. Most tests run the use case over the real provider; the last one puts a
 * provider with a replaceable snapshot beneath it to produce catalogs the real one does not give.
 * Refusals are thrown, and a helper turns them into values that can be compared. The interface
 * language is shared by the whole process, so the test that switches it sets it to English at its
 * end.
 */
#include "Mirel/Workspace/Background/NamedSystemColorCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;

// Runs a request and gives back the failure it throws, or nothing when it succeeds.
std::optional<ProjectOperationFailure> failureOf(const ListNamedSystemColorsUseCase& useCase,
                                                 const ListNamedSystemColorsRequest& request,
                                                 std::stop_token stop = {}) {
    // Catches this one failure type. Any other exception escapes and fails the test, so a
    // comparison on the result also proves that the use case translated the error.
    try {
        useCase.execute(request, stop);
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

std::vector<std::string> idsOf(const ListNamedSystemColorsResult& result) {
    std::vector<std::string> ids;
    for (const auto& color : result.colors)
        ids.push_back(color.id);
    return ids;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A provider that hands over a fixed snapshot, or throws what it is given.
class FixedProvider final : public NamedSystemColorCatalogProviding {
public:
    // Ignores the appearance and the stop token, so with this provider a cancellation has to be
    // noticed by the use case.
    NamedSystemColorCatalogSnapshot loadNamedSystemColors(NamedSystemColorAppearance,
                                                          std::stop_token) const override {
        // Deliberately not a ProjectOperationFailure, so it stands for an error the use case does
        // not expect.
        if (throwsUnexpected)
            throw std::runtime_error("unreadable");
        return snapshot;
    }
    NamedSystemColorCatalogSnapshot snapshot;
    bool throwsUnexpected = false;
};

TEST(NamedSystemColorCatalogTest, RequestsOutsideTheLimitsAreRefused) {
    const SystemNamedColorCatalogProvider provider;
    const ListNamedSystemColorsUseCase useCase(provider);
    struct Case {
        std::int64_t offset;
        std::int64_t limit;
        std::optional<std::string> query;
    };
    // Each row breaks one limit and keeps the other values valid, so a wrongly accepted row points
    // to its rule: an offset of 985, limits of 0 and 513, a query of 161 characters, and a query
    // with a control character.
    const std::vector<Case> refused{{985, 10, std::nullopt},
                                    {0, 0, std::nullopt},
                                    {0, 513, std::nullopt},
                                    {0, 10, std::string(161, 'a')},
                                    {0, 10, std::string("red\x07")}};
    for (const Case& c : refused) {
        const auto failure = failureOf(
            useCase, {NamedSystemColorAppearance::light, std::nullopt, c.query, c.offset, c.limit});
        // ASSERT rather than EXPECT, because the optional is dereferenced next.
        ASSERT_TRUE(failure) << c.offset << " " << c.limit;
        EXPECT_EQ(*failure, NamedSystemColorCatalogFailures::invalidRequest());
        // Checked separately, since the comparison above would hold whatever code the factory put
        // into the failure.
        EXPECT_EQ(failure->code, ProjectOperationFailure::Code::resourceIntegrityFailed);
    }
    // The largest accepted values together: 160 characters, offset 984 and limit 512. One step
    // more in any of them is refused above.
    EXPECT_FALSE(failureOf(useCase, {NamedSystemColorAppearance::light, std::nullopt,
                                     std::string(160, 'a'), 984, 512}));
}

TEST(NamedSystemColorCatalogTest, PagesEndWhereTheFilteredColoursEnd) {
    const SystemNamedColorCatalogProvider provider;
    const ListNamedSystemColorsUseCase useCase(provider);
    const auto webSafe = NamedSystemColorGroupID::webSafe;

    const auto first = useCase.execute({NamedSystemColorAppearance::light, webSafe, {}, 0, 200});
    // The total counts the colours that pass the filter, not those on the page: 216 against 200
    // here. As 0 + 200 is below 216, the next page starts at 200.
    EXPECT_EQ(first.totalCount, 216);
    EXPECT_EQ(first.colors.size(), 200u);
    EXPECT_EQ(first.nextOffset, 200);
    const auto last = useCase.execute({NamedSystemColorAppearance::light, webSafe, {}, 200, 16});
    EXPECT_EQ(last.colors.size(), 16u);
    EXPECT_EQ(last.nextOffset, std::nullopt);  // ends exactly at the total
    EXPECT_EQ(last.colors.back().id, "web-safe:000000");
    // An offset past the filtered total but within the request limits is no failure. It gives an
    // empty page that repeats the offset asked for.
    const auto beyond = useCase.execute({NamedSystemColorAppearance::light, webSafe, {}, 900, 10});
    EXPECT_TRUE(beyond.colors.empty());
    EXPECT_EQ(beyond.offset, 900);
    EXPECT_EQ(beyond.nextOffset, std::nullopt);

    // The group summaries count the whole catalog whatever the filters.
    const auto all = useCase.execute({NamedSystemColorAppearance::light, {}, {}, 0, 512});
    // Stops here on a wrong count, because index 3 is read below.
    ASSERT_EQ(first.groups.size(), 4u);
    // The first request was filtered to one group and the other was not, yet the summaries must
    // match.
    EXPECT_EQ(first.groups, all.groups);
    EXPECT_EQ(first.groups[3].id, webSafe);
    EXPECT_EQ(first.groups[3].availableColorCount, 216);
    std::int64_t counted = 0;
    for (const auto& group : all.groups)
        counted += group.availableColorCount;
    // Holds when each colour is counted in exactly one group; one counted twice or left out would
    // break the sum.
    EXPECT_EQ(counted, all.totalCount);
}

TEST(NamedSystemColorCatalogTest, SearchTrimsAndFoldsTheQueryAndTheTexts) {
    const SystemNamedColorCatalogProvider provider;
    const ListNamedSystemColorsUseCase useCase(provider);
    // Asks for the largest page allowed, so that idsOf sees as many of the matches as one request
    // can return.
    const auto search = [&](const std::string& query) {
        return useCase.execute({NamedSystemColorAppearance::light, {}, query, 0, 512});
    };
    const auto everything = useCase.execute({NamedSystemColorAppearance::light, {}, {}, 0, 512});

    EXPECT_EQ(search("   ").totalCount, everything.totalCount);  // only spaces: no search
    // The stored ID is in upper case. The queries differ from it by case, by surrounding spaces
    // and by full-width characters, and all three must still find it.
    for (const char* query : {"ffcc99", "  ffcc99 ", "ＦＦＣＣ９９"})
        EXPECT_TRUE(contains(idsOf(search(query)), "web-safe:FFCC99")) << query;

    // A group's raw value finds every colour of that group.
    const auto crayons = search("crayons");
    // Together the two checks say that the search finds the whole group and nothing else. The
    // count matters because all_of is also true for an empty list. Index 2 relies on the fixed
    // order of the groups.
    EXPECT_EQ(crayons.totalCount, everything.groups[2].availableColorCount);
    EXPECT_TRUE(std::all_of(crayons.colors.begin(), crayons.colors.end(), [](const auto& color) {
        return color.groupID == NamedSystemColorGroupID::crayons;
    }));
    // A search without matches is an empty result; a thrown failure would end the test here.
    EXPECT_EQ(search("no colour is called this").totalCount, 0);
}

TEST(NamedSystemColorCatalogTest, WebSafeColoursAreFixedAndSystemColoursFollowTheAppearance) {
    // Six steps for each of three channels give 6 x 6 x 6 = 216 colours. They run from white down
    // to black with blue changing fastest, so index 1 is FFFFCC and index 215 is 000000.
    const auto webSafe = SystemNamedColorCatalogProvider::webSafeColors();
    ASSERT_EQ(webSafe.size(), 216u);
    EXPECT_EQ(webSafe[0].displayName, "FFFFFF");
    EXPECT_EQ(webSafe[1].displayName, "FFFFCC");
    EXPECT_EQ(webSafe[1].hexRGBA, "#FFFFCCFF");
    EXPECT_EQ(webSafe[215].id, "web-safe:000000");
    EXPECT_EQ(webSafe[215].displayOrder, 215);

    const SystemNamedColorCatalogProvider provider;
    const auto light = provider.loadNamedSystemColors(NamedSystemColorAppearance::light, {});
    const auto dark = provider.loadNamedSystemColors(NamedSystemColorAppearance::dark, {});
    // The loop uses one index for both lists, so equal sizes are required before it starts.
    ASSERT_EQ(light.colors.size(), dark.colors.size());
    bool someSystemColourDiffers = false;
    for (std::size_t index = 0; index < light.colors.size(); ++index) {
        const auto& a = light.colors[index];
        const auto& b = dark.colors[index];
        EXPECT_EQ(a.id, b.id);
        if (a.groupID == NamedSystemColorGroupID::webSafe) {
            EXPECT_EQ(a, b);
        }
        // One differing system colour is enough, as some may look the same in both appearances.
        // Web-safe colours must be equal in every field compared.
        if (a.groupID == NamedSystemColorGroupID::system && !(a.rgba == b.rgba))
            someSystemColourDiffers = true;
    }
    EXPECT_TRUE(someSystemColourDiffers);

    // 0.5 x 255 = 127.5 rounds up to 128, which is 80 in hex; cutting off the fraction would give
    // 7F.
    EXPECT_EQ(NamedSystemColorCatalogContract::hexRGBA({0.5, 0, 1, 1}), "#8000FFFF");
    // Channels outside 0 to 1 are clamped first: -0.2 becomes 00 and 1.4 becomes FF.
    EXPECT_EQ(NamedSystemColorCatalogContract::hexRGBA({-0.2, 1.4, 0, 1}), "#00FF00FF");
}

// A named colour reads as a name a person knows in either language, never as the code name of
// its list entry ("systemRed", "secondaryLabel").
TEST(NamedSystemColorCatalogTest, NamedColoursReadAsNamesInEitherLanguage) {
    const SystemNamedColorCatalogProvider provider;
    // A code name is empty, starts with a small letter, or has a capital directly after a small
    // letter. "systemRed" fails on its first letter and "LightBlue" at "tB", while "Light Blue"
    // passes because of the space.
    const auto isCodeName = [](const std::string& name) {
        if (name.empty() || (name.front() >= 'a' && name.front() <= 'z'))
            return true;
        for (std::size_t index = 1; index < name.size(); ++index)
            if (name[index - 1] >= 'a' && name[index - 1] <= 'z' && name[index] >= 'A' &&
                name[index] <= 'Z')
                return true;
        return false;
    };
    // Works byte by byte on UTF-8: the bytes of Chinese characters lie outside the ASCII range and
    // cannot be taken for Latin letters.
    const auto hasLatinLetter = [](const std::string& name) {
        return std::any_of(name.begin(), name.end(),
                           [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    };
    for (const char* locale : {"en", "zh-Hans"}) {
        SCOPED_TRACE(locale);
        // Set before the load, as the same provider must give names in the language current at
        // that moment.
        support::InterfaceLanguage::setCurrentLocaleIdentifier(locale);
        const auto catalog = provider.loadNamedSystemColors(NamedSystemColorAppearance::light, {});
        std::size_t named = 0;
        for (const auto& color : catalog.colors) {
            if (color.groupID == NamedSystemColorGroupID::webSafe)
                continue;  // six hex digits
            ++named;
            SCOPED_TRACE(color.id);
            if (std::string(locale) == "en") {
                EXPECT_FALSE(isCodeName(color.displayName)) << color.displayName;
            } else {
                EXPECT_FALSE(hasLatinLetter(color.displayName)) << color.displayName;
            }
        }
        // Without this the test would pass on a catalog that held nothing but web-safe colours.
        EXPECT_GT(named, 0u);
    }
    // A failed EXPECT does not leave the test, so the language is set back even after a wrong
    // name.
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
}

TEST(NamedSystemColorCatalogTest, AnUnsoundCatalogOrACancellationFailsTheRequest) {
    // Not const, because the test changes its snapshot and flag between requests while the use
    // case stays the same.
    FixedProvider provider;
    const ListNamedSystemColorsUseCase useCase(provider);
    const ListNamedSystemColorsRequest request{NamedSystemColorAppearance::light, {}, {}, 0, 10};
    // The same colour twice, so its ID is no longer unique.
    provider.snapshot.colors = {SystemNamedColorCatalogProvider::webSafeColors()[0],
                                SystemNamedColorCatalogProvider::webSafeColors()[0]};
    EXPECT_EQ(failureOf(useCase, request), NamedSystemColorCatalogFailures::catalogIntegrity());

    // Only the hex text changes; its alpha of 00 no longer agrees with the colour's rgba value.
    auto wrongHex = SystemNamedColorCatalogProvider::webSafeColors()[0];
    wrongHex.hexRGBA = "#FFFFFF00";
    provider.snapshot.colors = {wrongHex};
    EXPECT_EQ(failureOf(useCase, request), NamedSystemColorCatalogFailures::catalogIntegrity());

    // The provider's runtime_error must come out as the same integrity failure.
    provider.throwsUnexpected = true;
    EXPECT_EQ(failureOf(useCase, request), NamedSystemColorCatalogFailures::catalogIntegrity());

    // Back to a sound catalog, so that the stop request is the only reason left to fail. It is
    // made before the call, which keeps the outcome independent of timing.
    provider.throwsUnexpected = false;
    provider.snapshot.colors = SystemNamedColorCatalogProvider::webSafeColors();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(failureOf(useCase, request, stop.get_token()),
              scene::ProjectRequestValidator::cancelledFailure());
}

}  // namespace
}  // namespace mirel::workspace
