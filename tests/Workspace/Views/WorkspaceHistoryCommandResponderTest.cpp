/*
 * Checks which workspace menu items and keys are available at a given moment and what they do when
 * used. The responder is given fake models and attached to a real window; the tests change a fake,
 * the focus or the active window, then ask canPerform or validate, call perform, or send a key
 * press, and read the fakes' counters. Focus and window state decide together with the models, so
 * the fixture first makes its window active and puts the focus on a button, outside the text
 * field.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Workspace/Views/MirelWorkspaceMenuAction.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Workspace/Views/FakeWorkspaceModels.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using MenuAction = MirelWorkspaceMenuAction;

// Pins the names, their order and the lookup in both directions, so renaming or moving an action
// without its selector shows up here.
TEST(MirelWorkspaceMenuAction, SelectorsAreTheMenuItemActions) {
    const char* selectors[] = {
        "mirelRemoveProject:",        "mirelDuplicateDevice:",     "mirelRemoveDevice:",
        "mirelResetDeviceLayout:",    "mirelTogglePlayback:",      "mirelJumpToStart:",
        "mirelPreviousKeyframe:",     "mirelPreviousFrame:",       "mirelNextFrame:",
        "mirelNextKeyframe:",         "mirelJumpToEnd:",           "mirelPresentExport:",
        "mirelToggleInspector:",      "mirelToggleTimeline:",      "mirelTogglePreview:",
        "mirelInspectorCamera:",      "mirelInspectorBackground:", "mirelInspectorDevice:",
        "mirelInspectorEnvironment:", "mirelInspectorLabels:",     "mirelInspectorAudio:",
        "mirelInspectorHistory:",
    };
    const auto& actions = allMirelWorkspaceMenuActions();
    // Stops on a length mismatch, because the loop below indexes both lists with the same number.
    ASSERT_EQ(std::size(selectors), actions.size());
    for (std::size_t index = 0; index < actions.size(); ++index) {
        EXPECT_EQ(toString(actions[index]), selectors[index]);
        EXPECT_EQ(mirelWorkspaceMenuActionFromString(selectors[index]), actions[index]);
    }
    // The colon is part of the name, and the lookup takes no near match.
    EXPECT_FALSE(mirelWorkspaceMenuActionFromString("mirelRemoveProject").has_value());
}

// A workspace window with a text field and a button, active, with every model present.
class WorkspaceHistoryCommandResponderTest : public ::testing::Test {
protected:
    // Leaves the fixture in the state where the whole menu is enabled, so each test has to change
    // just the one condition it is about.
    void SetUp() override {
        ensureViewsTestApplication();
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        field = new QLineEdit(window.get());
        button = new QPushButton(QStringLiteral("Button"), window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        activate(window.get());
        // Focus in the text field would withhold the device and playback items and give undo to
        // the field, so it is put on the button.
        button->setFocus();

        responder.setHistory(&history, &history);
        responder.setDevices(&devices, &devices);
        responder.setPlayback(&playback, &playback);
        responder.setExport(&exportPanel, &exportPanel);
        responder.setEditorPresentation(&presentation);
        // Project removal hangs on this flag and not on a model, so it has to be granted for that
        // item to be enabled.
        responder.setCanRemoveProject(true);
        responder.setOnRequestProjectRemoval([this] { ++removalRequests; });
        responder.attach(window.get());
    }

    // Waits until the window system reports the window active, since the items are enabled in the
    // active window alone. A timeout ends this helper, and the calling test goes on.
    static void activate(QWidget* widget) {
        widget->show();
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    // Sends a key press as the window system does: to the window, before its widgets.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
               QWidget* target = nullptr) {
        // A widget has a window handle once its native window exists, so a target has to be a
        // top-level widget that has been shown.
        QWindow* handle = (target != nullptr ? target : window.get())->windowHandle();
        ASSERT_NE(handle, nullptr);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        // sendEvent delivers before it returns, so a test can read the counters straight after a
        // press. The event goes to the chosen handle whether or not that window is active.
        QCoreApplication::sendEvent(handle, &event);
    }

    // Goes through the actions in menu order, so the result can be compared with a list written in
    // that order.
    std::vector<MenuAction> enabledActions() const {
        std::vector<MenuAction> enabled;
        for (auto action : allMirelWorkspaceMenuActions()) {
            if (responder.canPerform(action)) {
                enabled.push_back(action);
            }
        }
        return enabled;
    }

    // The responder is given the addresses of the fakes and of the presentation model, so they are
    // declared before it and outlive it. The window is declared after it and is destroyed first.
    FakeHistory history;
    FakeDevices devices;
    FakePlayback playback;
    FakeExport exportPanel;
    WorkspaceEditorPresentationModel presentation;
    WorkspaceHistoryCommandResponder responder;
    std::unique_ptr<QWidget> window;
    // Both widgets are children of the window, which deletes them.
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    int removalRequests = 0;
};

TEST_F(WorkspaceHistoryCommandResponderTest, EveryItemIsAvailableInTheActiveWindow) {
    history.undoable = true;
    EXPECT_EQ(enabledActions().size(), kMirelWorkspaceMenuActionCount);
    EXPECT_TRUE(responder.canUndo());
    EXPECT_FALSE(responder.canRedo());
}

TEST_F(WorkspaceHistoryCommandResponderTest, TextFieldFocusKeepsOnlyWindowCommands) {
    history.undoable = true;
    field->setFocus();
    // Twelve of the 22 items stay. The ten left out are the three device items, the play toggle
    // and the six jumps along the timeline, whose keys could also mean something to a text field.
    const std::vector<MenuAction> expected = {
        MenuAction::removeProject,        MenuAction::presentExport,
        MenuAction::toggleInspector,      MenuAction::toggleTimeline,
        MenuAction::togglePreview,        MenuAction::inspectorCamera,
        MenuAction::inspectorBackground,  MenuAction::inspectorDevice,
        MenuAction::inspectorEnvironment, MenuAction::inspectorLabels,
        MenuAction::inspectorAudio,       MenuAction::inspectorHistory,
    };
    EXPECT_EQ(enabledActions(), expected);
    // Without its command, the play item offers no title either, neither play nor pause.
    EXPECT_FALSE(responder.validate(MenuAction::togglePlayback).titleKey.has_value());

    // Undo belongs to the field: nothing to undo there yet, then its own edit.
    EXPECT_FALSE(responder.canUndo());
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_TRUE(responder.canUndo());
    // Undo goes to the field and takes back the three typed letters in one step. The workspace
    // history could be undone as well, yet its counter stays at 0.
    responder.undo();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(history.undoCount, 0);
    EXPECT_TRUE(responder.canRedo());
    responder.redo();
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST_F(WorkspaceHistoryCommandResponderTest, ModalDialogsAndTheExportPanelTakeEveryItem) {
    QDialog sheet(window.get());
    // Window modality blocks the parent window, which is the state this half of the test needs;
    // once the dialog is hidden and the window active again, the items return.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    activate(&sheet);
    EXPECT_TRUE(enabledActions().empty());
    sheet.hide();
    activate(window.get());
    EXPECT_FALSE(enabledActions().empty());

    // Set on the fake without notifying anyone: the responder asks the model afresh at each query
    // and does not rely on a stored answer.
    exportPanel.presented = true;
    EXPECT_TRUE(enabledActions().empty());
    history.undoable = true;
    EXPECT_FALSE(responder.canUndo());
    // The keys are held to the same rule as the menu, so neither may reach a model behind the
    // panel.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(history.undoCount, 0);
    EXPECT_EQ(devices.removeCount, 0);
}

// A sheet or popover drawn over the window, or a popup opened from it, takes every item and
// every key of the window's own: nothing it covers is undone, removed or played.
TEST_F(WorkspaceHistoryCommandResponderTest, AnOverlayOverTheWindowTakesEveryItem) {
    history.undoable = true;
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind == 0 ? "sheet" : kind == 1 ? "popover" : "popup");
        // The sheet and the popover are children inside the window, while the popup is a window of
        // its own opened from the button. The responder has to notice both arrangements.
        auto* overlay = kind == 2 ? new QWidget(button, Qt::Popup) : new QWidget(window.get());
        overlay->setGeometry(0, 0, 100, 60);
        new QPushButton(QStringLiteral("Inside"), overlay);
        auto* modality = new widgets::OverlayModality(*overlay);
        // An outside press handler is what sets the popover apart from the sheet in this loop; it
        // takes the commands all the same.
        if (kind == 1)
            modality->setOutsidePress([overlay] { overlay->hide(); });
        overlay->show();
        EXPECT_TRUE(enabledActions().empty());
        EXPECT_FALSE(responder.canUndo());
        press(Qt::Key_Z, Qt::ControlModifier);
        press(Qt::Key_Delete);
        EXPECT_EQ(history.undoCount, 0);
        EXPECT_EQ(devices.removeCount, 0);
        // With the overlay gone the full menu must be back, which the last check of each round
        // confirms.
        delete overlay;
        // The popup was a separate window, so the main one has to be made active again before its
        // items can be enabled.
        if (kind == 2)
            activate(window.get());
        EXPECT_EQ(enabledActions().size(), kMirelWorkspaceMenuActionCount);
    }
}

TEST_F(WorkspaceHistoryCommandResponderTest, AnInactiveWindowStillShowsTheInspectorCheckMark) {
    QWidget other;
    // Takes activation away from the workspace window while the responder remains attached to it.
    activate(&other);
    presentation.selectInspectorDestination(WorkspaceInspectorDestination::audio, true);
    EXPECT_TRUE(enabledActions().empty());
    const auto audio = responder.validate(MenuAction::inspectorAudio);
    // The check mark follows the layout and the enabled flag follows the active window, so the
    // item can be checked and disabled together.
    EXPECT_TRUE(audio.isChecked);
    EXPECT_FALSE(audio.isEnabled);
    EXPECT_FALSE(responder.validate(MenuAction::inspectorCamera).isChecked);
}

TEST_F(WorkspaceHistoryCommandResponderTest, CommandsOfAGoneModelAreDisabled) {
    auto releasedHistory = std::make_unique<FakeHistory>();
    responder.setHistory(releasedHistory.get(), releasedHistory.get());
    releasedHistory->undoable = true;
    EXPECT_TRUE(responder.canPerform(MenuAction::inspectorHistory));
    // The model is destroyed without telling the responder, which has to notice this by itself.
    releasedHistory.reset();
    EXPECT_FALSE(responder.canPerform(MenuAction::inspectorHistory));
    EXPECT_FALSE(responder.canUndo());
    // Neither call may touch the destroyed model. There is no counter left to read, so getting
    // past these two lines is the check.
    responder.undo();
    press(Qt::Key_Z, Qt::ControlModifier);

    // A missing device model disables the device commands, while the inspector item for the camera
    // does not depend on it.
    responder.setDevices(nullptr, nullptr);
    EXPECT_FALSE(responder.canPerform(MenuAction::duplicateDevice));
    EXPECT_TRUE(responder.canPerform(MenuAction::inspectorCamera));
}

TEST_F(WorkspaceHistoryCommandResponderTest, DeviceRulesFollowCountSelectionAndMutation) {
    struct Case {
        int devices;
        bool selection;
        bool mutating;
        bool duplicable;
        bool duplicate;
        bool remove;
        bool reset;
    };
    // Duplicating needs a selection and a device that can be copied; removing needs a selection
    // and at least two devices; resetting needs two devices but no selection. A running mutation
    // blocks the three of them. So one selected device can be duplicated but not removed, and
    // three devices without a selection can just be reset.
    const Case cases[] = {
        {2, true, false, true, true, true, true},      {1, true, false, true, true, false, false},
        {3, false, false, false, false, false, true},  {2, true, true, true, false, false, false},
        {0, false, false, false, false, false, false},
    };
    for (const auto& testCase : cases) {
        devices.devices = testCase.devices;
        devices.selection = testCase.selection;
        devices.mutating = testCase.mutating;
        devices.duplicable = testCase.duplicable;
        EXPECT_EQ(responder.canPerform(MenuAction::duplicateDevice), testCase.duplicate);
        EXPECT_EQ(responder.canPerform(MenuAction::removeDevice), testCase.remove);
        EXPECT_EQ(responder.canPerform(MenuAction::resetDeviceLayout), testCase.reset);
    }
    // perform applies the same rules as canPerform: with a single device neither request reaches
    // the model, so the sum of both counters stays 0.
    devices.devices = 1;
    responder.perform(MenuAction::removeDevice);
    responder.perform(MenuAction::resetDeviceLayout);
    EXPECT_EQ(devices.removeCount + devices.resetCount, 0);
}

TEST_F(WorkspaceHistoryCommandResponderTest, PlaybackItemNamesTheNextStep) {
    EXPECT_EQ(responder.validate(MenuAction::togglePlayback).titleKey, "workspace.timeline.play");
    playback.playing = true;
    // Playing outranks playable: a running playback can be paused even when a new one could not be
    // started. Once it has stopped, the same flag disables the item.
    playback.playable = false;
    const auto validation = responder.validate(MenuAction::togglePlayback);
    EXPECT_EQ(validation.titleKey, "workspace.timeline.pause");
    EXPECT_TRUE(validation.isEnabled);
    playback.playing = false;
    EXPECT_FALSE(responder.canPerform(MenuAction::togglePlayback));

    playback.playable = true;
    responder.perform(MenuAction::togglePlayback);
    responder.perform(MenuAction::previousKeyframe);
    responder.perform(MenuAction::jumpToEnd);
    EXPECT_EQ(playback.toggleCount, 1);
    // The jumps arrive in the order they were asked for, and the toggle before them is counted
    // separately and adds nothing to this list.
    EXPECT_EQ(playback.navigations,
              (std::vector{WorkspaceTimelineNavigationAction::previousKeyframe,
                           WorkspaceTimelineNavigationAction::jumpToEnd}));
    playback.navigable = false;
    // Refused, so the list keeps its two entries.
    responder.perform(MenuAction::nextFrame);
    EXPECT_EQ(playback.navigations.size(), 2u);
}

TEST_F(WorkspaceHistoryCommandResponderTest, ExportNeedsAStableIdleWorkspace) {
    // Stability and idleness are tested one at a time: first unstable, then stable but rendering,
    // and with both met the panel opens.
    exportPanel.stable = false;
    EXPECT_FALSE(responder.canPerform(MenuAction::presentExport));
    exportPanel.stable = true;
    exportPanel.rendering = true;
    EXPECT_FALSE(responder.canPerform(MenuAction::presentExport));
    exportPanel.rendering = false;
    responder.perform(MenuAction::presentExport);
    EXPECT_EQ(exportPanel.presentCount, 1);
    // A second request after the panel was presented is dropped, so the count stays at 1.
    responder.perform(MenuAction::presentExport);
    EXPECT_EQ(exportPanel.presentCount, 1);
}

TEST_F(WorkspaceHistoryCommandResponderTest, ToggleAndInspectorItemsDriveTheLayout) {
    // The sidebar is visible to begin with, so one toggle hides it and the check mark goes with
    // it.
    responder.perform(MenuAction::toggleInspector);
    EXPECT_FALSE(presentation.state().visibility.showsSidebar);
    EXPECT_FALSE(responder.validate(MenuAction::toggleInspector).isChecked);
    responder.perform(MenuAction::toggleTimeline);
    EXPECT_FALSE(presentation.state().visibility.showsTimeline);
    responder.perform(MenuAction::toggleTimeline);
    EXPECT_TRUE(responder.validate(MenuAction::toggleTimeline).isChecked);

    responder.perform(MenuAction::togglePreview);
    EXPECT_TRUE(responder.validate(MenuAction::togglePreview).isChecked);
    // The sidebar is still hidden from the first toggle and preview mode is on. Choosing an
    // inspector page undoes both, since the page could not be seen otherwise.
    responder.perform(MenuAction::inspectorHistory);
    EXPECT_EQ(presentation.inspectorDestination(), WorkspaceInspectorDestination::history);
    EXPECT_TRUE(presentation.state().visibility.showsSidebar);
    EXPECT_FALSE(presentation.state().isPreviewMode());
    EXPECT_TRUE(responder.validate(MenuAction::inspectorHistory).isChecked);

    // The command just raises the removal request through the callback. With the permission
    // withdrawn the callback is not called again, and the count stays at 1.
    responder.perform(MenuAction::removeProject);
    EXPECT_EQ(removalRequests, 1);
    responder.setCanRemoveProject(false);
    responder.perform(MenuAction::removeProject);
    EXPECT_EQ(removalRequests, 1);
}

TEST_F(WorkspaceHistoryCommandResponderTest, UndoKeysStepOnceAndLeaveOtherChordsAlone) {
    // Six presses give two undos and one redo. The first and the keypad variant undo, Shift turns
    // the chord into redo, and the auto-repeat, Alt and Meta presses change nothing.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier, /*autoRepeat=*/true);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(history.undoCount, 2);
    EXPECT_EQ(history.redoCount, 1);

    // A focused text field keeps its own undo key.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("xy"));
    // The history counter stays at 2 because the chord now belongs to the focused field.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(history.undoCount, 2);
}

