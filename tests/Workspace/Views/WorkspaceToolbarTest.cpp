/*
 * Checks the workspace toolbar from its parts up to the whole widget. The label and surface tests
 * work on plain values, and the settings test on a temporary file. The fixture tests drive a shown
 * toolbar through its setters, actions and key presses, then read the result from the controls or
 * from the presentation model they share. That model must outlive the toolbar, because the actions
 * of the presentation control change it. The two menu tests also depend on the menus returning to
 * the caller while still open.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControlLabel.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControls.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using widgets::Palette;
using widgets::withOpacity;
using LabelStyle = WorkspaceToolbarLabelStyle;

TEST(WorkspaceToolbarControlLabel, GeometryFollowsTheLabelStyle) {
    struct Case {
        std::optional<LabelStyle> style;
        bool icon;
        bool title;
        QSizeF size;
    };
    // No style at all behaves like iconOnly. For the title width of 50 passed to size() below,
    // titleAndIcon comes to 101 by 38 and titleOnly to 74 by 38, while an icon alone stays 46 wide
    // whatever the title.
    const Case cases[] = {
        {std::nullopt, true, false, {46, 38}},
        {LabelStyle::iconOnly, true, false, {46, 38}},
        {LabelStyle::titleAndIcon, true, true, {12 + 19 + 8 + 50 + 12, 38}},
        {LabelStyle::titleOnly, false, true, {12 + 50 + 12, 38}},
    };
    for (const auto& testCase : cases) {
        WorkspaceToolbarControlLabel label;
        label.labelStyle = testCase.style;
        EXPECT_EQ(label.showsIcon(), testCase.icon);
        EXPECT_EQ(label.showsTitle(), testCase.title);
        EXPECT_EQ(label.size(50), testCase.size);
    }
}

TEST(WorkspaceToolbarControlSurface, ColoursByState) {
    using Surface = WorkspaceToolbarControlSurface;
    const QColor clear(Qt::transparent);
    struct Case {
        Surface surface;
        Surface::Colours expected;
    };
    // Leaving out idle keeps idleForegroundColor empty. The last case is the one that sets it, and
    // there it becomes the foreground because the surface is neither prominent, selected nor
    // hovered.
    const auto surface = [](bool prominent, bool selected, bool hovered,
                            std::optional<QColor> idle = std::nullopt) {
        Surface result;
        result.isProminent = prominent;
        result.isSelected = selected;
        result.isHovered = hovered;
        result.idleForegroundColor = idle;
        return result;
    };
    // Prominent takes precedence: its foreground and border are the same whether or not the
    // surface is also selected and hovered. Among the others selected comes before hovered, and
    // hovering a selected surface only raises the background opacity from 0.16 to 0.24.
    const Case cases[] = {
        {surface(true, true, true),
         {Palette::onWorkspaceAccent(), Palette::workspaceAccentEmphasis(),
          withOpacity(Palette::workspaceSelectionBorder(), 0.52)}},
        {surface(true, false, false),
         {Palette::onWorkspaceAccent(), Palette::workspaceAccent(),
          withOpacity(Palette::workspaceSelectionBorder(), 0.52)}},
        {surface(false, true, true),
         {Palette::workspaceAccentEmphasis(), withOpacity(Palette::workspaceAccent(), 0.24),
          withOpacity(Palette::workspaceSelectionBorder(), 0.42)}},
        {surface(false, true, false),
         {Palette::workspaceAccentEmphasis(), withOpacity(Palette::workspaceAccent(), 0.16),
          withOpacity(Palette::workspaceSelectionBorder(), 0.42)}},
        {surface(false, false, true), {Palette::textPrimary(), Palette::elevatedPanel(), clear}},
        {surface(false, false, false, QColor(Qt::white)), {QColor(Qt::white), clear, clear}},
    };
    for (const auto& testCase : cases) {
        const auto colours = testCase.surface.colours();
        EXPECT_EQ(colours.foreground, testCase.expected.foreground);
        EXPECT_EQ(colours.background, testCase.expected.background);
        EXPECT_EQ(colours.border, testCase.expected.border);
    }
}

TEST(WorkspaceToolbarLabelStyle, IsKeptInTheSettings) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An INI file in a temporary folder keeps the test away from the settings of the person
    // running it.
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Nothing is stored yet, so this is the default for a missing key.
    EXPECT_EQ(loadWorkspaceToolbarLabelStyle(settings), LabelStyle::iconOnly);
    saveWorkspaceToolbarLabelStyle(settings, LabelStyle::titleOnly);
    // The key and the text are what is kept on disk. Renaming either would make an already saved
    // choice read back as iconOnly.
    EXPECT_EQ(settings.value(QStringLiteral("workspaceToolbarLabelStyle")).toString(),
              QStringLiteral("titleOnly"));
    EXPECT_EQ(loadWorkspaceToolbarLabelStyle(settings), LabelStyle::titleOnly);
    // "large" names no style, so loading falls back to the default instead of keeping the
    // titleOnly saved before.
    settings.setValue(QStringLiteral("workspaceToolbarLabelStyle"), QStringLiteral("large"));
    EXPECT_EQ(loadWorkspaceToolbarLabelStyle(settings), LabelStyle::iconOnly);
}

class WorkspaceToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureViewsTestApplication();
        // Built here and not as a plain member, because a QWidget needs the application object to
        // exist first.
        toolbar = std::make_unique<WorkspaceToolbar>(presentation);
        toolbar->resize(1200, WorkspaceToolbar::kHeight);
        toolbar->show();
    }

    // Declared before the toolbar, so it is destroyed after the toolbar that refers to it.
    WorkspaceEditorPresentationModel presentation;
    std::unique_ptr<WorkspaceToolbar> toolbar;
};

// The layout menu opens from the keyboard as a popup that returns at once (Down and Space, the
// first item under the keyboard), is in the reader's tree with its items while it shows, and
// Escape closes it with the focus back on its button.
TEST_F(WorkspaceToolbarTest, TheLayoutMenuOpensWithoutBlockingAndIsInTheReadersTree) {
    widgets::installWidgetsAccessibility();
    auto& control = toolbar->presentationControl();
    toolbar->activateWindow();
    // QApplication::focusWidget(), checked after Escape, reports a widget of the active window
    // only.
    ASSERT_TRUE(QTest::qWaitForWindowActive(toolbar.get()));
    QAccessibleInterface* application =
        QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Compares the object behind each direct child of the application, so the menu counts as
    // listed only when it is a top-level child there.
    const auto listedMenu = [&]() -> QAccessibleInterface* {
        for (int index = 0; index < application->childCount(); ++index)
            if (QAccessibleInterface* child = application->child(index);
                child != nullptr && child->object() == control.menu())
                return child;
        return nullptr;
    };
    EXPECT_EQ(listedMenu(), nullptr);
    // The second pass also shows that the menu opens again after Escape has closed it.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Space}) {
        control.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&control, key);
        QMenu* menu = control.menu();
        // Reached while the menu is still open. A menu run with exec() would hold the key click
        // above until it was closed.
        ASSERT_EQ(QApplication::activePopupWidget(), menu);
        EXPECT_EQ(menu->activeAction(), control.sidebarAction());
        QAccessibleInterface* listed = listedMenu();
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->role(), QAccessible::PopupMenu);
        EXPECT_EQ(listed->childCount(), 4);  // two choices, a separator and preview
        EXPECT_EQ(listed->child(0)->text(QAccessible::Name), control.sidebarAction()->text());
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &control);
        EXPECT_EQ(listedMenu(), nullptr);
    }
}

TEST_F(WorkspaceToolbarTest, PresentationControlNamesWhatIsHidden) {
    auto& control = toolbar->presentationControl();
    EXPECT_EQ(control.symbolName(), "eye");
    // The timeline starts out shown, so triggering its action hides it, and one hidden part is
    // enough to change the symbol.
    control.timelineAction()->trigger();
    EXPECT_FALSE(presentation.state().visibility.showsTimeline);
    EXPECT_EQ(control.symbolName(), "eye.trianglebadge.exclamationmark");

    const QString enterText = control.previewAction()->text();
    control.previewAction()->trigger();
    EXPECT_TRUE(presentation.state().isPreviewMode());
    // The timeline is still hidden here, so preview mode takes precedence over the warning symbol.
    EXPECT_EQ(control.symbolName(), "eye.slash");
    EXPECT_NE(control.previewAction()->text(), enterText);
    // In preview mode the action is unchecked although the sidebar was never switched off by
    // itself.
    EXPECT_FALSE(control.sidebarAction()->isChecked());

    // Showing the sidebar from the menu ends preview mode.
    control.sidebarAction()->trigger();
    EXPECT_FALSE(presentation.state().isPreviewMode());
    EXPECT_TRUE(presentation.state().visibility.showsSidebar);
    // Leaving preview brings back what was chosen before it, so the timeline hidden in the first
    // step stays hidden.
    EXPECT_FALSE(presentation.state().visibility.showsTimeline);
}

TEST_F(WorkspaceToolbarTest, ExportPanelDimsAndRenderingEmptiesTheToolbar) {
    toolbar->setExportPresented(true);
    EXPECT_TRUE(toolbar->itemsShown());
    EXPECT_FALSE(toolbar->itemsEnabled());
    EXPECT_FALSE(toolbar->dashboardControl().isEnabled());
    // Set while the export panel is still presented: rendering hides the items that the panel had
    // merely disabled.
    toolbar->setRendering(true);
    EXPECT_FALSE(toolbar->itemsShown());
    EXPECT_FALSE(toolbar->dashboardControl().isVisible());
    toolbar->setRendering(false);
    toolbar->setExportPresented(false);
    // Both flags are cleared by now. They are set independently, so clearing one must not be taken
    // as clearing the other.
    EXPECT_TRUE(toolbar->itemsEnabled());
    EXPECT_TRUE(toolbar->presentationControl().isVisible());
}

TEST_F(WorkspaceToolbarTest, LongProjectNamesAreShortenedInTheMiddle) {
    // 14 characters repeated ten times plus "Final" make 145, too many for the 360 pixels allowed.
    // Cutting in the middle keeps both "Spring" and "Final" readable.
    const QString name = QStringLiteral("Spring Launch ").repeated(10) + QStringLiteral("Final");
    toolbar->setProjectName(name);
    auto* title = toolbar->findChild<QLabel*>(QStringLiteral("workspace.toolbar.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->width(), 360);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("Spring")));
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("Final")));
    EXPECT_TRUE(title->text().contains(QChar(0x2026)));

    toolbar->setProjectName(QStringLiteral("<b>Bold</b>"));
    // A QLabel left to guess the format would read this name as markup and show a bold word
    // without its tags.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Bold</b>"));
}

TEST_F(WorkspaceToolbarTest, LabelStyleResizesEveryControl) {
    int toggles = 0;
    toolbar->setOnToggleDashboard([&toggles] { ++toggles; });
    toolbar->dashboardControl().click();
    EXPECT_EQ(toggles, 1);
    // The default style is iconOnly, so the hint equals the 46 by 38 that the label gives for it.
    EXPECT_EQ(toolbar->dashboardControl().sizeHint(), QSize(46, 38));
    toolbar->setLabelStyle(LabelStyle::titleAndIcon);
    EXPECT_GT(toolbar->dashboardControl().sizeHint().width(), 46);
    EXPECT_EQ(toolbar->agentsControl().label().labelStyle, LabelStyle::titleAndIcon);
    toolbar->setAgentsPresented(true);
    EXPECT_TRUE(toolbar->agentsControl().label().isSelected);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// The toolbar's label style menu shows without a nested event loop: the toolbar going while it
// shows (its window closed for another reason) takes the menu with it, and nothing crashes.
TEST_F(WorkspaceToolbarTest, TheLabelStyleMenuGoesWithTheToolbar) {
    // A shown QMenu is a window of its own, so it is looked for among the top-level widgets and
    // not among the toolbar's children.
    const auto shownMenu = []() -> QMenu* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                return menu;
        return nullptr;
    };
    bool gone = false;
    QPointer<QMenu> menu;
    // Queued before the event is sent, so it fires at the first turn of an event loop. As the menu
    // opens without one, that is the wait below, after sendEvent() has returned. A nested loop
    // would instead destroy the toolbar in the middle of its own event handler.
    QTimer::singleShot(0, [&] {
        menu = shownMenu();
        toolbar.reset();
        gone = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10),
                            toolbar->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(toolbar.get(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone; }));
    // QPointer turns null when its object is deleted, so this tells a deleted menu from one that
    // was merely hidden.
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(shownMenu(), nullptr);
}

}  // namespace
}  // namespace mirel::workspace
