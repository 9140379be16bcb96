#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Workspace/Views/MirelWorkspaceMenuAction.h"
#include "Mirel/Workspace/Views/WorkspaceWeakTarget.h"

class QKeyEvent;

namespace mirel::workspace {

class WorkspaceDeviceCommanding;
class WorkspaceEditorPresentationModel;
class WorkspaceExportPresenting;
class WorkspaceHistoryCommanding;
class WorkspacePlaybackCommanding;

// How a workspace menu item should look now.
struct WorkspaceMenuItemValidation {
    bool isEnabled = false;
    // The item's check mark (the panel toggles, preview mode and the shown inspector).
    bool isChecked = false;
    // A text key replacing the item's title ("workspace.timeline.play" or
    // "workspace.timeline.pause" for the playback item), or none to keep it.
    std::optional<std::string> titleKey;

    friend bool operator==(const WorkspaceMenuItemValidation&,
                           const WorkspaceMenuItemValidation&) = default;
};

// The command router of one workspace window. The application's menus ask the responder of the
// active workspace window to validate (`validate`, `canPerform`, `canUndo`, `canRedo`) and
// perform (`perform`, `undo`, `redo`) the workspace items, and refresh them on
// `validationChanged`. Once attached to its window it also watches the window's key presses:
// Ctrl+Z and Shift+Ctrl+Z step the history, Delete (or Backspace) removes the selected device and
// Ctrl+Shift+Delete resets the device layout, unless a text field has focus.
//
// Two gates decide what may run: window commands need the attached window to be the active
// window with no modal dialog, sheet, popover or popup over it and the export panel closed; editing
// commands also need the focus outside text fields (a focused text field keeps its own undo, redo
// and Delete), also off a widget holding the keyboard for a text field that cannot take it now
// (`setHoldsKeyboardFor`, `holdsKeyboardForText`): the field's keys are kept for it, and Undo and
// Redo are off meanwhile, also once the field has gone until the hold ends.
// Each command also needs the model it drives; a model that is absent or gone disables its
// commands. An action whose rule does not hold does nothing.
//
// Main thread only.
class WorkspaceHistoryCommandResponder final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceHistoryCommandResponder(QObject* parent = nullptr);
    ~WorkspaceHistoryCommandResponder() override;

    // The models the commands drive. Each reads as absent once `owner` is destroyed.
    void setHistory(WorkspaceHistoryCommanding* history, QObject* owner);
    void setPlayback(WorkspacePlaybackCommanding* playback, QObject* owner);
    void setDevices(WorkspaceDeviceCommanding* devices, QObject* owner);
    void setExport(WorkspaceExportPresenting* exportPresenting, QObject* owner);
    void setEditorPresentation(WorkspaceEditorPresentationModel* presentation);
    // Whether the window allows moving its project to the Trash now, and how to ask for it.
    void setCanRemoveProject(bool canRemoveProject);
    void setOnRequestProjectRemoval(std::function<void()> onRequestProjectRemoval);

    // Links the responder to a top-level window (detaching from any other first); null detaches.
    void attach(QWidget* window);
    void detach();
    QWidget* attachedWindow() const { return window_; }

    bool canHandleWindowCommands() const;
    bool canHandleEditingSensitiveCommands() const;

    WorkspaceMenuItemValidation validate(MirelWorkspaceMenuAction action) const;
    bool canPerform(MirelWorkspaceMenuAction action) const;
    // Re-tests the action's rule and runs it when it holds.
    void perform(MirelWorkspaceMenuAction action);

    // Undo and Redo of the Edit menu: a focused text field of the window first, otherwise the
    // workspace history.
    bool canUndo() const;
    void undo();
    bool canRedo() const;
    void redo();

    // Tells the menus to validate again, e.g. after a model the responder cannot observe changed.
    void refreshValidation();

Q_SIGNALS:
    void validationChanged();
    // An inspector page was chosen by its command (Ctrl+1 … Ctrl+7): the page takes the focus.
    void inspectorDestinationChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DeleteKeyAction { pass, removeDevice, resetLayout };

    bool hasWindowCommandConditions(bool requireExportClosed) const;
    QWidget* focusedTextEditorOfWindow() const;
    bool canRemoveDevice() const;
    bool canResetLayout() const;
    void watchWindowHandle();
    bool handleKeyPress(QKeyEvent* event);
    DeleteKeyAction deleteKeyAction(const QKeyEvent* event) const;

    WorkspaceWeakTarget<WorkspaceHistoryCommanding> history_;
    WorkspaceWeakTarget<WorkspacePlaybackCommanding> playback_;
    WorkspaceWeakTarget<WorkspaceDeviceCommanding> devices_;
    WorkspaceWeakTarget<WorkspaceExportPresenting> export_;
    QPointer<WorkspaceEditorPresentationModel> presentation_;
    bool canRemoveProject_ = false;
    std::function<void()> onRequestProjectRemoval_;
    QPointer<QWidget> window_;
    QPointer<QWindow> windowHandle_;
};

}  // namespace mirel::workspace
