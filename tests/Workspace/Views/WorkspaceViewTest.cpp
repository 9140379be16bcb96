/*
 * Runs a WorkspaceView against fake history, export and conversation objects and checks what the
 * view shows, emits and hands back. The fixture makes a new view for each test with one history
 * entry; tests that need export or conversation plug those in before showing the view. A test then
 * acts through the presentation model, a click, a key press, or a fake whose fields it changes
 * before calling `observers.notify()`. Results are read from the view, from the fakes' counters
 * and from `consumed`. Tests that depend on window focus activate the window and wait for it
 * first.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceHistoryInspector.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControls.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "Workspace/Views/FakeWorkspaceModels.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using Destination = WorkspaceInspectorDestination;
using Target = MirelWorkspaceNotificationTarget;

class WorkspaceViewTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget, so that call comes first, well
    // ahead of making the view.
    void SetUp() override {
        ensureViewsTestApplication();
        // The override is static state that outlives the fixture, so TearDown has to clear it
        // again.
        widgets::Motion::setReducedOverride(true);
        WorkspaceHistoryPanelConfiguration configuration;
        // One baseline entry, which is also the current one. The history test counts on starting
        // with exactly this one row.
        configuration.entries = {{"base", WorkspaceHistoryPanelEntry::Kind::baseline,
                                  QStringLiteral("Opened Project"), std::nullopt,
                                  std::chrono::system_clock::now()}};
        configuration.currentEntryID = "base";
        history.setConfiguration(configuration);

        WorkspaceViewParts parts;
        parts.projectName = QStringLiteral("Launch Film");
        // The same fake is given twice, as the owner and as the history interface. The view gets
        // its address, so the fake has to outlive the view.
        parts.owner = &history;
        parts.history = &history;
        view = std::make_unique<WorkspaceView>(std::move(parts));
        // Ids are kept in the order they arrive, so a test can check that a notification was
        // consumed, when that happened and that it happened once.
        view->setOnConsumeSystemNotificationPresentation(
            [this](const std::string& id) { consumed.push_back(id); });
        view->resize(1328, 918);
    }
    void TearDown() override {
        // The view goes first, while the fakes it points to and the `consumed` vector its callback
        // writes to still exist.
        view.reset();
        widgets::Motion::setReducedOverride(std::nullopt);
    }

    // Gives each fake to the view as owner and as interface, with plain labels in place of the
    // real panels and toolbar controls. The fixture keeps no pointer to the labels.
    void plugInExportAndConversation() {
        view->setExport(&exportPanel, &exportPanel, new QLabel(QStringLiteral("export")),
                        new QLabel(QStringLiteral("export control")));
        view->setConversation(&conversation, &conversation,
                              new QLabel(QStringLiteral("conversation")),
                              new QLabel(QStringLiteral("conversation control")));
    }

    static MirelWorkspaceNotificationPresentation presentation(std::string id, Target target) {
        return MirelWorkspaceNotificationPresentation{std::move(id), std::move(target)};
    }

    // The fakes are declared before `view`: members are destroyed in reverse order, so the view
    // would go before them even without the reset in TearDown.
    FakeHistoryPresenter history;
    FakeExport exportPanel;
    FakeConversation conversation;
    std::unique_ptr<WorkspaceView> view;
    std::vector<std::string> consumed;
};

TEST_F(WorkspaceViewTest, StartsWithTheDefaultLayoutAndTheProjectName) {
    view->show();
    EXPECT_EQ(view->objectName(), QStringLiteral("workspace.root"));
    EXPECT_EQ(view->toolbar().projectName(), QStringLiteral("Launch Film"));
    EXPECT_TRUE(view->editorStage().showsInspector());
    EXPECT_TRUE(view->editorStage().showsEditorTimeline());
    EXPECT_EQ(view->editorStage().inspectorHost().selectedDestination(), Destination::camera);
    EXPECT_FALSE(view->isConversationColumnShown());
    // The responder has to be attached to this very view for menu commands to be tied to its
    // window.
    EXPECT_EQ(view->commandResponder().attachedWindow(), view.get());
}

TEST_F(WorkspaceViewTest, TheHistoryInspectorFollowsTheHistory) {
    view->show();
    view->editorPresentation().selectInspectorDestination(Destination::history, true);
    // The cast gives null both for a missing page and for one of another type, so the assertion
    // below covers both.
    auto* inspector = qobject_cast<WorkspaceHistoryInspector*>(
        view->editorStage().inspectorHost().sectionContent(Destination::history));
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->rows().size(), 1u);

    // Edits a copy and sets it while the page is open. The page must then have two rows without
    // being selected again.
    auto configuration = history.configuration;
    configuration.entries.push_back({"one", WorkspaceHistoryPanelEntry::Kind::operation,
                                     QStringLiteral("Background"), std::nullopt,
                                     std::chrono::system_clock::now()});
    configuration.currentEntryID = "one";
    configuration.canUndo = true;
    history.setConfiguration(configuration);
    ASSERT_EQ(inspector->rows().size(), 2u);
    QTest::mouseClick(&inspector->undoButton(), Qt::LeftButton);
    // New entries go at the back, so the front row is still the baseline. The click must report
    // "base", not the current entry "one".
    QTest::mouseClick(inspector->rows().front(), Qt::LeftButton);
    EXPECT_EQ(history.undoCount, 1);
    EXPECT_EQ(history.selections, std::vector<std::string>{"base"});
}

TEST_F(WorkspaceViewTest, ReleasedInspectorPagesGoAndAreNotBuiltAgain) {
    view->show();
    WorkspaceInspectorHost& inspector = view->editorStage().inspectorHost();
    view->editorPresentation().selectInspectorDestination(Destination::history, true);
    // A QPointer turns null when its object is destroyed, so it can tell whether the page was
    // really deleted or merely hidden.
    QPointer<QWidget> page = inspector.sectionContent(Destination::history);
    ASSERT_FALSE(page.isNull());
    inspector.releaseBuiltContent();
    // No events run between the release and this check, so the page has to be deleted at once; a
    // deletion left to the event loop would fail here.
    EXPECT_TRUE(page.isNull());
    // A view going away builds no page again, whichever is chosen.
    view->editorPresentation().selectInspectorDestination(Destination::camera, true);
    view->editorPresentation().selectInspectorDestination(Destination::history, true);
    EXPECT_EQ(inspector.sectionContent(Destination::history), nullptr);
    EXPECT_EQ(inspector.sectionContent(Destination::camera), nullptr);
}

TEST_F(WorkspaceViewTest, TheStageFollowsTheEditorLayout) {
    view->show();
    auto& presentation = view->editorPresentation();
    presentation.apply(WorkspaceEditorPresentationAction::hideSidebar);
    EXPECT_FALSE(view->editorStage().showsInspector());
    presentation.togglePreviewMode();
    EXPECT_FALSE(view->editorStage().showsEditorTimeline());
    // Choosing a page with `true` brings the hidden inspector back, but the timeline that preview
    // mode hid stays hidden.
    presentation.selectInspectorDestination(Destination::audio, true);
    EXPECT_TRUE(view->editorStage().showsInspector());
    EXPECT_EQ(view->editorStage().inspectorHost().selectedDestination(), Destination::audio);
    EXPECT_FALSE(view->editorStage().showsEditorTimeline());

    // A device selection with a screen video brings a hidden timeline back.
    view->deviceSelectionDidActivate(false);
    // Without a screen video the selection leaves the timeline as it was.
    EXPECT_FALSE(presentation.state().visibility.showsTimeline);
    view->deviceSelectionDidActivate(true);
    EXPECT_TRUE(presentation.state().visibility.showsTimeline);
    EXPECT_TRUE(view->editorStage().isTimelineTall());
}

TEST_F(WorkspaceViewTest, AnExportNotificationOpensThePanelOnce) {
    plugInExportAndConversation();
    view->setSystemNotificationPresentation(presentation("first", Target::exportPanel("job")));
    // The view is not shown yet, so the notification has to wait. Showing the view below is what
    // delivers it, and its id is reported then.
    EXPECT_TRUE(consumed.empty());
    view->show();
    EXPECT_EQ(exportPanel.presentCount, 1);
    EXPECT_EQ(consumed, std::vector<std::string>{"first"});
    EXPECT_TRUE(view->isExportPanelShown());

    // Already open: only consumed.
    view->setSystemNotificationPresentation(presentation("second", Target::exportPanel({})));
    EXPECT_EQ(exportPanel.presentCount, 1);
    EXPECT_EQ(consumed.size(), 2u);
}

TEST_F(WorkspaceViewTest, AConversationNotificationWaitsForTheRenderToEnd) {
    plugInExportAndConversation();
    view->show();
    // Sets the state of a running export directly and notifies, so `presentCount` plays no part.
    // The toolbar hides its items during a render, whereas a panel that is merely open leaves them
    // visible but disabled.
    exportPanel.presented = true;
    exportPanel.rendering = true;
    exportPanel.observers.notify();
    EXPECT_FALSE(view->toolbar().itemsShown());

    view->setSystemNotificationPresentation(presentation("turn", Target::conversation("t1")));
    // The notification is held back, not dropped: its id must stay unreported until the
    // conversation can really be shown.
    EXPECT_TRUE(consumed.empty());
    EXPECT_FALSE(view->editorPresentation().showsConversationSidebar());

    // The end of the render releases the waiting notification: the panel is dismissed once, the
    // conversation column opens, turn "t1" is revealed and the id is reported.
    exportPanel.rendering = false;
    exportPanel.observers.notify();
    EXPECT_EQ(exportPanel.dismissCount, 1);
    EXPECT_TRUE(view->editorPresentation().showsConversationSidebar());
    EXPECT_TRUE(view->isConversationColumnShown());
    // Stops the test here if no turn was revealed, since `front()` on an empty vector is
    // undefined.
    ASSERT_EQ(conversation.revealedTurns.size(), 1u);
    EXPECT_EQ(conversation.revealedTurns.front(), "t1");
    EXPECT_EQ(consumed, std::vector<std::string>{"turn"});
}

TEST_F(WorkspaceViewTest, OpeningTheExportPanelDimsTheToolbarAndEndsEditing) {
    plugInExportAndConversation();
    view->show();
    QSignalSpy began(view.get(), &WorkspaceView::exportPresentationBegan);
    // The call goes to the fake, not to the view, so the view has to notice the change itself and
    // emit its signal exactly once.
    exportPanel.presentExport();
    EXPECT_EQ(began.count(), 1);
    EXPECT_TRUE(view->isExportPanelShown());
    EXPECT_TRUE(view->toolbar().itemsShown());
    EXPECT_FALSE(view->toolbar().itemsEnabled());
    exportPanel.dismissExport();
    EXPECT_FALSE(view->isExportPanelShown());
    EXPECT_TRUE(view->toolbar().itemsEnabled());
}

// The export popover owns the window's keys while it shows, as every overlay does: Ctrl+W does
// not close the window under it and the workspace's keys do not reach what it covers; a control
// inside it gets its key. Once it closes the keys are the window's again.
TEST_F(WorkspaceViewTest, TheExportPopoverOwnsTheWindowsKeysWhileItShows) {
    // Kept in a variable, unlike the labels elsewhere, because the test needs a real control that
    // can take focus and be pressed with Space.
    auto* start = new QPushButton(QStringLiteral("Export"));
    int starts = 0;
    QObject::connect(start, &QPushButton::clicked, [&starts] { ++starts; });
    view->setExport(&exportPanel, &exportPanel, start, new QLabel(QStringLiteral("control")));
    // Both shortcuts write to one list, so an empty list proves that neither ran and the final
    // comparison also checks their order.
    std::vector<std::string> ran;
    auto* close = new QAction(view.get());
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    QObject::connect(close, &QAction::triggered, [&ran] { ran.push_back("close"); });
    view->addAction(close);
    auto* play = new QShortcut(QKeySequence(Qt::Key_Space), &view->editorStage());
    QObject::connect(play, &QShortcut::activated, [&ran] { ran.push_back("play"); });
    view->show();
    view->activateWindow();
    // Focus and shortcuts depend on the active window, and the window system may activate it late;
    // without the wait the keys could go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    exportPanel.presentExport();
    // The real popover focuses its page's first control as it shows.
    start->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == start; }));
    // The keys go to the window rather than to a chosen widget, so Qt's own routing decides
    // between the shortcuts and the focused button.
    QTest::keyClick(view->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(ran.empty());
    // Space must have pressed the focused button once instead of running the "play" shortcut.
    EXPECT_TRUE(QTest::qWaitFor([&] { return starts == 1; }));
    exportPanel.dismissExport();
    // Moves the focus off the popover's button, which would otherwise be a candidate for the Space
    // key. Now both shortcuts have to run, in the order pressed.
    view->editorStage().setFocus();
    QTest::keyClick(view->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(ran, (std::vector<std::string>{"close", "play"}));
}

TEST_F(WorkspaceViewTest, ReplacingAnExportsOutputStartsItOnce) {
    plugInExportAndConversation();
    view->show();
    // The first round accepts the replacement and the second declines it, each with a new
    // confirmation.
    for (const bool replace : {true, false}) {
        exportPanel.overwritePending = true;
        exportPanel.observers.notify();
        QMessageBox* confirmation = view->overwriteConfirmation();
        ASSERT_NE(confirmation, nullptr);
        ASSERT_EQ(confirmation->buttons().size(), 2);
        const auto role = replace ? QMessageBox::DestructiveRole : QMessageBox::RejectRole;
        for (auto* button : confirmation->buttons()) {
            // Buttons are found by role, so the test does not depend on their wording or on the
            // platform's button order.
            if (confirmation->buttonRole(button) == role) {
                button->click();
            }
        }
        // Lets queued events run before checking that the view no longer holds the message box.
        pumpEvents();
        EXPECT_EQ(view->overwriteConfirmation(), nullptr);
        EXPECT_FALSE(exportPanel.overwritePending);
    }
    // One of the two rounds replaced the file, so one export started. The cancel count is the
    // total over both rounds.
    EXPECT_EQ(exportPanel.startedOverwrites, 1);
    EXPECT_EQ(exportPanel.cancelCalls, 2);

    // The model dropping the waiting export closes the confirmation.
    exportPanel.overwritePending = true;
    exportPanel.observers.notify();
    ASSERT_NE(view->overwriteConfirmation(), nullptr);
    // Here the fake withdraws the question and no button is clicked. The box must close and the
    // start count must stay at 1.
    exportPanel.cancelOverwrite();
    pumpEvents();
    EXPECT_EQ(view->overwriteConfirmation(), nullptr);
    EXPECT_EQ(exportPanel.startedOverwrites, 1);
}

TEST_F(WorkspaceViewTest, HidingTheInspectorEndsFocusPicking) {
    view->show();
    QSignalSpy hidden(view.get(), &WorkspaceView::inspectorHidden);
    // Hiding the timeline leaves the inspector alone, so there is no signal yet. Preview mode
    // hides the inspector as well, which gives the single signal.
    view->editorPresentation().apply(WorkspaceEditorPresentationAction::hideTimeline);
    EXPECT_EQ(hidden.count(), 0);
    view->editorPresentation().togglePreviewMode();
    EXPECT_EQ(hidden.count(), 1);
}

// Escape that no control takes leaves preview mode, wherever the focus is; outside preview mode
// it changes nothing.
TEST_F(WorkspaceViewTest, EscapeLeavesPreviewMode) {
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // A copy of the state, taken before preview mode, to compare with after each Escape.
    const auto visibility = view->editorPresentation().state();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(view->editorPresentation().state(), visibility);
    view->editorPresentation().togglePreviewMode();
    ASSERT_TRUE(view->editorPresentation().state().isPreviewMode());
    // No widget may have the focus, in which case the key goes to the view itself.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                             : static_cast<QWidget*>(view.get());
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(view->editorPresentation().state().isPreviewMode());
    // Leaving preview mode must restore the whole earlier state, not merely clear the mode.
    EXPECT_EQ(view->editorPresentation().state(), visibility);
}

TEST_F(WorkspaceViewTest, WindowInputsReachTheToolbarAndTheCommands) {
    view->show();
    int dashboardToggles = 0;
    int agentOpenings = 0;
    int removals = 0;
    view->setOnToggleDashboard([&] { ++dashboardToggles; });
    view->setOnOpenAgents([&] { ++agentOpenings; });
    view->setOnRequestProjectRemoval([&] { ++removals; });
    // Clicking the real toolbar controls checks the path from the toolbar through the view to the
    // callbacks set above.
    view->toolbar().dashboardControl().click();
    view->toolbar().agentsControl().click();
    EXPECT_EQ(dashboardToggles, 1);
    EXPECT_EQ(agentOpenings, 1);
    view->setAgentsPresented(true);
    EXPECT_TRUE(view->toolbar().agentsControl().label().isSelected);

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Removal is allowed before the command is performed; the callback then has to run once.
    view->setCanRemoveProject(true);
    view->commandResponder().perform(MirelWorkspaceMenuAction::removeProject);
    EXPECT_EQ(removals, 1);

    view->setRemovingProject(true);
    // While a project is being removed, both the toolbar and the stage must refuse input.
    EXPECT_FALSE(view->toolbar().isEnabled());
    EXPECT_FALSE(view->editorStage().isEnabled());

    QSignalSpy styles(view.get(), &WorkspaceView::toolbarLabelStyleChosen);
    // Emits the toolbar's signal directly in place of a user's choice, so just the view's
    // forwarding is tested.
    Q_EMIT view->toolbar().labelStyleChosen(WorkspaceToolbarLabelStyle::titleOnly);
    EXPECT_EQ(styles.count(), 1);
}

}  // namespace
}  // namespace mirel::workspace
