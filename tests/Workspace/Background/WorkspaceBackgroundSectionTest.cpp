#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <vector>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"

namespace mirel::workspace {
namespace {

using testing::BackgroundTestWorkspace;

// Choosing "Wallpaper" in the background type strip, at the widths the inspector gives it and in
// both languages, moves no pill and cuts no title: the strip keeps its rows while the wallpaper
// panel replaces the colour controls below it.
TEST(WorkspaceBackgroundSectionTest, ChoosingWallpaperMovesNoTypePill) {
    using widgets::InterfaceLanguage;
    widgets::Localization& localization = widgets::Localization::shared();
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
        for (const int width : {300, 340, 380}) {
            SCOPED_TRACE(::testing::Message()
                         << "width " << width << ", language " << static_cast<int>(language));
            localization.setLanguage(language);
            BackgroundTestWorkspace workspace;
            ASSERT_TRUE(workspace.settle());
            WorkspaceBackgroundSection section(workspace.background(), false);
            section.resize(width, 900);
            section.show();
            QApplication::processEvents();
            const auto& picker = section.modePicker();
            std::vector<QRect> before;
            widgets::WorkspaceInspectorChoiceButton* wallpaper = nullptr;
            for (auto* pill : picker.buttons()) {
                before.push_back(pill->geometry());
                EXPECT_EQ(pill->shownTitle(), pill->text());
                if (pill->text() == widgets::localized("workspace.background.desktopImage"))
                    wallpaper = pill;
            }
            ASSERT_NE(wallpaper, nullptr);
            QTest::mouseClick(wallpaper, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(workspace.background().settings().mode,
                      scene::SceneBackgroundMode::desktopImage);
            EXPECT_TRUE(wallpaper->isSelected());
            for (std::size_t index = 0; index < picker.buttons().size(); ++index) {
                EXPECT_EQ(picker.buttons()[index]->geometry(), before[index])
                    << picker.buttons()[index]->text().toStdString();
            }
            ASSERT_TRUE(workspace.settle());
        }
    }
    localization.setLanguage(InterfaceLanguage::english);
}

}  // namespace
}  // namespace mirel::workspace
