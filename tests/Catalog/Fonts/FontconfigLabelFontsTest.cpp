#include <gtest/gtest.h>

#include <algorithm>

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
    const auto all = useCase.execute({std::nullopt, 0, 512});
    EXPECT_EQ(all.matchingFontCount, static_cast<std::int64_t>(snapshot.fonts.size()));
}

}  // namespace
}  // namespace mirel::catalog
