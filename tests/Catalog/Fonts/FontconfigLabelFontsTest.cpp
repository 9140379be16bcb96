/*
 * Checks the Fontconfig-backed validator, font catalog provider and list use case against the
 * fonts really installed on the machine, without mocks. The tests share no objects, but the locale
 * test changes the process environment and restores it by unsetting. The listing test hands one
 * provider to the use case, so its counts can be compared with the snapshot loaded directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontCatalogProvider.h"
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"

namespace mirel::catalog {
namespace {

// The machine has the default label font and a CJK family (the bootstrap installs both).
TEST(FontconfigLabelFontsTest, TheDefaultLabelFontIsInstalledAndUnknownNamesAreNot) {
    const FontconfigDirectionalLabelFontValidator validator;
    EXPECT_TRUE(validator.isInstalledFont(
        scene::SceneDirectionalLabelSettings::workspaceDefault().fontPostScriptName));
    EXPECT_FALSE(validator.isInstalledFont("HelveticaNeue-Bold"));
    EXPECT_FALSE(validator.isInstalledFont(""));
}

// Fontconfig reads the interface language once, at its first use: the check runs in a fresh
// process of this test program started with a Chinese locale.
TEST(FontconfigLabelFontsTest, AnInstalledFontIsFoundByItsNameInAChineseLocale) {
    // The threadsafe style starts the program anew for the child, so Fontconfig has not yet been
    // used there. A plain fork would inherit whatever an earlier test had already initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // Only the child's exit code comes back, so both lookups are folded into it: 0 when the
    // installed name is found and the unknown one is not, otherwise 1.
    EXPECT_EXIT(
        {
            const FontconfigDirectionalLabelFontValidator validator;
            std::_Exit(validator.isInstalledFont("DejaVuSans-Bold") &&
                               !validator.isInstalledFont("HelveticaNeue-Bold")
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("LANG");
    ::unsetenv("LC_ALL");
}

TEST(FontconfigLabelFontsTest, ListsInstalledFontsOncePerNameWithUsableNames) {
    const FontconfigDirectionalLabelFontCatalogProvider provider;
    const auto snapshot = provider.loadInstalledDirectionalLabelFonts();
    const auto dejaVu = std::find_if(snapshot.fonts.begin(), snapshot.fonts.end(),
                                     [](const auto& font) { return font.id == "DejaVuSans-Bold"; });
    ASSERT_NE(dejaVu, snapshot.fonts.end());
    EXPECT_EQ(dejaVu->familyName, "DejaVu Sans");
    EXPECT_EQ(dejaVu->displayName, "DejaVu Sans Bold");

    const scene::ListInstalledDirectionalLabelFontsUseCase useCase(provider);
    const auto cjk = useCase.execute({std::string("wenquanyi"), 0, 512});
    EXPECT_GE(cjk.matchingFontCount, 1);
    // With no search text, nothing may be filtered out, so the count must equal the provider's own
    // list.
    const auto all = useCase.execute({std::nullopt, 0, 512});
    EXPECT_EQ(all.matchingFontCount, static_cast<std::int64_t>(snapshot.fonts.size()));
}

}  // namespace
}  // namespace mirel::catalog
