#include "Mirel/Workspace/Background/WorkspaceDesktopWallpaperControls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"

namespace mirel::workspace {
namespace {

using testing::BackgroundTestWorkspace;

// The stars of the shown cards, found by their accessible names.
std::vector<QAbstractButton*> starsNamed(const QWidget& controls, const char* key) {
    std::vector<QAbstractButton*> stars;
    for (auto* button : controls.findChildren<QAbstractButton*>())
        if (button->accessibleName() == widgets::localized(key))
            stars.push_back(button);
    return stars;
}

// A card's star is its own button: invisible to the pointer unless the wallpaper is a favourite
// (or hovered), named for what it does, and a click on it changes the favourite without
// selecting the wallpaper.
TEST(WorkspaceDesktopWallpaperControlsTest, TheFavouriteStarIsItsOwnButton) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    WorkspaceDesktopWallpaperControls controls(model);
    controls.refresh();
    ASSERT_GT(controls.cardCount(), 0);
    const auto selected = model.selectedWallpaperID();

    const auto addStars = starsNamed(controls, "workspace.background.wallpaper.favorite.add");
    ASSERT_EQ(addStars.size(), static_cast<std::size_t>(controls.cardCount()));
    for (auto* star : addStars)
        EXPECT_TRUE(star->testAttribute(Qt::WA_TransparentForMouseEvents));

    const std::string chosen = model.visibleWallpapers().front().id;
    model.toggleWallpaperFavorite(chosen);
    ASSERT_TRUE(workspace.settle());
    controls.refresh();
    const auto removeStars = starsNamed(controls, "workspace.background.wallpaper.favorite.remove");
    ASSERT_EQ(removeStars.size(), 1u);
    EXPECT_FALSE(removeStars.front()->testAttribute(Qt::WA_TransparentForMouseEvents));

    removeStars.front()->click();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.favoriteWallpaperIDs().contains(chosen));
    EXPECT_EQ(model.selectedWallpaperID(), selected);
    EXPECT_FALSE(model.isImporting());
}

}  // namespace
}  // namespace mirel::workspace
