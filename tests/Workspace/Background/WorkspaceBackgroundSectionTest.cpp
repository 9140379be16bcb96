/*
 * Builds the background section on top of a real workspace and checks what a person would see:
 * where the type pills sit and which warnings the labels carry. Both tests repeat their steps in
 * English and Simplified Chinese, with a fresh workspace for each round. The language lives in a
 * shared object, so it is chosen before the section is built and set back to English at the end.
 * The second test takes one picture through missing, given up and replaced, and has the media
 * check run again after it changes the files.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <vector>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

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
        // Each width is tried in both languages, six rounds in all, since the length of the titles
        // decides how the pills wrap.
        for (const int width : {300, 340, 380}) {
            SCOPED_TRACE(::testing::Message()
                         << "width " << width << ", language " << static_cast<int>(language));
            localization.setLanguage(language);
            BackgroundTestWorkspace workspace;
            ASSERT_TRUE(workspace.settle());
            WorkspaceBackgroundSection section(workspace.background(), false);
            section.resize(width, 900);
            section.show();
            // Lets the pending layout work run, so the positions recorded next are the final ones.
            QApplication::processEvents();
            const auto& picker = section.modePicker();
            std::vector<QRect> before;
            widgets::WorkspaceInspectorChoiceButton* wallpaper = nullptr;
            for (auto* pill : picker.buttons()) {
                before.push_back(pill->geometry());
                // The two differ when a title has been shortened to fit its pill.
                EXPECT_EQ(pill->shownTitle(), pill->text());
                // Found by its localized title, because the text on the pill changes with the
                // language.
                if (pill->text() == widgets::localized("workspace.background.desktopImage"))
                    wallpaper = pill;
            }
            ASSERT_NE(wallpaper, nullptr);
            QTest::mouseClick(wallpaper, Qt::LeftButton);
            QApplication::processEvents();
            // The model takes the new mode as soon as the click is handled, so there is no need to
            // wait for the save.
            EXPECT_EQ(workspace.background().settings().mode,
                      scene::SceneBackgroundMode::desktopImage);
            EXPECT_TRUE(wallpaper->isSelected());
            // Compared by index, in the order in which the positions were recorded, so the strip
            // must also keep its buttons in the same order.
            for (std::size_t index = 0; index < picker.buttons().size(); ++index) {
                EXPECT_EQ(picker.buttons()[index]->geometry(), before[index])
                    << picker.buttons()[index]->text().toStdString();
            }
            // The click started a save; let it finish before the workspace goes out of scope.
            ASSERT_TRUE(workspace.settle());
        }
    }
    localization.setLanguage(InterfaceLanguage::english);
}

// The texts of the section's labels that show.
std::vector<QString> shownTexts(const QWidget& section) {
    std::vector<QString> texts;
    for (const QLabel* label : section.findChildren<QLabel*>()) {
        // Judged relative to the section, so the result does not depend on whether the section's
        // own window is on screen.
        if (label->isVisibleTo(&section))
            texts.push_back(label->text());
    }
    return texts;
}

// The text has to lie within one label. A message spread over two labels is not found, which the
// check for the two-line warning below relies on.
bool showsTextContaining(const QWidget& section, const QString& text) {
    for (const QString& shown : shownTexts(section)) {
        if (shown.contains(text))
            return true;
    }
    return false;
}

// A background picture whose copy the import gave up is named missing with why, in the person's
// language; a copy missing for no recorded reason is named missing alone.
TEST(WorkspaceBackgroundSectionTest, AGivenUpCopyIsNamedMissingWithItsReason) {
    using widgets::InterfaceLanguage;
    using Reason = repository::PendingImportCopies::Reason;
    namespace fs = std::filesystem;
    widgets::Localization& localization = widgets::Localization::shared();
    // Pairs a recorded reason with the key of the sentence that should explain it.
    struct Case {
        const char* name;
        Reason reason;
        const char* key;
    };
    for (const Case& test :
         {Case{"original gone", Reason::sourceGone, "workspace.media.givenUp.sourceGone"},
          Case{"original changed", Reason::sourceChanged,
               "workspace.media.givenUp.sourceChanged"}}) {
        for (const InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
            SCOPED_TRACE(::testing::Message()
                         << test.name << ", language " << static_cast<int>(language));
            localization.setLanguage(language);
            BackgroundTestWorkspace workspace;
            auto& model = workspace.background();
            ASSERT_TRUE(workspace.settle());
            model.setMode(scene::SceneBackgroundMode::image);
            ASSERT_TRUE(workspace.settle());
            model.importMedia(workspace.writeImage("dropped.png", 16, 9),
                              scene::SceneBackgroundMediaKind::image,
                              scene::SceneBackgroundMediaOrigin::importedFile, false);
            ASSERT_TRUE(workspace.settle());
            ASSERT_TRUE(model.activeMediaURL());
            // lexically_relative() works on the text of the paths alone, so the package path is
            // resolved first. Through an unresolved link the result would climb out of the package
            // with "..".
            const fs::path package =
                fs::weakly_canonical(workspace.library.packagePath("project_background"));
            const fs::path copy = *model.activeMediaURL();
            // The record names a copy by its path inside the package, not by its full path.
            const std::string relativePath = copy.lexically_relative(package).string();
            WorkspaceBackgroundSection section(workspace.background(), false);
            section.resize(340, 900);
            section.show();

            const QString missing = widgets::localized("workspace.background.media.missing");
            const QString reason = widgets::localized(test.key);
            // An empty string is contained in any text, so without this check a missing
            // translation would confuse the searches below.
            ASSERT_FALSE(reason.isEmpty());
            // The file goes first and no reason is recorded yet, so this round must show the plain
            // warning.
            fs::remove(copy);
            workspace.session->mediaCheck().recheck();
            ASSERT_TRUE(testing::waitUntil([&] { return showsTextContaining(section, missing); }));
            // Shows that the reason is not part of the plain warning, so when it appears later it
            // must come from the record.
            EXPECT_FALSE(showsTextContaining(section, reason));

            // Records the same copy as given up. Nothing else changes on disk, so the second check
            // differs from the first by this entry alone.
            repository::PendingImportCopies::store(
                package, {support::makeLowercaseUUIDString(), {}, {{relativePath, test.reason}}});
            workspace.session->mediaCheck().recheck();
            ASSERT_TRUE(testing::waitUntil([&] {
                // The reason belongs on a second line of the same label, directly below the
                // warning.
                return showsTextContaining(section, missing + QLatin1Char('\n') + reason);
            }));
            EXPECT_EQ(model.activeMediaGivenUpReason(), test.reason);
            if (language == InterfaceLanguage::simplifiedChinese) {
                // Catches an English sentence shown in place of the Chinese one.
                EXPECT_FALSE(reason.contains(QStringLiteral("original")));
            }

            // The person replaces the picture: the reason goes with the copy it explained, at
            // once, though the package's record still names it until the next open.
            model.importMedia(workspace.writeImage("replacement.png", 16, 9),
                              scene::SceneBackgroundMediaKind::image,
                              scene::SceneBackgroundMediaOrigin::importedFile, false);
            ASSERT_TRUE(workspace.settle());
            // The new picture is a different copy from the one in the record, so neither the
            // reason nor the warning may carry over to it.
            EXPECT_FALSE(model.activeMediaGivenUpReason());
            EXPECT_FALSE(showsTextContaining(section, reason));
            EXPECT_FALSE(showsTextContaining(section, missing));
            ASSERT_TRUE(workspace.settle());
        }
    }
    // Other tests in the same process share this object and may look for English texts.
    localization.setLanguage(InterfaceLanguage::english);
}

}  // namespace
}  // namespace mirel::workspace
