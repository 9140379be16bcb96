#include "Mirel/Workspace/Background/WorkspaceDesktopWallpaperControls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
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

// Assistive technologies read the selected wallpaper's card as checked, and only that one; the
// mark moves with the selection, never with a click alone.
TEST(WorkspaceDesktopWallpaperControlsTest, TheSelectedCardReadsAsChecked) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    WorkspaceDesktopWallpaperControls controls(model);
    controls.refresh();
    const auto wallpapers = model.visibleWallpapers();
    ASSERT_GE(wallpapers.size(), 2u);
    const auto checkedTitles = [&] {
        std::vector<std::string> titles;
        for (auto* button : controls.findChildren<QAbstractButton*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            if (accessible != nullptr && accessible->state().checked &&
                accessible->state().checkable)
                titles.push_back(accessible->text(QAccessible::Name).toStdString());
        }
        return titles;
    };
    // The category strip marks its own choice; the cards are the wallpapers' titles.
    const auto checkedCards = [&] {
        std::vector<std::string> cards;
        for (const auto& title : checkedTitles())
            for (const auto& wallpaper : wallpapers)
                if (wallpaper.title == title)
                    cards.push_back(title);
        return cards;
    };
    EXPECT_TRUE(checkedCards().empty());

    model.selectWallpaper(wallpapers[1].id);
    ASSERT_TRUE(workspace.settle());
    controls.refresh();
    EXPECT_EQ(checkedCards(), std::vector<std::string>{wallpapers[1].title});
}

// A shipped wallpaper's card is named by its category in the interface language and its number,
// and a live switch renames the cards already shown.
TEST(WorkspaceDesktopWallpaperControlsTest, ShippedWallpapersReadInTheInterfaceLanguage) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    WorkspaceDesktopWallpaperControls controls(model);
    controls.refresh();
    const auto wallpapers = model.visibleWallpapers();
    ASSERT_FALSE(wallpapers.empty());
    const auto named = [&](const QString& name) {
        for (auto* button : controls.findChildren<QAbstractButton*>())
            if (button->toolTip() == name && button->accessibleName() == name)
                return true;
        return false;
    };
    const std::string& title = wallpapers.front().title;
    const std::string number = title.substr(title.rfind(' ') + 1);
    ASSERT_TRUE(named(QString::fromStdString(title))) << title;
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese = widgets::localizedWallpaperCategory(wallpapers.front().categoryID,
                                                                title.substr(0, title.rfind(' '))) +
                            u' ' + QString::fromStdString(number);
    const bool renamed = named(chinese);
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_NE(chinese.toStdString(), title);
    EXPECT_TRUE(renamed) << chinese.toStdString();
    EXPECT_TRUE(named(QString::fromStdString(title)));
}

// Switching category ends the thumbnail decodes of the cards it replaces; the new cards decode
// under a token of their own, which ends when the panel goes.
TEST(WorkspaceDesktopWallpaperControlsTest, ACategorySwitchEndsTheOldGridsDecodes) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    ASSERT_GE(model.wallpaperCategories().size(), 2u);
    std::stop_token shownToken;
    std::stop_token nextToken;
    {
        WorkspaceDesktopWallpaperControls controls(model);
        controls.refresh();
        shownToken = controls.thumbnailDecodeToken();
        EXPECT_FALSE(shownToken.stop_requested());
        const auto current = model.selectedWallpaperCategory();
        const auto& categories = model.wallpaperCategories();
        const std::string other =
            current && current->id == categories[0].id ? categories[1].id : categories[0].id;
        model.selectWallpaperCategory(other);
        controls.refresh();
        EXPECT_TRUE(shownToken.stop_requested());
        nextToken = controls.thumbnailDecodeToken();
        EXPECT_FALSE(nextToken.stop_requested());
    }
    EXPECT_TRUE(nextToken.stop_requested());
}

// The category strip is one row 38 high however narrow the inspector: the pills keep their
// widths and the row scrolls sideways, bringing a pill reached by the keyboard into view.
TEST(WorkspaceDesktopWallpaperControlsTest, TheCategoryStripScrollsSidewaysOnOneRow) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    ASSERT_GE(model.wallpaperCategories().size(), 2u);
    WorkspaceDesktopWallpaperControls controls(model);
    controls.refresh();
    controls.resize(140, 900);
    controls.show();
    controls.activateWindow();
    QScrollArea& strip = *controls.categoryStrip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.isVisible() && strip.width() > 0; }));
    EXPECT_EQ(strip.height(), 38);
    auto* picker = qobject_cast<widgets::WorkspaceInspectorChoicePicker*>(strip.widget());
    ASSERT_NE(picker, nullptr);
    const auto& pills = picker->buttons();
    ASSERT_EQ(pills.size(), model.wallpaperCategories().size() + 1);
    int right = 0;
    for (auto* pill : pills) {
        EXPECT_EQ(pill->y(), 0);
        EXPECT_EQ(pill->width(), pill->sizeHint().width());
        EXPECT_GE(pill->x(), right);
        right = pill->geometry().right();
    }
    ASSERT_GT(picker->width(), strip.viewport()->width());
    EXPECT_EQ(strip.horizontalScrollBar()->value(), 0);

    pills.back()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pills.back()->hasFocus(); }));
    EXPECT_GT(strip.horizontalScrollBar()->value(), 0);
    const QRect shown(pills.back()->mapTo(strip.viewport(), QPoint(0, 0)), pills.back()->size());
    EXPECT_TRUE(strip.viewport()->rect().contains(shown));
}

}  // namespace
}  // namespace mirel::workspace
