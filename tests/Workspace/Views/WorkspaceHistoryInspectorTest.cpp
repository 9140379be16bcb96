/*
 * Feeds whole configurations to the history inspector and reads back its rows, colours, enabled
 * states and callbacks. What a row shows follows from its place relative to currentEntryID: rows
 * before it can be clicked, the current one is disabled, and later ones are redoable and drawn in
 * the secondary colour. The fixture records what the callbacks report, so a test can tell a click
 * that got through from one that was ignored. The last test stands apart from the fixture, since
 * it needs the inspector inside a scroll area.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceHistoryInspector.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using Kind = WorkspaceHistoryPanelEntry::Kind;

// Stamps the entry with the current time. Leaving out detail gives std::nullopt, which is not the
// same input as the null QString that the test on long titles passes.
WorkspaceHistoryPanelEntry entry(std::string id, Kind kind, QString title,
                                 std::optional<QString> detail = std::nullopt) {
    return WorkspaceHistoryPanelEntry{std::move(id), kind, std::move(title), std::move(detail),
                                      std::chrono::system_clock::now()};
}

class WorkspaceHistoryInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureViewsTestApplication();
        inspector.resize(300, 600);
        inspector.show();
    }

    // Baseline, two changes, and the current entry after one undo.
    WorkspaceHistoryPanelConfiguration afterOneUndo() {
        WorkspaceHistoryPanelConfiguration configuration;
        configuration.entries = {entry("base", Kind::baseline, QStringLiteral("Opened Project")),
                                 entry("one", Kind::operation, QStringLiteral("Background")),
                                 entry("two", Kind::operation, QStringLiteral("Camera"))};
        // With "one" current, "base" lies before it and "two" after it, so three rows cover the
        // earlier, current and redoable cases.
        configuration.currentEntryID = "one";
        configuration.canUndo = true;
        configuration.canRedo = true;
        // The callbacks capture the fixture and write to its members, so a configuration made here
        // is usable only while the fixture lives.
        configuration.onSelectEntry = [this](const std::string& id) { selections.push_back(id); };
        configuration.onUndo = [this] { ++undos; };
        configuration.onRedo = [this] { ++redos; };
        return configuration;
    }

    WorkspaceHistoryInspector inspector{/*showsHeader=*/false};
    std::vector<std::string> selections;
    int undos = 0;
    int redos = 0;
};

TEST_F(WorkspaceHistoryInspectorTest, WithoutEntriesShowsTheEmptyState) {
    inspector.setConfiguration({});
    EXPECT_TRUE(inspector.showsEmptyState());
    EXPECT_TRUE(inspector.rows().empty());
    EXPECT_FALSE(inspector.undoButton().isEnabled());
    EXPECT_FALSE(inspector.redoButton().isEnabled());
}

TEST_F(WorkspaceHistoryInspectorTest, ABaselineAloneIsCurrentAndDisabled) {
    WorkspaceHistoryPanelConfiguration configuration;
    configuration.entries = {entry("base", Kind::baseline, QStringLiteral("Opened Project"))};
    configuration.currentEntryID = "base";
    inspector.setConfiguration(configuration);
    // An ASSERT, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(inspector.rows().size(), 1u);
    const auto* row = inspector.rows().front();
    EXPECT_TRUE(row->isCurrent());
    // Assistive technologies read a selected list item, not a check box.
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(const_cast<WorkspaceHistoryEntryRow*>(row));
    // The query can return null, so the test stops here before the pointer is used.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_TRUE(accessible->state().selected);
    EXPECT_FALSE(accessible->state().checkable);
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->iconColor(), widgets::Palette::workspaceAccent());
    EXPECT_FALSE(inspector.undoButton().isEnabled());
    EXPECT_FALSE(inspector.redoButton().isEnabled());
    EXPECT_FALSE(inspector.showsEmptyState());
}

TEST_F(WorkspaceHistoryInspectorTest, EntriesAfterTheCurrentOneAreRedoable) {
    inspector.setConfiguration(afterOneUndo());
    const auto& rows = inspector.rows();
    // Stops the test before rows[2] is read from a shorter list.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->isCurrent());
    EXPECT_FALSE(rows[0]->isRedoable());
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_TRUE(rows[1]->isCurrent());
    EXPECT_FALSE(rows[1]->isEnabled());
    EXPECT_EQ(rows[1]->titleColor(), widgets::Palette::textPrimary());
    EXPECT_TRUE(rows[2]->isRedoable());
    EXPECT_TRUE(rows[2]->isEnabled());
    EXPECT_EQ(rows[2]->titleColor(), widgets::Palette::textSecondary());
    EXPECT_EQ(rows[2]->iconColor(), widgets::Palette::textSecondary());

    // The second click lands on the current row, which is disabled and so ignores the mouse. That
    // leaves "two" as the single recorded selection.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(selections, std::vector<std::string>{"two"});
    QTest::mouseClick(&inspector.undoButton(), Qt::LeftButton);
    QTest::mouseClick(&inspector.redoButton(), Qt::LeftButton);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
}

