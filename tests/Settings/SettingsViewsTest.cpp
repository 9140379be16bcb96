/*
 * Drives the settings window, its shortcuts page and its local files section through real widgets,
 * input events and accessibility interfaces. The widget tests that need a model build a
 * SettingsModelFixture on a temporary home, show the window or page, and let the event loop run
 * until loads and saves have landed before they check the result. Interface language, language
 * switch and reduced motion are shared by the whole process, so tests that change them set them
 * back at their end, and the English texts compared here depend on that.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <fstream>
#include <functional>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/MirelSettingsComposition.h"
#include "Mirel/Settings/Storage/DashboardLocalStorageModel.h"
#include "Mirel/Settings/Views/DashboardKeyboardShortcutsPage.h"
#include "Mirel/Settings/Views/DashboardSettingsLocalFilesSection.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Settings/SettingsTestSupport.h"
#include "TestSupport/FocusedAccessibles.h"

namespace mirel::settings {
namespace {

using dashboard::InstallationKeyboardShortcut;
using dashboard::InstallationShortcutModifiers;

// A settings model over a temporary home, composed as the settings window's is.
struct SettingsModelFixture {
    // Members are built in the order they are declared, not in the order written here. The home
    // comes first, so the temporary root is in force before projects() and the other members'
    // initializers ask for a path.
    explicit SettingsModelFixture(std::optional<ProjectLibraryAccessState> access)
        : location(MirelSettingsComposition::projectLibraryLocationModel(
              std::make_shared<FileProjectLibraryLocationStore>(projects()), home.projects(),
              access)),
          model(*preferences, *storage, *location) {}
    // Creates the library folder as a side effect, so the location store starts from a folder that
    // exists. Calling it again is harmless, since create_directories accepts an existing folder.
    std::filesystem::path projects() {
        std::filesystem::create_directories(home.projects());
        return home.projects();
    }

    testing::TemporaryHome home;
    std::unique_ptr<dashboard::DashboardPreferencesModel> preferences =
        MirelSettingsComposition::preferencesModel();
    // Composed before the location's initializer has created the projects folder, so it is given a
    // path that may not exist yet. The folder is there by the time a test body runs.
    std::unique_ptr<DashboardLocalStorageModel> storage =
        MirelSettingsComposition::localStorageModel(home.projects(), home.caches(),
                                                    home.caches() / "ProjectThumbnails", [] {});
    std::unique_ptr<DashboardProjectLibraryLocationModel> location;
    // Declared last because it is given references to the three models above. It is therefore
    // destroyed first, while they still exist.
    DashboardSettingsModel model;
};

TEST(ShortcutDisplayText, WritesLinuxModifierNamesThenTheKey) {
    struct Case {
        InstallationKeyboardShortcut shortcut;
        QString text;
    };
    // The expected texts fix the order Ctrl, Alt, Shift, Super, whatever order the flags were
    // combined in: Shift | Command with "e" gives Ctrl+Shift+E. Command is written as Ctrl and
    // Option as Alt, and a letter stored in lower case is shown in upper case. The value 15 sets
    // four flags at once and names all four modifiers.
    const std::vector<Case> cases = {
        {{"e", {InstallationShortcutModifiers::kShift | InstallationShortcutModifiers::kCommand}},
         QStringLiteral("Ctrl+Shift+E")},
        {{"delete",
          {InstallationShortcutModifiers::kOption | InstallationShortcutModifiers::kCommand}},
         QStringLiteral("Ctrl+Alt+\u232B")},
        {{"leftArrow", InstallationShortcutModifiers::option()}, QStringLiteral("Alt+\u2190")},
        {{"rightArrow", InstallationShortcutModifiers::option()}, QStringLiteral("Alt+\u2192")},
        {{"space", InstallationShortcutModifiers::none()}, QStringLiteral("Space")},
        {{",", InstallationShortcutModifiers::command()}, QStringLiteral("Ctrl+,")},
        {{"a", {15}}, QStringLiteral("Ctrl+Alt+Shift+Super+A")},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(shortcutDisplayText(test.shortcut), test.text);
    }
    // Space is the one key named in words, and it reads in Chinese too; the rest stay as they are.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(shortcutDisplayText({"space", InstallationShortcutModifiers::none()}),
              QStringLiteral("空格"));
    EXPECT_EQ(shortcutDisplayText({"space", InstallationShortcutModifiers::shift()}),
              QStringLiteral("Shift+空格"));
    EXPECT_EQ(shortcutDisplayText({"e", InstallationShortcutModifiers::command()}),
              QStringLiteral("Ctrl+E"));
    // The language outlives this test, and later tests compare English texts.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(ShortcutFailureText, RefusalsReadInTheInterfaceLanguage) {
    // The stored messages are Chinese sentences. This one holds two command titles in quotes, so
    // the English text needs both titles translated as well as the sentence around them.
    const std::string conflict = "\u201C上一帧\u201D与\u201C播放 / 暂停\u201D使用了同一个快捷键。";
    const std::string modifierRequired = "字母、数字和符号快捷键至少需要一个修饰键。";
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(shortcutFailureText(conflict),
              QStringLiteral("\u201CPrevious Frame\u201D and \u201CPlay / Pause\u201D use the same "
                             "shortcut."));
    EXPECT_EQ(shortcutFailureText(modifierRequired),
              QStringLiteral("Letter, digit and symbol shortcuts need at least one modifier key."));
    // In Chinese the message is its own translation and must come back unchanged, quotes and
    // titles included.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(shortcutFailureText(conflict), QString::fromStdString(conflict));
    EXPECT_EQ(shortcutFailureText(modifierRequired), QString::fromStdString(modifierRequired));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(ShortcutRecording, KeyPressesMapToStoredShortcuts) {
    testing::ensureApplication();
    // Qt reports Ctrl as ControlModifier, which is stored as Command. The key is stored as a
    // lower-case "a" even though Shift is held and the event's text is "A"; Shift is kept in the
    // modifiers instead.
    const QKeyEvent shiftA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier,
                           "A");
    const auto shortcut = shortcutFromKeyEvent(shiftA);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->key, "a");
    EXPECT_EQ(shortcut->modifiers.rawValue,
              InstallationShortcutModifiers::kShift | InstallationShortcutModifiers::kCommand);
    // Return and Tab give no shortcut when pressed alone, so an empty result means "not
    // recordable" and callers have to test for it.
    EXPECT_FALSE(shortcutFromKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier)));
    EXPECT_FALSE(shortcutFromKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier)));
    // AltGr is pressed on its own before the character it selects; it must not end recording.
    EXPECT_FALSE(
        shortcutFromKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_AltGr, Qt::GroupSwitchModifier)));
    EXPECT_EQ(
        shortcutFromKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier))->key,
        "delete");
}

TEST(ShortcutSearch, FiltersByTitleAndCategoryInTheCurrentLanguage) {
    // A query of spaces alone counts as no query and returns the full list of 32 definitions.
    // Adding or removing a shortcut definition changes this number.
    EXPECT_EQ(filteredShortcutDefinitions(QStringLiteral("   "), true).size(), 32u);
    // Spaces around the word are ignored, so both spellings must give the same definitions in the
    // same order.
    const auto scene = filteredShortcutDefinitions(QStringLiteral(" scene "), true);
    EXPECT_EQ(scene, filteredShortcutDefinitions(QStringLiteral("scene"), true));
    // The count covers matches by title and by category together, so it changes when a command
    // moves into or out of the animation category.
    EXPECT_EQ(filteredShortcutDefinitions(QStringLiteral("animation"), true).size(), 10u);
    // The flag picks the language searched: with false, the English title "Undo" matches nothing.
    // The next line shows an unknown word giving an empty list rather than the full one.
    EXPECT_TRUE(filteredShortcutDefinitions(QStringLiteral("Undo"), false).empty());
    EXPECT_TRUE(filteredShortcutDefinitions(QStringLiteral("zzz"), true).empty());
}

TEST(SettingsWindow, ShowsTheOverviewOrTheShortcutEditorAndClosesOnTheOverview) {
    testing::ensureApplication();
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    DashboardSettingsModel& model = settings.model;
    EXPECT_EQ(model.accountLine(), QStringLiteral("Signed out · Local settings available"));
    SettingsWindowPresenter presenter(model, {});
    // The local files have no page of their own in the window: asking for this tab shows the
    // overview page, as the object name below confirms.
    presenter.present(DashboardSettingsTab::localFiles);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentPage()->objectName(), QStringLiteral("settings.overview"));
    // Both models load on their own after the window is presented. Waiting for the two of them
    // keeps their results from landing in the middle of the page change that follows.
    ASSERT_TRUE(testing::waitUntil([&] {
        return settings.location->phase().kind ==
                   DashboardProjectLibraryLocationModel::Phase::Kind::loaded &&
               settings.storage->loadPhase().kind ==
                   DashboardLocalStorageModel::LoadPhase::Kind::loaded;
    }));
    presenter.present(DashboardSettingsTab::shortcuts);
    // Presenting a second time keeps the same window and changes its page, so the pointer taken
    // earlier stays good for the rest of the test.
    EXPECT_EQ(presenter.window(), window);
    EXPECT_EQ(window->currentPage()->objectName(), QStringLiteral("settings.shortcuts.detail"));
    // A toast is raised on purpose before closing, so that the check after close() proves it was
    // cleared and not merely absent.
    model.showToast(QStringLiteral("Shortcut updated"));
    EXPECT_TRUE(model.toastMessage());
    // Closing sends the model back to the overview, so the next opening does not start in the
    // shortcut editor, and drops the toast with it.
    window->close();
    EXPECT_EQ(model.selectedTab(), DashboardSettingsTab::overview);
    EXPECT_FALSE(model.toastMessage());
}

TEST(SettingsWindow, OpensModalOverItsOwnerFadesOutAndReadsTheUpdaterEachTime) {
    testing::ensureApplication();
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    DashboardSettingsModel& model = settings.model;

    QWidget owner;
    // A child is needed here because modality is checked on the owner's content: it is disabled
    // while settings is open and enabled again once the window has gone.
    auto* content = new QWidget(&owner);
    owner.setGeometry(260, 140, 1200, 900);
    owner.show();
    // Captured by reference in the actions below, so the test can change the updater's answer
    // while the window exists.
    bool canCheck = false;
    int checks = 0;
    DashboardSettingsOverviewActions actions;
    actions.checkForUpdates = [&] { ++checks; };
    actions.canCheckForUpdates = [&] { return canCheck; };
    SettingsWindowPresenter presenter(model, actions);
    // The owner is handed over as a function and set before the first present, because the parent,
    // modality and position checked below all come from it.
    presenter.setOwner([&owner] { return &owner; });
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(content->isEnabled());
    // It appears centred on its owner (inside the owner's screen), not at the screen's corner.
    EXPECT_EQ(window->pos(),
              SettingsWindowPresenter::centredOrigin(owner.frameGeometry(), window->size(),
                                                     owner.screen()->availableGeometry()));

    auto* update = window->findChild<QPushButton*>(QStringLiteral("settings.check-for-updates"));
    ASSERT_NE(update, nullptr);
    // The answer was false when the page was shown, so the button starts disabled.
    EXPECT_FALSE(update->isEnabled());

    // The page blurs under a confirmation and clears when it goes.
    window->setBlurred(true);
    EXPECT_NE(window->currentPage()->graphicsEffect(), nullptr);
    window->setBlurred(false);
    EXPECT_EQ(window->currentPage()->graphicsEffect(), nullptr);

    // An accepted close fades out first, then hides and gives the owner back its input.
    EXPECT_TRUE(window->requestClose());
    // An accepted request does not hide the window at once. The test must wait for the fade before
    // it checks that the owner's content is enabled.
    EXPECT_TRUE(window->isClosing());
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(content->isEnabled());

    // The updater's answer is read again when the page shows.
    canCheck = true;
    // The window was hidden, not deleted, so the same window and button pointers are used again.
    // Enabling the button here depends on the answer being asked for on this second showing.
    presenter.present(DashboardSettingsTab::overview);
    EXPECT_TRUE(update->isEnabled());
    update->click();
    EXPECT_EQ(checks, 1);
    // The answer changes while the button still looks enabled. The click must ask again, run no
    // check, so the count stays at 1, and leave the button disabled.
    canCheck = false;
    update->click();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(update->isEnabled());
    window->requestClose();
    // Waits until the fade has ended, so the window is hidden before the presenter and the owner
    // are destroyed.
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
}

TEST(SettingsWindow, CentresOnItsOwnerInsideTheScreen) {
    struct Case {
        QRect owner;
        QPoint expected;
    };
    const QRect screen(0, 0, 1920, 1080);
    // The last check below uses a 640 by 480 screen, smaller than this size. The largest x that
    // fits would be 640 - 880 = -240, so the lower limit has to win and the origin is 0, 0.
    const QSize size(880, 760);
    // First case: x = 100 + (1280 - 880) / 2 = 300 and y = 100 + (900 - 760) / 2 = 170. Second:
    // centring gives -540, -180, which is held at 0, 0. Third: centring gives 1460, 620, but the
    // window fits only up to 1920 - 880 = 1040 and 1080 - 760 = 320.
    for (const Case& c : {
             Case{{100, 100, 1280, 900}, {300, 170}},
             Case{{-400, 0, 600, 400}, {0, 0}},         // owner partly off the left edge
             Case{{1500, 700, 800, 600}, {1040, 320}},  // owner hanging off the bottom right
         }) {
        EXPECT_EQ(SettingsWindowPresenter::centredOrigin(c.owner, size, screen), c.expected)
            << c.owner.x() << "," << c.owner.y();
    }
    // A screen smaller than the window keeps its top-left corner on screen.
    EXPECT_EQ(SettingsWindowPresenter::centredOrigin({0, 0, 600, 400}, size, {0, 0, 640, 480}),
              QPoint(0, 0));
}

// The toast's banner carries its drop shadow below it and sits 26 from the trailing edge and 18
// from the bottom of the window once it has slid in.
TEST(SettingsWindow, TheToastIsAShadowedBannerInTheBottomTrailingCorner) {
    testing::ensureApplication();
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    DashboardSettingsModel& model = settings.model;
    SettingsWindowPresenter presenter(model, {});
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    model.showToast(QStringLiteral("Shortcut updated"));
    auto* toast = window->findChild<DashboardSettingsToast*>(QStringLiteral("settings.toast"));
    ASSERT_NE(toast, nullptr);
    // The banner's rectangle is in the toast's own coordinates, and the toast is larger than its
    // banner to leave room for the shadow. Adding the toast's position makes it comparable with
    // the window's size.
    const auto bannerInWindow = [&] { return toast->bannerRect().translated(toast->pos()); };
    // QRect::bottomRight() is the last pixel inside the rectangle, one short of its edge, hence
    // the added point. The toast slides in, so the position is waited for and not checked once.
    ASSERT_TRUE(testing::waitUntil([&] {
        return bannerInWindow().bottomRight() + QPoint(1, 1) ==
               QPoint(window->width() - 26, window->height() - 18);
    }));
    EXPECT_EQ(toast->bannerRect().size(), QSize(384, 60));

    window->close();

    // A second toast without a window is drawn into an image, so that nothing behind it can add to
    // the measured alpha.
    DashboardSettingsToast alone([] {});
    alone.setTexts(QStringLiteral("Shortcut updated"), {});
    QImage image(alone.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the alpha values mean
    // anything.
    image.fill(Qt::transparent);
    // Drawing children without the window background leaves untouched pixels transparent. With the
    // default flags the widget's background could fill the corner checked below.
    alone.render(&image, {}, {}, QWidget::DrawChildren);
    const QRect banner = alone.bannerRect();
    // Three samples tell the parts apart: the banner is opaque at its centre, the shadow leaves
    // some alpha 6 pixels below its last row, and the toast's corner stays clear.
    EXPECT_EQ(qAlpha(image.pixel(banner.center())), 255);
    EXPECT_GT(qAlpha(image.pixel(banner.center().x(), banner.bottom() + 6)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(SettingsListRow, ARowThatCannotBeClickedIsNoButton) {
    testing::ensureApplication();
    DashboardSettingsListRow row("bell.badge", QStringLiteral("Notifications"), nullptr, true);
    int clicks = 0;
    QObject::connect(&row, &QPushButton::clicked, [&] { ++clicks; });
    row.resize(300, 52);
    row.show();
    // The interface is fetched once and kept across the change below, so the same object has to
    // report the new role when the row stops being clickable.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Notifications"));
    // Proves that clicks are counted while the row is a button. Without this, the unchanged count
    // at the end would show nothing.
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    row.setClickable(false);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    // A reader must find nothing to press. Having no action interface and having one with an empty
    // list of names are both accepted.
    EXPECT_TRUE(accessible->actionInterface() == nullptr ||
                accessible->actionInterface()->actionNames().isEmpty());
    // The row must also leave the Tab order, or keyboard users would stop at something that does
    // nothing.
    EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// A clickable row shows the dashboard's hover tint; a row that is no button shows none unless it
// asks for it (the language row, whose menu is its only control).
TEST(SettingsListRow, OnlyClickableRowsShowTheHoverTint) {
    testing::ensureApplication();
    // With motion reduced, the tint is checked right after the event with no wait for an
    // animation. The override is shared by the process and is lifted at the end of the test.
    widgets::Motion::setReducedOverride(true);
    DashboardSettingsListRow row("keyboard", QStringLiteral("Keyboard"), nullptr, true);
    row.resize(300, 52);
    auto* hover = widgets::DashboardButtonHoverModifier::of(row);
    ASSERT_NE(hover, nullptr);
    // The row is 52 high, so the sample lies halfway down and 6 pixels in from the left edge. It
    // is taken before the hover, to compare with the same pixel afterwards.
    const QRgb resting = row.grab().toImage().pixel(6, 26);
    // The event is sent by hand, so the test does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(hover->currentTint(), widgets::dashboardButtonHoverTint(
                                        widgets::DashboardButtonHoverTone::standard, true, true));
    EXPECT_NE(row.grab().toImage().pixel(6, 26), resting);  // drawn over the row's face
    // The pointer still counts as over the row here: losing clickability must remove the tint
    // without a Leave event.
    row.setClickable(false);
    EXPECT_EQ(hover->currentTint().alpha(), 0);
    // No new Enter event is sent, so the row has to remember that it is hovered and show the tint
    // as soon as it is allowed to.
    row.setShowsHoverHighlight(true);
    EXPECT_GT(hover->currentTint().alpha(), 0);
    widgets::Motion::setReducedOverride(std::nullopt);
}

// The page hands its focus to its search field: a reader meets one focus, the field, not the
// page beside it.
TEST(ShortcutsPage, OneElementIsFocusedTheSearchField) {
    testing::ensureApplication();
    widgets::installWidgetsAccessibility();
    SettingsModelFixture settings(std::nullopt);
    DashboardKeyboardShortcutsPage page(settings.model);
    page.resize(720, 600);
    page.show();
    page.activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // focus cannot be judged before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Comparing with a list of one checks two things together: no second element claims the focus,
    // and the one that does is the widget holding the keyboard.
    EXPECT_EQ(mirel::testing::focusedAccessibleObjects(page),
              std::vector<QObject*>{QApplication::focusWidget()});
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

// In both languages every button a reader meets on the page has a name: the search field's clear
// button reads "Clear search", and a row with nothing to restore holds no restore button at all
// (a nameless placeholder would be a stop and an element), while a changed row's button is named.
TEST(ShortcutsPage, EveryButtonAReaderMeetsIsNamed) {
    testing::ensureApplication();
    widgets::installWidgetsAccessibility();
    SettingsModelFixture settings(std::nullopt);
    dashboard::DashboardPreferencesModel& preferences = *settings.preferences;
    bool loaded = false;
    // Shortcuts can be changed only after the preferences have loaded. The wait asks for the
    // callback and for canEdit(), since the edit below needs the model to be ready.
    preferences.loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && preferences.canEdit(); }));
    bool saved = false;
    // Gives one command a shortcut other than its default, so that exactly one row of each page
    // has something to restore.
    preferences.setShortcut({"j", InstallationShortcutModifiers::command()},
                            dashboard::MirelCommandID::duplicateDevice,
                            [&](const dashboard::DashboardPreferencesOutcome&) { saved = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return saved && preferences.canEdit(); }));
    for (const auto& [language, clearName] :
         {std::pair{widgets::InterfaceLanguage::english, QStringLiteral("Clear search")},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, QStringLiteral("清除搜索")}}) {
        // The language is set before the expected text is looked up and before the page is built,
        // so both are in the language of this pass.
        widgets::Localization::shared().setLanguage(language);
        const QString restoreText = widgets::localized("settings.shortcuts.restoreOne");
        DashboardKeyboardShortcutsPage page(settings.model);
        page.resize(720, 600);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Rows built while the page is being shown appear on the next turn of the event loop, so
        // that turn is run before the tree is walked.
        QApplication::processEvents();
        QStringList buttonNames;
        // A std::function, because the lambda calls itself for the children. The tree is walked as
        // a reader sees it, so a button missing from it is not counted even if its widget exists.
        const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
            if (element->role() == QAccessible::Button ||
                element->role() == QAccessible::ButtonMenu)
                buttonNames << element->text(QAccessible::Name);
            // An interface may return null for a child index, so each child is tested before the
            // walk goes on.
            for (int index = 0; index < element->childCount(); ++index)
                if (QAccessibleInterface* child = element->child(index))
                    walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&page));
        // Qt compares a null and an empty string as equal, so this finds names of both kinds. On
        // failure the joined list shows the names around the gap.
        EXPECT_FALSE(buttonNames.contains(QString())) << buttonNames.join(u'|').toStdString();
        EXPECT_TRUE(buttonNames.contains(clearName)) << buttonNames.join(u'|').toStdString();
        // Only the changed row has a restore button.
        EXPECT_EQ(buttonNames.count(restoreText), 1);
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// A row below the fold reads as not showing, its key pill and its title alike, until it is
// scrolled into view; then the rows scrolled past above read so.
TEST(ShortcutsPage, RowsOutOfViewReadAsOffscreenUntilScrolledIn) {
    testing::ensureApplication();
    widgets::installWidgetsAccessibility();
    SettingsModelFixture settings(std::nullopt);
    DashboardKeyboardShortcutsPage page(settings.model);
    // The page is kept low, so that the list of shortcuts is taller than its scroll area and its
    // last rows start out of view.
    page.resize(720, 420);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto rows = page.findChildren<DashboardSettingsListRow*>();
    // Guards the checks below: with only a few rows everything would fit, and no row could be
    // offscreen.
    ASSERT_GT(rows.size(), 8);
    const auto offscreen = [](QWidget* widget) {
        return static_cast<bool>(QAccessible::queryAccessibleInterface(widget)->state().offscreen);
    };
    // The last row holding a key pill and a title.
    QWidget* first = rows.front();
    QWidget* last = nullptr;
    QPushButton* lastPill = nullptr;
    QLabel* lastTitle = nullptr;
    // Later matches overwrite earlier ones, so the loop ends with the last fitting row. Pills
    // without text are passed over, because the check needs a key that is really displayed.
    for (DashboardSettingsListRow* row : rows) {
        auto* pill = row->findChild<QPushButton*>();
        auto* title = row->findChild<QLabel*>();
        if (pill != nullptr && title != nullptr && !pill->text().isEmpty()) {
            last = row;
            lastPill = pill;
            lastTitle = title;
        }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(offscreen(first));
    // The row, its pill and its title are asked separately: a reader can land on each of them, and
    // a child does not automatically repeat its parent's state.
    EXPECT_TRUE(offscreen(last));
    EXPECT_TRUE(offscreen(lastPill));
    EXPECT_TRUE(offscreen(lastTitle));
    // No event loop runs between the scroll and the checks, so the state has to be worked out from
    // the current geometry when asked for, not stored earlier.
    scroll->ensureWidgetVisible(last);
    EXPECT_FALSE(offscreen(last));
    EXPECT_FALSE(offscreen(lastPill));
    EXPECT_FALSE(offscreen(lastTitle));
    EXPECT_TRUE(offscreen(first));
}

TEST(ShortcutsPage, FixedCommandsCarryTheirNoteUnderTheTitle) {
    testing::ensureApplication();
    SettingsModelFixture settings(std::nullopt);
    DashboardSettingsModel& model = settings.model;
    DashboardKeyboardShortcutsPage page(model);
    // An empty optional means no row has this title, while an empty string means the row exists
    // without a note. The last check needs that difference: a missing "Open Project…" row fails
    // instead of passing as one without a note.
    const auto noteOf = [&](const QString& title) -> std::optional<QString> {
        for (auto* row : page.findChildren<DashboardSettingsListRow*>()) {
            for (auto* label : row->findChildren<QLabel*>()) {
                if (label->text() == title) {
                    return row->note();
                }
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(noteOf(QStringLiteral("Undo")), QStringLiteral("Fixed shortcut"));
    EXPECT_EQ(noteOf(QStringLiteral("New Project…")), QStringLiteral("No shortcut"));
    EXPECT_EQ(noteOf(QStringLiteral("Open Project…")), QString());
}

// While a shortcut is saved a spinner stands in its row; while all defaults are restored it
// stands for the restore-all button's label; neither shows once the save is done.
TEST(ShortcutsPage, ASpinnerShowsWhereAShortcutChangeIsSaved) {
    testing::ensureApplication();
    SettingsModelFixture settings(std::nullopt);
    dashboard::DashboardPreferencesModel& preferences = *settings.preferences;
    bool loaded = false;
    preferences.loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && preferences.canEdit(); }));
    // Built after the preferences have loaded, so the load itself cannot be taken for a save when
    // the spinners are counted.
    DashboardKeyboardShortcutsPage page(settings.model);
    page.show();
    const auto spinners = [&] {
        std::vector<QWidget*> shown;
        // Shown unless it or a container up to the page was hidden (rows built while the page
        // shows appear on the next turn of the event loop).
        const auto isShown = [&](QWidget* widget) {
            for (; widget != nullptr && widget != &page; widget = widget->parentWidget()) {
                // isHidden() is also true for a new child that has not been shown yet. The
                // attribute is set once show or hide was asked for explicitly, so the two together
                // pick out widgets that were hidden on purpose.
                if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                    return false;
                }
            }
            return true;
        };
        for (QWidget* spinner :
             page.findChildren<QWidget*>(QStringLiteral("settings.shortcuts.saving"))) {
            if (isShown(spinner)) {
                shown.push_back(spinner);
            }
        }
        return shown;
    };
    // The button is recognised by the spinner directly inside it and not by its label, because the
    // label is empty while the defaults are being restored. The lookup finds a hidden spinner too,
    // so it works when nothing is being saved.
    const auto restoreAll = [&]() -> QPushButton* {
        for (auto* button : page.findChildren<QPushButton*>()) {
            if (button->findChild<QWidget*>(QStringLiteral("settings.shortcuts.saving"),
                                            Qt::FindDirectChildrenOnly)) {
                return button;
            }
        }
        return nullptr;
    };
    ASSERT_NE(restoreAll(), nullptr);
    EXPECT_TRUE(spinners().empty());
    EXPECT_EQ(restoreAll()->text(), QStringLiteral("Restore All Default Shortcuts"));

    bool saved = false;
    preferences.setShortcut({"j", InstallationShortcutModifiers::command()},
                            dashboard::MirelCommandID::duplicateDevice,
                            [&](const dashboard::DashboardPreferencesOutcome&) { saved = true; });
    // The save has started but the event loop has not run since, so it cannot have reported back
    // yet. The spinner must therefore appear within the call itself, not on a later turn.
    ASSERT_TRUE(preferences.isReplacingKeyboardShortcuts());
    ASSERT_EQ(spinners().size(), 1u);
    // A single changed shortcut shows its spinner in the row; the restore-all button keeps its
    // label and must not look busy.
    EXPECT_NE(spinners().front()->parentWidget(), restoreAll());
    EXPECT_FALSE(restoreAll()->text().isEmpty());
    ASSERT_TRUE(testing::waitUntil([&] { return saved && preferences.canEdit(); }));
    EXPECT_TRUE(spinners().empty());

    // Still true from the first save. Without the reset, the wait below would no longer prove that
    // the second save's callback ran.
    saved = false;
    // Replacing the overrides with an empty set is what restoring all defaults comes down to, so
    // the restore-all button is the place that shows the work.
    preferences.replaceShortcutOverrides(
        {}, std::nullopt, [&](const dashboard::DashboardPreferencesOutcome&) { saved = true; });
    ASSERT_TRUE(preferences.isReplacingKeyboardShortcuts());
    ASSERT_EQ(spinners().size(), 1u);
    EXPECT_EQ(spinners().front()->parentWidget(), restoreAll());
    EXPECT_TRUE(restoreAll()->text().isEmpty());
    ASSERT_TRUE(testing::waitUntil([&] { return saved && preferences.canEdit(); }));
    EXPECT_TRUE(spinners().empty());
    EXPECT_EQ(restoreAll()->text(), QStringLiteral("Restore All Default Shortcuts"));
}

// A shortcut on the "&" key shows that key on its pill, and a reader reads it in the pill's
// value and text: the key is no mnemonic marker to drop.
TEST(ShortcutsPage, APillShowsAndReadsTheAmpersandKey) {
    testing::ensureApplication();
    SettingsModelFixture settings(std::nullopt);
    dashboard::DashboardPreferencesModel& preferences = *settings.preferences;
    bool loaded = false;
    preferences.loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && preferences.canEdit(); }));
    DashboardKeyboardShortcutsPage page(settings.model);
    page.show();
    bool saved = false;
    // Qt reads "&" in a button's label as the mark for a mnemonic, so this key is the one that
    // would vanish if it were put into the label as it is.
    preferences.setShortcut(
        {"&", {InstallationShortcutModifiers::kShift | InstallationShortcutModifiers::kCommand}},
        dashboard::MirelCommandID::duplicateDevice,
        [&](const dashboard::DashboardPreferencesOutcome&) { saved = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return saved && preferences.canEdit(); }));
    const QString keys = QStringLiteral("Ctrl+Shift+&");
    const auto pill = [&]() -> QPushButton* {
        for (auto* button : page.findChildren<QPushButton*>())
            if (button->accessibleName() ==
                QStringLiteral("Shortcut for Duplicate Selected Device"))
                return button;
        return nullptr;
    };
    // The pill is looked up again on each turn, because the row can be rebuilt after the save. It
    // is kept in a variable only once it is visible.
    ASSERT_TRUE(testing::waitUntil([&] { return pill() != nullptr && pill()->isVisible(); }));
    QPushButton* shown = pill();
    // The label as drawn: a doubled "&" draws one, a single one marks the next letter.
    QString drawn;
    const QString label = shown->text();
    // Replays Qt's rule for labels. "Ctrl+Shift+&&" gives "Ctrl+Shift+&": at the first "&" the
    // index moves to the second, which is copied. A lone "&" at the end gives nothing, and the
    // loop stops there before reading past the label.
    for (qsizetype at = 0; at < label.size(); ++at) {
        if (label[at] == u'&' && ++at == label.size())
            break;
        drawn.append(label[at]);
    }
    EXPECT_EQ(drawn, keys);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
    ASSERT_NE(element, nullptr);
    // What a reader gets must hold the plain key once, not the doubled form needed for drawing.
    // Value, description and text are checked one by one, since each is a separate answer of the
    // interface.
    EXPECT_EQ(element->text(QAccessible::Value), keys);
    EXPECT_EQ(element->text(QAccessible::Description), keys);
    QAccessibleTextInterface* text = element->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), keys);
}

// Clicks `opener`, then answers the confirmation it shows with the button named `answer`, from a
// timer (so also from inside a loop the click might run); first deletes `owner` when
// `ownerGoes`, as a page closed or built again while the confirmation shows. Returns once no
// confirmation shows.
void answerConfirmation(QPushButton& opener, QPointer<QWidget> owner, bool ownerGoes,
                        const QString& answer) {
    // Searches the top-level widgets, so the box is found whichever page opened it, and an
    // existing box that is not visible does not count.
    const auto shownBox = []() -> QMessageBox* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    };
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, &answering, [&] {
        // Until the box appears, each tick does nothing and the timer tries again 10 ms later.
        if (shownBox() == nullptr)
            return;
        if (ownerGoes && owner)
            delete owner.data();
        // Looked up again, because deleting the owner may have taken the box with it. If it has,
        // there is nothing left to answer, which is the outcome expected of a page that goes.
        if (QMessageBox* still = shownBox())
            for (QAbstractButton* button : still->buttons())
                if (button->text() == answer)
                    button->click();
        // Stopping the timer is also the signal to the wait below that the answer was given.
        // Otherwise the wait could end before the box had ever appeared.
        answering.stop();
    });
    // Started before the click: if the click ran a loop of its own until the box closed, code
    // after it would be too late to answer.
    answering.start(10);
    opener.click();
    ASSERT_TRUE(testing::waitUntil([&] { return !answering.isActive() && shownBox() == nullptr; }));
    // The pointer clears itself when its widget is deleted. This checks both ways: the owner went
    // when asked to, and survived an ordinary answer. A failed ASSERT above leaves only this
    // helper, and the calling test continues.
    EXPECT_EQ(owner.isNull(), ownerGoes);
}

// The restore-all confirmation answered Restore restores the defaults; the page closed (or built
// again) while it shows closes it, and a Restore clicked then restores nothing and reaches no
// page that went.
TEST(ShortcutsPage, TheRestoreAllConfirmationGoesWithThePage) {
    testing::ensureApplication();
    // Each pass builds its own models and home, so the restored defaults of the first pass cannot
    // help the second.
    for (const bool pageGoes : {false, true}) {
        SCOPED_TRACE(pageGoes ? "page gone" : "confirmed");
        SettingsModelFixture settings(std::nullopt);
        dashboard::DashboardPreferencesModel& preferences = *settings.preferences;
        bool loaded = false;
        preferences.loadIfNeeded([&] { loaded = true; });
        ASSERT_TRUE(testing::waitUntil([&] { return loaded && preferences.canEdit(); }));
        bool saved = false;
        preferences.setShortcut(
            {"j", InstallationShortcutModifiers::command()},
            dashboard::MirelCommandID::duplicateDevice,
            [&](const dashboard::DashboardPreferencesOutcome&) { saved = true; });
        ASSERT_TRUE(testing::waitUntil([&] { return saved && preferences.canEdit(); }));
        // The starting point has to differ from the default. If it did not, the final check would
        // find a default shortcut even when nothing was restored.
        ASSERT_FALSE(preferences.shortcutIsDefault(dashboard::MirelCommandID::duplicateDevice));

        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // Created with new, because the helper deletes it in one of the passes. In the other pass
        // the host, its parent, deletes it.
        auto* page = new DashboardKeyboardShortcutsPage(settings.model, &host);
        layout->addWidget(page);
        host.show();
        QPushButton* restoreAll = nullptr;
        for (auto* button : page->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Restore All Default Shortcuts"))
                restoreAll = button;
        ASSERT_NE(restoreAll, nullptr);
        // The page is passed as a guarded pointer, so the helper can delete it and then see that
        // it went. In that pass the button reference dies with the page and must not be used after
        // this line.
        answerConfirmation(*restoreAll, page, pageGoes, QStringLiteral("Restore Defaults"));
        // Confirming starts a save, so the result is read only when the preferences can be edited
        // again. Without a confirmation this holds at once.
        ASSERT_TRUE(testing::waitUntil([&] { return preferences.canEdit(); }));
        EXPECT_EQ(preferences.shortcutIsDefault(dashboard::MirelCommandID::duplicateDevice),
                  !pageGoes);
    }
}

// The same for the confirmation before another library folder is chosen: Continue shows the
// folder picker; with the section gone first, nothing is shown and nothing reaches it.
TEST(LocalFilesSection, TheChangeFolderConfirmationGoesWithTheSection) {
    testing::ensureApplication();
    for (const bool sectionGoes : {false, true}) {
        SCOPED_TRACE(sectionGoes ? "section gone" : "confirmed");
        SettingsModelFixture settings(ProjectLibraryAccessState::accessible);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* section = new DashboardSettingsLocalFilesSection(settings.model, &host);
        layout->addWidget(section);
        host.show();
        auto* folder =
            section->findChild<QPushButton*>(QStringLiteral("settings.projectLibrary.location"));
        ASSERT_NE(folder, nullptr);
        // The button opens its confirmation only when it is enabled, and the location is checked
        // in the background first. Clicking earlier would leave the helper waiting for a box that
        // does not come.
        ASSERT_TRUE(testing::waitUntil([&] {
            return folder->isEnabled() &&
                   settings.model.projectLibraryLocation().snapshot().accessState ==
                       ProjectLibraryAccessState::accessible;
        }));
        // The importer must be closed beforehand, or the check after the confirmation would prove
        // nothing about Continue.
        ASSERT_FALSE(settings.model.showsFolderImporter());
        answerConfirmation(*folder, section, sectionGoes, QStringLiteral("Continue"));
        EXPECT_EQ(settings.model.showsFolderImporter(), !sectionGoes);
    }
}

TEST(LocalFilesSection, RowsShowABusyIndicatorInPlaceOfTheirValueWhileWorkRuns) {
    testing::ensureApplication();
    SettingsModelFixture settings(std::nullopt);
    DashboardSettingsModel& model = settings.model;
    DashboardSettingsLocalFilesSection section(model);
    // Uses isHidden() and not isVisible(), because before the section is shown no child is
    // visible, whatever its own state. An indicator that does not exist counts as not shown.
    const auto shown = [&](const char* name) {
        const auto* busy = section.findChild<QWidget*>(QString::fromLatin1(name));
        return busy && !busy->isHidden();
    };
    EXPECT_FALSE(shown("settings.localFiles.storage.busy"));
    section.show();
    // Reads as "if the model is loading, the indicator shows". The work may already be over when
    // the check runs, and then nothing is asked of the indicator. The location is tested the same
    // way below.
    EXPECT_TRUE(settings.storage->loadPhase().kind !=
                    DashboardLocalStorageModel::LoadPhase::Kind::loading ||
                shown("settings.localFiles.storage.busy"));
    EXPECT_TRUE(!settings.location->isBusy() || shown("settings.projectLibrary.busy"));
    ASSERT_TRUE(testing::waitUntil([&] {
        return !settings.location->isBusy() &&
               settings.storage->loadPhase().kind ==
                   DashboardLocalStorageModel::LoadPhase::Kind::loaded;
    }));
    EXPECT_FALSE(shown("settings.localFiles.storage.busy"));
    EXPECT_FALSE(shown("settings.projectLibrary.busy"));
    // Unlike the first load, this one is asserted to be under way as soon as refresh() returns, so
    // here the indicator is required without a condition.
    settings.storage->refresh();
    ASSERT_EQ(settings.storage->loadPhase().kind,
              DashboardLocalStorageModel::LoadPhase::Kind::loading);
    EXPECT_TRUE(shown("settings.localFiles.storage.busy"));
    ASSERT_TRUE(testing::waitUntil([&] {
        return settings.storage->loadPhase().kind ==
               DashboardLocalStorageModel::LoadPhase::Kind::loaded;
    }));
    EXPECT_FALSE(shown("settings.localFiles.storage.busy"));
}

// The projects' figure counts what the library holds when the section shows: a project filled
// with a video since the last showing is counted, media and all.
TEST(LocalFilesSection, TheProjectsFigureCountsWhatTheLibraryHoldsWhenShown) {
    testing::ensureApplication();
    SettingsModelFixture settings(std::nullopt);
    DashboardSettingsLocalFilesSection section(settings.model);
    const auto loaded = [&] {
        return settings.storage->loadPhase().kind ==
               DashboardLocalStorageModel::LoadPhase::Kind::loaded;
    };
    section.show();
    ASSERT_TRUE(testing::waitUntil(loaded));
    // The summary is optional, and its figures are read on the next line, so it must be there
    // first.
    ASSERT_TRUE(settings.storage->summary());
    const std::int64_t before = settings.storage->summary()->projectsBytes;
    // Hidden first, so that the show() below is a new showing and not a call on a section already
    // visible, which would do nothing.
    section.hide();
    const auto package = settings.home.projects() / "project_video.mirel";
    std::filesystem::create_directories(package / "Assets");
    // Both streams are temporaries that close at the end of their statement, so the bytes are in
    // the files before the section counts them.
    std::ofstream(package / "project.json") << "{}";
    std::ofstream(package / "Assets" / "screen.mp4") << std::string(256 * 1024, 'v');
    section.show();
    // The phase was already loaded before the section was hidden. The wait is meaningful only
    // because show() has to leave that phase at once; otherwise it would end on the old summary.
    ASSERT_TRUE(testing::waitUntil(loaded));
    // The video alone adds 256 * 1024 = 262144 bytes. The comparison is "at least", since
    // project.json adds its 2 bytes as well.
    EXPECT_GE(settings.storage->summary()->projectsBytes, before + 256 * 1024);
    EXPECT_EQ(settings.storage->summary()->projectCount, 1);
    const auto* value =
        section.findChild<QLabel*>(QStringLiteral("settings.localFiles.storage.value"));
    ASSERT_NE(value, nullptr);
    // The label has to use the same form: one decimal, in SI units of 1000. With 262146 bytes an
    // English locale gives 262.1 kB.
    EXPECT_EQ(value->text(), QLocale().formattedDataSize(settings.storage->summary()->projectsBytes,
                                                         1, QLocale::DataSizeSIFormat));
}

// The language menu opens as a popup and switches the interface both ways. The page is rebuilt
// in the new language after the choice: the button that opened the menu lives on through the
// choice, and the page it belonged to goes afterwards.
TEST(SettingsWindow, TheLanguageMenuSwitchesBothWaysWithoutFreeingTheClickedButton) {
    testing::ensureApplication();
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    // The interface switches as the application's does.
    dashboard::MirelInterfaceLocalization::setSwitch([](dashboard::InstallationLanguage language) {
        // Only Simplified Chinese maps to Chinese; whatever else is chosen falls back to English.
        widgets::Localization::shared().setLanguage(
            language == dashboard::InstallationLanguage::simplifiedChinese
                ? widgets::InterfaceLanguage::simplifiedChinese
                : widgets::InterfaceLanguage::english);
    });
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    bool loaded = false;
    settings.preferences->loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && settings.preferences->canEdit(); }));
    SettingsWindowPresenter presenter(settings.model, {});
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);

    const auto choose = [&](int index, const QString& shownName) {
        ASSERT_TRUE(testing::waitUntil([&] { return settings.preferences->canEdit(); }));
        // Guarded pointers turn null when their widget is deleted. They let the test see the page
        // go without touching freed memory.
        QPointer<QWidget> page = window->currentPage();
        QPointer<QToolButton> button =
            page->findChild<QToolButton*>(QStringLiteral("settings.language"));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        // The click returns with the menu showing: no event loop runs inside it.
        QTest::mouseClick(button, Qt::LeftButton);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Opened with the mouse, the menu has no item marked. Opened from the keyboard it marks
        // the first one, as the focus test further down checks.
        EXPECT_EQ(menu->activeAction(), nullptr);
        menu->actions().at(index)->trigger();
        // Checked right after the choice and before the event loop runs again: the button must
        // still exist, because code called from its own click may still be using it.
        EXPECT_FALSE(button.isNull());
        // Triggering an action directly does not close the popup as a click on the item would, so
        // the test closes it.
        menu->close();
        // The old page is deleted later, from the event loop. Its pointer turning null shows that
        // the rebuild is over and the new page can be examined.
        ASSERT_TRUE(testing::waitUntil([&] { return page.isNull(); }));
        ASSERT_NE(window->currentPage(), nullptr);
        auto* shown =
            window->currentPage()->findChild<QToolButton*>(QStringLiteral("settings.language"));
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(testing::waitUntil([&] { return shown->text() == shownName; }));
        // A reader hears the button named in the interface language, with the chosen language
        // as its value and, where no text value is carried (AT-SPI), as its read-only text.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), widgets::localized("settings.language"));
        EXPECT_EQ(element->text(QAccessible::Value), shownName);
        QAccessibleTextInterface* text = element->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()), shownName);
        // The end of the range lies past the text and must be cut to its length: from position 2,
        // "English" gives "glish" and "简体中文" gives "中文".
        EXPECT_EQ(text->text(2, 100), shownName.mid(2));
    };
    choose(1, QStringLiteral("简体中文"));
    EXPECT_EQ(widgets::Localization::shared().language(),
              widgets::InterfaceLanguage::simplifiedChinese);
    choose(0, QStringLiteral("English"));
    EXPECT_EQ(widgets::Localization::shared().language(), widgets::InterfaceLanguage::english);
    // The switch is shared by the process, so it is removed before other tests change the
    // preferences.
    dashboard::MirelInterfaceLocalization::setSwitch({});
    window->requestClose();
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
}

// A reader's show-menu action on the language button returns at once with the menu open, the
// open menu is in the reader's tree with its two languages (a closed one is not), and Escape
// closes it with the focus back on the button.
TEST(SettingsWindow, AReaderOpensTheLanguageMenuWithoutWaitingForItToClose) {
    testing::ensureApplication();
    widgets::installWidgetsAccessibility();
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    bool loaded = false;
    settings.preferences->loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && settings.preferences->canEdit(); }));
    SettingsWindowPresenter presenter(settings.model, {});
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* button =
        window->currentPage()->findChild<QToolButton*>(QStringLiteral("settings.language"));
    ASSERT_NE(button, nullptr);
    // The focus is put on the button first, so that there is a definite place for it to return to
    // when Escape closes the menu.
    button->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* application =
        QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    // Reads the children of the application's own interface, where its top-level windows are
    // listed, and keeps the popup menus. It is called before opening, while open and after
    // closing, to see the menu come and go.
    const auto menusInTree = [&] {
        std::vector<QAccessibleInterface*> menus;
        for (int index = 0; index < application->childCount(); ++index) {
            QAccessibleInterface* child = application->child(index);
            if (child != nullptr && child->role() == QAccessible::PopupMenu)
                menus.push_back(child);
        }
        return menus;
    };
    EXPECT_TRUE(menusInTree().empty());

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Language"));
    ASSERT_NE(element->actionInterface(), nullptr);
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    // The next line already needs the popup. If the action ran the menu in a loop of its own, this
    // call would not return until the menu had closed.
    element->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());

    const std::vector<QAccessibleInterface*> menus = menusInTree();
    ASSERT_EQ(menus.size(), 1U);
    // Makes sure that the menu listed in the tree is the one on screen, not another left in the
    // list.
    EXPECT_EQ(menus.front()->object(), menu);
    QStringList items;
    for (int index = 0; index < menus.front()->childCount(); ++index)
        items << menus.front()->child(index)->text(QAccessible::Name);
    EXPECT_EQ(items, (QStringList{QStringLiteral("English"), QStringLiteral("简体中文")}));

    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    // Asks the window for its focus widget rather than the application, so the answer does not
    // depend on the window being active again after the popup closed.
    EXPECT_EQ(window->focusWidget(), button);
    EXPECT_TRUE(menusInTree().empty());
    window->requestClose();
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
}

// Chosen by the keyboard, a language leaves the focus on the language menu of the page rebuilt in
// it, though the menu gives way to a spinner while the choice saves; chosen by a pointer, the
// focus stays where it was.
TEST(SettingsWindow, AKeyboardLanguageChoiceKeepsTheFocusOnTheLanguageMenu) {
    testing::ensureApplication();
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    dashboard::MirelInterfaceLocalization::setSwitch([](dashboard::InstallationLanguage language) {
        widgets::Localization::shared().setLanguage(
            language == dashboard::InstallationLanguage::simplifiedChinese
                ? widgets::InterfaceLanguage::simplifiedChinese
                : widgets::InterfaceLanguage::english);
    });
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    bool loaded = false;
    settings.preferences->loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return loaded && settings.preferences->canEdit(); }));
    SettingsWindowPresenter presenter(settings.model, {});
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A function and not a stored pointer, since the button is replaced each time the page is
    // rebuilt in another language.
    const auto languageMenu = [&] {
        return window->currentPage()->findChild<QToolButton*>(QStringLiteral("settings.language"));
    };
    const auto choose = [&](int index, const QString& shownName) {
        ASSERT_TRUE(testing::waitUntil([&] { return settings.preferences->canEdit(); }));
        QPointer<QWidget> page = window->currentPage();
        QToolButton* button = languageMenu();
        ASSERT_NE(button, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The focus arrives as if by Tab, and Space opens the menu, so the choice counts as made
        // by keyboard.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        // Space opens the menu and returns, the first item under the keyboard.
        QTest::keyClick(button, Qt::Key_Space);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->activeAction(), menu->actions().at(0));
        menu->actions().at(index)->trigger();
        menu->close();
        // Waits for the whole change: old page deleted, new button there with the new name, and
        // the save finished. Checking the focus earlier could catch the moment when the spinner
        // stands in the menu's place.
        ASSERT_TRUE(testing::waitUntil([&] {
            return page.isNull() && languageMenu() != nullptr &&
                   languageMenu()->text() == shownName && settings.preferences->canEdit();
        }));
        // Waited for separately, as the focus may return a turn later than the rest. The chosen
        // name in the message tells which of the two switches failed.
        EXPECT_TRUE(testing::waitUntil([&] { return window->focusWidget() == languageMenu(); }))
            << shownName.toStdString();
    };
    choose(1, QStringLiteral("简体中文"));
    choose(0, QStringLiteral("English"));
    // The person moved on while nothing was saving: the focus stays where they put it.
    auto* close = window->findChild<QPushButton*>(QStringLiteral("settings.close"));
    ASSERT_NE(close, nullptr);
    close->setFocus(Qt::TabFocusReason);
    // Hiding and showing the menu repeats what a save does to it, but without a choice having been
    // made. The button must not pull the focus back merely because it reappears.
    languageMenu()->hide();
    languageMenu()->show();
    QApplication::processEvents();
    EXPECT_EQ(window->focusWidget(), close);
    dashboard::MirelInterfaceLocalization::setSwitch({});
    window->requestClose();
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
}

// Over its owner the window is a dialog transient for it, so the window system keeps it above
// the window it blocks; Escape closes it as the close button does.
TEST(SettingsWindow, IsTransientForItsOwnerAndClosesOnEscape) {
    testing::ensureApplication();
    SettingsModelFixture settings(ProjectLibraryAccessState::missing);
    QWidget owner;
    owner.setGeometry(200, 100, 1200, 900);
    owner.show();
    // Declared after the owner, so it is destroyed before it and the window's parent is still
    // there at that moment.
    SettingsWindowPresenter presenter(settings.model, {});
    presenter.setOwner([&owner] { return &owner; });
    presenter.present(DashboardSettingsTab::overview);
    SettingsWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    // The window system's handle exists only after the native window was created, so this must be
    // checked before its transient parent is read.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle());
    QTest::keyClick(window, Qt::Key_Escape);
    // Escape starts the same fade as an accepted close request: the window reports that it is
    // closing at once and is hidden later.
    EXPECT_TRUE(window->isClosing());
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(settings.model.selectedTab(), DashboardSettingsTab::overview);

    // Text typed in the shortcut search is no draft: Escape in the search closes settings too,
    // typed in and emptied or still holding text.
    widgets::installKeyboardActivation(*qApp);
    // The first pass leaves the field empty after typing, the second leaves "zo" in it. Typing an
    // empty string sends no keys, so both passes share the same steps.
    for (const QString& left : {QString(), QStringLiteral("zo")}) {
        presenter.present(DashboardSettingsTab::shortcuts);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Looked up in each pass on the page then showing, because the window came back on the
        // overview and was switched to the shortcuts again.
        auto* search = window->currentPage()->findChild<QLineEdit*>();
        ASSERT_NE(search, nullptr);
        search->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(search, QStringLiteral("zoom"));
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, left);
        // The key goes to the search field and not to the window, so the field must let it through
        // to the window in both states.
        QTest::keyClick(search, Qt::Key_Escape);
        EXPECT_TRUE(window->isClosing()) << left.toStdString();
        // The fade has to finish before the next pass presents the window again, or that pass
        // would start on a window still closing.
        ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
    }
}

}  // namespace
}  // namespace mirel::settings
