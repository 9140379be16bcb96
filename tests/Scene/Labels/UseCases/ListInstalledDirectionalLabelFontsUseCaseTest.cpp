#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mirel/Scene/Labels/UseCases/InstalledDirectionalLabelFontCatalogProviding.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

// Returns a copy of its public snapshot on each call, so a test can alter the catalogue after the
// use case has been built.
class FixedFonts : public InstalledDirectionalLabelFontCatalogProviding {
public:
    InstalledDirectionalLabelFontCatalogSnapshot snapshot;
    InstalledDirectionalLabelFontCatalogSnapshot loadInstalledDirectionalLabelFonts()
        const override {
        return snapshot;
    }
};

// The name fills the first two fields, the id among them. It is therefore copied, while the other
// two strings, used once, are moved.
DirectionalLabelFontSummary font(std::string name, std::string display, std::string family) {
    return {name, name, std::move(display), std::move(family)};
}

std::vector<std::string> ids(const ListInstalledDirectionalLabelFontsResult& result) {
    std::vector<std::string> names;
    for (const auto& each : result.fonts) {
        names.push_back(each.id);
    }
    return names;
}

class ListInstalledDirectionalLabelFontsUseCaseTest : public ::testing::Test {
public:
    ListInstalledDirectionalLabelFontsUseCaseTest() {
        // Two fonts differ in display and family name only by case, which forces the sort to fall
        // back on the PostScript name. One family is empty.
        provider.snapshot.fonts = {font("Zed-Bold", "ZED BOLD", "Zed"),
                                   font("Cafe-Regular", "Caf\xC3\xA9 Regular", "Caf\xC3\xA9"),
                                   font("Beta-B", "Same", "Family"),
                                   font("Alpha-B", "same", "family"),
                                   font("Mono-Regular", "Mono", "")};
    }
    ListInstalledDirectionalLabelFontsResult list(std::optional<std::string> query,
                                                  std::int64_t offset = 0,
                                                  std::int64_t limit = 512) const {
        // The default limit of 512 is the largest one accepted, so a call without paging shows the
        // whole small catalogue.
        return useCase.execute({std::move(query), offset, limit});
    }
    // Must stay above useCase: members are initialised in order of declaration, and the use case
    // is built from the provider.
    FixedFonts provider;
    ListInstalledDirectionalLabelFontsUseCase useCase{provider};
};

TEST_F(ListInstalledDirectionalLabelFontsUseCaseTest, SortsByFoldedNamesThenPostScriptName) {
    // The display name is compared before the family; otherwise the empty family would put
    // Mono-Regular first. Without folding, "Same" would sort before "same" and Beta-B before
    // Alpha-B.
    EXPECT_EQ(ids(list(std::nullopt)), (std::vector<std::string>{"Cafe-Regular", "Mono-Regular",
                                                                 "Alpha-B", "Beta-B", "Zed-Bold"}));
}

TEST_F(ListInstalledDirectionalLabelFontsUseCaseTest, SearchesEveryNameFolded) {
    EXPECT_EQ(ids(list(std::string("zed bold"))), std::vector<std::string>{"Zed-Bold"});
    EXPECT_EQ(ids(list(std::string("cafe"))), std::vector<std::string>{"Cafe-Regular"});
    // The query spells "mono" in full-width letters, so folding evens out character width as well
    // as case and accents.
    EXPECT_EQ(ids(list(std::string("\xEF\xBD\x8D\xEF\xBD\x8F\xEF\xBD\x8E\xEF\xBD\x8F"))),
              std::vector<std::string>{"Mono-Regular"});
    EXPECT_EQ(ids(list(std::string("alpha-b"))), std::vector<std::string>{"Alpha-B"});
    // A query of spaces alone filters nothing.
    EXPECT_EQ(list(std::string("   ")).matchingFontCount, 5);
}

TEST_F(ListInstalledDirectionalLabelFontsUseCaseTest, PagesWithNextOffsets) {
    const auto first = list(std::nullopt, 0, 2);
    EXPECT_EQ(first.nextOffset, 2);
    // Offset 4 of five leaves one font, and with nothing after it there is no next offset.
    const auto last = list(std::nullopt, 4, 2);
    EXPECT_EQ(last.fonts.size(), 1u);
    EXPECT_FALSE(last.nextOffset);
    // An offset past the last match is a valid request with an empty page; 20000 is the highest
    // accepted, and 20001 is refused.
    const auto beyond = list(std::nullopt, 20000, 512);
    EXPECT_TRUE(beyond.fonts.empty());
    EXPECT_EQ(beyond.matchingFontCount, 5);
    EXPECT_EQ(beyond.offset, 20000);
    EXPECT_EQ(ListInstalledDirectionalLabelFontsResult::fromJSON(first.toJSON()), first);
}

TEST_F(ListInstalledDirectionalLabelFontsUseCaseTest, RefusesBadRequestsAndUnsafeCatalogs) {
    const std::vector<ListInstalledDirectionalLabelFontsRequest> refused{
        {std::nullopt, -1, 1},  {std::nullopt, 20001, 1},      {std::nullopt, 0, 0},
        {std::nullopt, 0, 513}, {std::string(161, 'a'), 0, 1}, {std::string("\ta"), 0, 1}};
    for (const auto& request : refused) {
        const auto failure = projectFailureOf([&] { useCase.execute(request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::invalidDirectionalLabels);
    }
    EXPECT_NO_THROW(list(std::string(160, 'a')));

    // A repeated id fails the whole listing, even with a different display name, and the code
    // blames the catalogue rather than the request.
    provider.snapshot.fonts.push_back(font("Zed-Bold", "Again", ""));
    const auto duplicate = projectFailureOf([&] { list(std::nullopt); });
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->code, Code::resourceIntegrityFailed);
}

}  // namespace
}  // namespace mirel::scene