TEST_F(WorkspaceHistoryCommandResponderTest, DeleteKeysRemoveOrResetOnlyWhenAllowed) {
    press(Qt::Key_Delete);
    // Backspace counts as Delete, but this press is a repeat, so holding the key down removes one
    // device and not several.
    press(Qt::Key_Backspace, Qt::NoModifier, /*autoRepeat=*/true);
    EXPECT_EQ(devices.removeCount, 1);
    // Shift alone, Control alone and Control with Alt are not the delete command. Control with
    // Shift is the chord for a layout reset, tested next.
    press(Qt::Key_Delete, Qt::ShiftModifier);
    press(Qt::Key_Delete, Qt::ControlModifier);
    press(Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(devices.removeCount, 1);
    EXPECT_EQ(devices.resetCount, 0);
    press(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(devices.resetCount, 1);

    // With one device left, the plain key may not remove it and the chord may not reset the
    // layout, so both counters stay at 1.
    devices.devices = 1;
    press(Qt::Key_Delete);
    press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(devices.removeCount, 1);
    EXPECT_EQ(devices.resetCount, 1);

    // With two devices but focus in a text field, Backspace edits the text.
    devices.devices = 2;
    field->setFocus();
    // setText leaves the cursor at the end, so Backspace takes the "b" and "a" remains.
    field->setText(QStringLiteral("ab"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(devices.removeCount, 1);
}

TEST_F(WorkspaceHistoryCommandResponderTest, MovingToAnotherWindowStopsWatchingTheFirst) {
    QWidget second;
    activate(&second);
    // Attaching to a second window replaces the first without a detach in between.
    responder.attach(&second);
    EXPECT_EQ(responder.attachedWindow(), &second);
    // Sent to the first window's handle, where the responder should no longer be listening.
    press(Qt::Key_Z, Qt::ControlModifier, false, window.get());
    EXPECT_EQ(history.undoCount, 0);
    press(Qt::Key_Z, Qt::ControlModifier, false, &second);
    EXPECT_EQ(history.undoCount, 1);

    responder.detach();
    press(Qt::Key_Z, Qt::ControlModifier, false, &second);
    EXPECT_EQ(history.undoCount, 1);
    // Without an attached window there is no active window to act in, so the menu is empty
    // although the models are still set.
    EXPECT_TRUE(enabledActions().empty());
}

TEST_F(WorkspaceHistoryCommandResponderTest, ModelChangesAskMenusToValidateAgain) {
    QSignalSpy validations(&responder, &WorkspaceHistoryCommandResponder::validationChanged);
    history.observers.notify();
    devices.observers.notify();
    presentation.apply(WorkspaceEditorPresentationAction::hideTimeline);
    // A lower bound, since one change may raise the signal more than once; three changes have to
    // raise it at least three times.
    EXPECT_GE(validations.count(), 3);
    // Emptied so that the next count comes from the focus change alone, which needs a new
    // validation because a focused text field withholds items.
    validations.clear();
    field->setFocus();
    EXPECT_GE(validations.count(), 1);
}

}  // namespace
}  // namespace mirel::workspace