TEST_F(WorkspaceHistoryInspectorTest, AnUnknownCurrentEntryMarksNothing) {
    auto configuration = afterOneUndo();
    // "gone" matches none of "base", "one" and "two", so no row has a place before or after the
    // current one. Row "two", redoable in the test above, is then an ordinary enabled row.
    configuration.currentEntryID = "gone";
    inspector.setConfiguration(configuration);
    for (const auto* row : inspector.rows()) {
        EXPECT_FALSE(row->isCurrent());
        EXPECT_FALSE(row->isRedoable());
        EXPECT_TRUE(row->isEnabled());
    }
}

TEST_F(WorkspaceHistoryInspectorTest, ANavigationDisablesEverything) {
    auto configuration = afterOneUndo();
    // canUndo and canRedo are still true in this copy, so it is isProcessing alone that turns the
    // buttons off.
    configuration.isProcessing = true;
    inspector.setConfiguration(configuration);
    EXPECT_FALSE(inspector.undoButton().isEnabled());
    EXPECT_FALSE(inspector.redoButton().isEnabled());
    for (const auto* row : inspector.rows()) {
        EXPECT_FALSE(row->isEnabled());
    }
}

TEST_F(WorkspaceHistoryInspectorTest, LongTitlesStopAtTwoLinesAndEmptyDetailsAddNone) {
    // 21 characters repeated 12 times make 252, far more than two lines of a row can hold.
    const QString longTitle = QStringLiteral("Remove Screen Scroll ").repeated(12);
    WorkspaceHistoryPanelConfiguration configuration;
    configuration.entries = {entry("long", Kind::operation, longTitle),
                             entry("plain", Kind::operation, QStringLiteral("Camera")),
                             entry("empty", Kind::operation, QStringLiteral("Camera"), QString())};
    inspector.setConfiguration(configuration);
    // Qt lays widgets out through posted events, so the row widths are read only after those have
    // run.
    pumpEvents();
    const auto& rows = inspector.rows();
    ASSERT_GT(rows[0]->width(), 200);
    const QStringList lines = rows[0]->titleLines();
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis that marks the cut at the end of the second line.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    // One row has no detail and the other a null one. Equal heights show that an empty detail gets
    // no line of its own.
    EXPECT_EQ(rows[1]->heightForWidth(300), rows[2]->heightForWidth(300));
    EXPECT_EQ(rows[1]->heightForWidth(300), 52);
}

// A restore hands over a processing configuration and then one with the clicked entry current:
// the list keeps its scroll position, and the row under the pointer is the same entry.
TEST(WorkspaceHistoryInspectorScrollTest, ARestoreKeepsTheListInPlace) {
    ensureViewsTestApplication();
    QScrollArea area;
    area.setWidgetResizable(true);
    // Made with new because QScrollArea::setWidget takes ownership and deletes the widget with the
    // area.
    auto* inspector = new WorkspaceHistoryInspector(/*showsHeader=*/false);
    area.setWidget(inspector);
    area.resize(320, 300);

    WorkspaceHistoryPanelConfiguration configuration;
    configuration.entries.push_back(entry("e0", Kind::baseline, QStringLiteral("Opened")));
    for (int index = 1; index < 30; ++index) {
        configuration.entries.push_back(entry("e" + std::to_string(index), Kind::operation,
                                              QStringLiteral("Change %1").arg(index)));
    }
    // The last entry is current, so the rows scrolled into view further up are enabled and accept
    // the click.
    configuration.currentEntryID = "e29";
    std::vector<std::string> selections;
    configuration.onSelectEntry = [&](const std::string& id) { selections.push_back(id); };
    inspector->setConfiguration(configuration);
    area.show();
    area.activateWindow();
    // Keyboard focus belongs to the active window, and hasFocus() is checked after the click
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

    QScrollBar* bar = area.verticalScrollBar();
    // Without a scroll range the position would be 0 before and after, and the comparison at the
    // end would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 3);
    pumpEvents();
    const int scrolled = bar->value();
    const QPoint spot(150, 150);
    // Maps a fixed point of the viewport into the inspector, so the answer changes with the scroll
    // position. The cast gives null when the deepest child at that point is not itself a row.
    const auto rowAt = [&] {
        return qobject_cast<WorkspaceHistoryEntryRow*>(
            inspector->childAt(inspector->mapFrom(area.viewport(), spot)));
    };
    WorkspaceHistoryEntryRow* clicked = rowAt();
    ASSERT_NE(clicked, nullptr);
    // Copied as a string, because the row object may not outlive the next setConfiguration(). From
    // there on the row is looked up again and compared by id.
    const std::string clickedID = clicked->entry().id;
    QTest::mouseClick(clicked, Qt::LeftButton);
    ASSERT_EQ(selections, std::vector<std::string>{clickedID});
    EXPECT_TRUE(clicked->hasFocus());

    auto processing = configuration;
    processing.isProcessing = true;
    inspector->setConfiguration(processing);
    pumpEvents();
    auto restored = configuration;
    restored.currentEntryID = clickedID;
    inspector->setConfiguration(restored);
    pumpEvents();

    EXPECT_EQ(bar->value(), scrolled);
    WorkspaceHistoryEntryRow* under = rowAt();
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->entry().id, clickedID);
    EXPECT_TRUE(under->isCurrent());
}

}  // namespace
}  // namespace mirel::workspace
