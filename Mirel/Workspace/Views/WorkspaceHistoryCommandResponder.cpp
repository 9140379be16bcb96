/*
 * Decides which menu commands, undo steps and key presses a workspace window may act on, and
 * routes the permitted ones to the history, playback, device, export and layout objects handed in
 * through the setters. The gates read activation, modality, the export panel and the focused
 * widget at the moment of the call, and validationChanged tells listeners to ask again. Menu
 * commands go through validate() and then perform(), which checks the gates afresh. Undo and redo
 * go to a focused text field first and to the project history only when the focus is not in text.
 * Keys arrive through an event filter on the native window handle, which has to be followed
 * because it can appear or change after attach().
 */
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"
#include "Mirel/Workspace/Views/WorkspaceDeviceCommanding.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceExportPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommanding.h"
#include "Mirel/Workspace/Views/WorkspacePlaybackCommanding.h"

namespace mirel::workspace {

namespace {

using Action = MirelWorkspaceMenuAction;

// Masking with these four drops the other bits Qt may set, such as KeypadModifier. Delete on the
// numeric keypad thus reduces to NoModifier and matches the plain Delete key.
constexpr Qt::KeyboardModifiers kCommandModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The empty result doubles as the test for "not a navigation command": validate() and perform()
// both branch on it before their own switches, so an action mapped here is routed in both.
std::optional<WorkspaceTimelineNavigationAction> navigationAction(Action action) {
    switch (action) {
        case Action::jumpToStart:
            return WorkspaceTimelineNavigationAction::jumpToStart;
        case Action::previousKeyframe:
            return WorkspaceTimelineNavigationAction::previousKeyframe;
        case Action::previousFrame:
            return WorkspaceTimelineNavigationAction::previousFrame;
        case Action::nextFrame:
            return WorkspaceTimelineNavigationAction::nextFrame;
        case Action::nextKeyframe:
            return WorkspaceTimelineNavigationAction::nextKeyframe;
        case Action::jumpToEnd:
            return WorkspaceTimelineNavigationAction::jumpToEnd;
        default:
            return std::nullopt;
    }
}

// Works like navigationAction(): an empty result sends the caller on to the other kinds of
// command.
std::optional<WorkspaceInspectorDestination> inspectorDestination(Action action) {
    switch (action) {
        case Action::inspectorCamera:
            return WorkspaceInspectorDestination::camera;
        case Action::inspectorBackground:
            return WorkspaceInspectorDestination::background;
        case Action::inspectorDevice:
            return WorkspaceInspectorDestination::device;
        case Action::inspectorEnvironment:
            return WorkspaceInspectorDestination::environment;
        case Action::inspectorLabels:
            return WorkspaceInspectorDestination::labels;
        case Action::inspectorAudio:
            return WorkspaceInspectorDestination::audio;
        case Action::inspectorHistory:
            return WorkspaceInspectorDestination::history;
        default:
            return std::nullopt;
    }
}

// The line edit behind a focused text input (a spin box or an editable combo box edits through
// one), or none.
QLineEdit* lineEditOf(QWidget* widget) {
    if (auto* lineEdit = qobject_cast<QLineEdit*>(widget)) {
        return lineEdit;
    }
    // QAbstractSpinBox::lineEdit() is protected, so the embedded field is found as a child
    // instead.
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(widget)) {
        return spinBox->findChild<QLineEdit*>();
    }
    // A combo box that is not editable only offers a list, so it does not count as text and the
    // editing commands stay available while it has the focus.
    if (auto* comboBox = qobject_cast<QComboBox*>(widget)) {
        return comboBox->isEditable() ? comboBox->lineEdit() : nullptr;
    }
    return nullptr;
}

// Gives null for a read-only editor, so nothing can be stepped there, although
// isTextEditingWidget() still counts that editor as text.
QTextDocument* editableDocumentOf(QWidget* widget) {
    if (auto* textEdit = qobject_cast<QTextEdit*>(widget)) {
        return textEdit->isReadOnly() ? nullptr : textEdit->document();
    }
    if (auto* plainTextEdit = qobject_cast<QPlainTextEdit*>(widget)) {
        return plainTextEdit->isReadOnly() ? nullptr : plainTextEdit->document();
    }
    return nullptr;
}

// Read-only editors are included on purpose of the gates: with the focus in a read-only QTextEdit,
// undo finds no step to take there and does not fall through to the project history.
bool isTextEditingWidget(QWidget* widget) {
    return lineEditOf(widget) != nullptr || qobject_cast<QTextEdit*>(widget) != nullptr ||
           qobject_cast<QPlainTextEdit*>(widget) != nullptr;
}

// Whether the keys go to a text field: the focus is in one, or on a widget that holds the keyboard
// for one while the field cannot take it (its typed value saving; the keys stay the field's when
// it goes meanwhile).
bool isTextFocus(QWidget& focus) {
    return isTextEditingWidget(&focus) || widgets::holdsKeyboardForText(focus);
}

// Handles line edits before documents; a widget that is neither, or a read-only one, has no step
// to offer.
bool textEditorCanStep(QWidget* editor, bool redo) {
    if (auto* lineEdit = lineEditOf(editor)) {
        return !lineEdit->isReadOnly() &&
               (redo ? lineEdit->isRedoAvailable() : lineEdit->isUndoAvailable());
    }
    if (auto* document = editableDocumentOf(editor)) {
        return redo ? document->isRedoAvailable() : document->isUndoAvailable();
    }
    return false;
}

// Tests only for read-only, since undo() and redo() of these widgets do nothing when no step is
// left.
void textEditorStep(QWidget* editor, bool redo) {
    if (auto* lineEdit = lineEditOf(editor)) {
        if (!lineEdit->isReadOnly()) {
            redo ? lineEdit->redo() : lineEdit->undo();
        }
        return;
    }
    if (auto* textEdit = qobject_cast<QTextEdit*>(editor)) {
        if (!textEdit->isReadOnly()) {
            redo ? textEdit->redo() : textEdit->undo();
        }
        return;
    }
    if (auto* plainTextEdit = qobject_cast<QPlainTextEdit*>(editor)) {
        if (!plainTextEdit->isReadOnly()) {
            redo ? plainTextEdit->redo() : plainTextEdit->undo();
        }
    }
}

}  // namespace

// Both signals are application-wide, so a focus move in another window also announces a validation
// change. Their arguments are dropped because the gates query the current state themselves.
WorkspaceHistoryCommandResponder::WorkspaceHistoryCommandResponder(QObject* parent)
    : QObject(parent) {
    // Focus and activation decide both gates.
    connect(qApp, &QApplication::focusChanged, this,
            &WorkspaceHistoryCommandResponder::validationChanged);
    // Covers a switch between windows that leaves no focused widget to report through
    // focusChanged.
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            &WorkspaceHistoryCommandResponder::validationChanged);
}

// Removes the event filters. With a window still attached, detach() emits validationChanged, so
// listeners can be called while this destructor runs.
WorkspaceHistoryCommandResponder::~WorkspaceHistoryCommandResponder() {
    detach();
}

// Null is accepted and leaves the history commands without a target. The change is announced in
// that case too, because losing the target alters what validate() and canUndo() answer.
void WorkspaceHistoryCommandResponder::setHistory(WorkspaceHistoryCommanding* history,
                                                  QObject* owner) {
    history_ = WorkspaceWeakTarget<WorkspaceHistoryCommanding>(history, owner);
    if (history_) {
        history_->observe(this, [this] { Q_EMIT validationChanged(); });
    }
    Q_EMIT validationChanged();
}

void WorkspaceHistoryCommandResponder::setPlayback(WorkspacePlaybackCommanding* playback,
                                                   QObject* owner) {
    playback_ = WorkspaceWeakTarget<WorkspacePlaybackCommanding>(playback, owner);
    if (playback_) {
        playback_->observe(this, [this] { Q_EMIT validationChanged(); });
    }
    Q_EMIT validationChanged();
}

// Without devices, duplicating, removing and resetting the layout are all refused, as each of
// their checks tests devices_ first.
void WorkspaceHistoryCommandResponder::setDevices(WorkspaceDeviceCommanding* devices,
                                                  QObject* owner) {
    devices_ = WorkspaceWeakTarget<WorkspaceDeviceCommanding>(devices, owner);
    if (devices_) {
        devices_->observe(this, [this] { Q_EMIT validationChanged(); });
    }
    Q_EMIT validationChanged();
}

// The export matters beyond its own command: while its panel is presented,
// canHandleWindowCommands() fails, so a change here can disable or enable the whole menu.
void WorkspaceHistoryCommandResponder::setExport(WorkspaceExportPresenting* exportPresenting,
                                                 QObject* owner) {
    export_ = WorkspaceWeakTarget<WorkspaceExportPresenting>(exportPresenting, owner);
    if (export_) {
        export_->observe(this, [this] { Q_EMIT validationChanged(); });
    }
    Q_EMIT validationChanged();
}

// Setting the same model again is a no-op, which avoids connecting its signals twice.
void WorkspaceHistoryCommandResponder::setEditorPresentation(
    WorkspaceEditorPresentationModel* presentation) {
    if (presentation_ == presentation) {
        return;
    }
    if (presentation_) {
        // Drops every connection from the old model to this object, so that its later changes no
        // longer trigger validation here.
        disconnect(presentation_, nullptr, this, nullptr);
    }
    presentation_ = presentation;
    if (presentation_) {
        connect(presentation_, &WorkspaceEditorPresentationModel::stateChanged, this,
                &WorkspaceHistoryCommandResponder::validationChanged);
        connect(presentation_, &WorkspaceEditorPresentationModel::inspectorDestinationChanged, this,
                &WorkspaceHistoryCommandResponder::validationChanged);
    }
    Q_EMIT validationChanged();
}

void WorkspaceHistoryCommandResponder::setCanRemoveProject(bool canRemoveProject) {
    if (canRemoveProject_ == canRemoveProject) {
        return;
    }
    canRemoveProject_ = canRemoveProject;
    Q_EMIT validationChanged();
}

// Emits nothing, because validate() looks at canRemoveProject_ and not at this callback; perform()
// tests the callback when the command runs.
void WorkspaceHistoryCommandResponder::setOnRequestProjectRemoval(
    std::function<void()> onRequestProjectRemoval) {
    onRequestProjectRemoval_ = std::move(onRequestProjectRemoval);
}

// Follows one window at a time; null detaches, and attaching the current window again changes
// nothing.
void WorkspaceHistoryCommandResponder::attach(QWidget* window) {
    if (window == nullptr) {
        detach();
        return;
    }
    // Any widget inside the window may be passed. The gates compare with
    // QApplication::activeWindow(), which is a top-level widget, so the top-level one has to be
    // stored.
    window = window->window();
    if (window == window_) {
        return;
    }
    detach();
    window_ = window;
    window_->installEventFilter(this);
    // The handle may still be null here if the window has not been created natively; eventFilter()
    // calls this again when one can have appeared.
    watchWindowHandle();
    Q_EMIT validationChanged();
}

// Can be called repeatedly: without a window it only clears the pointers and emits nothing.
void WorkspaceHistoryCommandResponder::detach() {
    if (windowHandle_) {
        windowHandle_->removeEventFilter(this);
    }
    windowHandle_ = nullptr;
    if (window_) {
        window_->removeEventFilter(this);
    }
    // Read before the pointer is cleared, so that the signal goes out after the gates already see
    // no window.
    const bool wasAttached = !window_.isNull();
    window_ = nullptr;
    if (wasAttached) {
        Q_EMIT validationChanged();
    }
}

// Moves the key filter to the window's current native handle. An unchanged handle returns early,
// so the repeated calls from eventFilter() cost nothing, and the filter leaves the old handle
// before it joins the new one.
void WorkspaceHistoryCommandResponder::watchWindowHandle() {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == windowHandle_) {
        return;
    }
    if (windowHandle_) {
        windowHandle_->removeEventFilter(this);
    }
    windowHandle_ = handle;
    if (windowHandle_) {
        windowHandle_->installEventFilter(this);
    }
}

// The conditions shared by all commands. `requireExportClosed` is false only for undo and redo
// inside a text field, which therefore keep working while the export panel is presented.
bool WorkspaceHistoryCommandResponder::hasWindowCommandConditions(bool requireExportClosed) const {
    // isActiveWindow() can also hold for windows that share activation with another one; the
    // second comparison requires this very window to be the active one.
    if (window_.isNull() || !window_->isActiveWindow() || QApplication::activeWindow() != window_) {
        return false;
    }
    // A modal dialog, application-wide or attached to a window, takes the commands.
    if (QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    // So does a sheet, dialog or popover drawn over the window, or a popup opened from it.
    if (widgets::OverlayModality::coversWindow(*window_)) {
        return false;
    }
    if (requireExportClosed && export_ && export_->isExportPresented()) {
        return false;
    }
    return true;
}

bool WorkspaceHistoryCommandResponder::canHandleWindowCommands() const {
    return hasWindowCommandConditions(/*requireExportClosed=*/true);
}

// Returns only a real text widget of this window. A widget that merely holds the keyboard for a
// text field gives null here, yet still blocks the project commands through isTextFocus().
QWidget* WorkspaceHistoryCommandResponder::focusedTextEditorOfWindow() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || window_.isNull() || focus->window() != window_) {
        return nullptr;
    }
    return isTextEditingWidget(focus) ? focus : nullptr;
}

// The stricter gate, for commands whose keys could also mean something to a text field. No focused
// widget at all counts as not editing.
bool WorkspaceHistoryCommandResponder::canHandleEditingSensitiveCommands() const {
    if (!canHandleWindowCommands()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    return focus == nullptr || !isTextFocus(*focus);
}

// At least one device must remain: with a count of 1 this is false, with 2 it depends on a valid
// selection and on no mutation running.
bool WorkspaceHistoryCommandResponder::canRemoveDevice() const {
    return devices_ && !devices_->isMutating() && devices_->deviceCount() >= 2 &&
           devices_->hasValidSelection();
}

// Needs no selection, unlike removal, since the reset concerns the layout of all devices; a single
// device has nothing to be arranged against.
bool WorkspaceHistoryCommandResponder::canResetLayout() const {
    return devices_ && devices_->deviceCount() >= 2 && !devices_->isMutating();
}

// Answers for one menu item without changing anything. Check marks are set independently of the
// gates, so an item can be disabled and still show its current state.
WorkspaceMenuItemValidation WorkspaceHistoryCommandResponder::validate(
    MirelWorkspaceMenuAction action) const {
    WorkspaceMenuItemValidation validation;
    const bool windowGate = canHandleWindowCommands();
    const bool editingGate = windowGate && canHandleEditingSensitiveCommands();

    if (const auto destination = inspectorDestination(action)) {
        validation.isChecked =
            presentation_ && presentation_->inspectorDestination() == *destination;
        // Only the history destination needs a target of its own: without a history, its item is
        // disabled while the camera item still follows the window gate.
        validation.isEnabled =
            windowGate && (*destination != WorkspaceInspectorDestination::history || history_);
        return validation;
    }
    if (const auto navigation = navigationAction(action)) {
        validation.isEnabled =
            editingGate && playback_ && playback_->canNavigateWorkspaceTimeline(*navigation);
        return validation;
    }
    switch (action) {
        case Action::removeProject:
            validation.isEnabled = windowGate && canRemoveProject_;
            break;
        case Action::duplicateDevice:
            validation.isEnabled = editingGate && devices_ && devices_->canDuplicate();
            break;
        case Action::removeDevice:
            validation.isEnabled = editingGate && canRemoveDevice();
            break;
        case Action::resetDeviceLayout:
            validation.isEnabled = editingGate && canResetLayout();
            break;
        case Action::togglePlayback:
            // The title is chosen only when the command has a target and passes the gate;
            // otherwise the title key is left as it was constructed.
            if (editingGate && playback_) {
                validation.titleKey =
                    playback_->isPlaying() ? "workspace.timeline.pause" : "workspace.timeline.play";
                // Running playback can be paused even when canPlay() is false.
                validation.isEnabled = playback_->isPlaying() || playback_->canPlay();
            }
            break;
        case Action::presentExport:
            // Presenting needs an idle, settled workspace: a render in progress or an unstable
            // workspace disables the item even when the window gate passes.
            validation.isEnabled = windowGate && export_ && !export_->isExportPresented() &&
                                   !export_->isRendering() && export_->isWorkspaceStable();
            break;
        case Action::toggleInspector:
            validation.isChecked = presentation_ && presentation_->state().visibility.showsSidebar;
            validation.isEnabled = windowGate;
            break;
        case Action::toggleTimeline:
            validation.isChecked = presentation_ && presentation_->state().visibility.showsTimeline;
            validation.isEnabled = windowGate;
            break;
        case Action::togglePreview:
            validation.isChecked = presentation_ && presentation_->state().isPreviewMode();
            validation.isEnabled = windowGate;
            break;
        default:
            break;
    }
    return validation;
}

bool WorkspaceHistoryCommandResponder::canPerform(MirelWorkspaceMenuAction action) const {
    return validate(action).isEnabled;
}

// Checks again instead of relying on an earlier validate(), since the focus, the modal state or
// the targets may have changed since the menu was shown.
void WorkspaceHistoryCommandResponder::perform(MirelWorkspaceMenuAction action) {
    using PresentationAction = WorkspaceEditorPresentationAction;
    // The panel toggles and the inspector choices need only the window gate and the layout model.
    if (const auto destination = inspectorDestination(action)) {
        if (canHandleWindowCommands() && presentation_ && validate(action).isEnabled) {
            // Passing true is justified by the validate() call above, which already refused the
            // history destination when no history is set.
            presentation_->selectInspectorDestination(*destination, /*historyIsAvailable=*/true);
            Q_EMIT inspectorDestinationChosen();
        }
        return;
    }
    if (action == Action::toggleInspector || action == Action::toggleTimeline ||
        action == Action::togglePreview) {
        // The model is tested separately because validate() enables the toggles by the window gate
        // alone.
        if (!canHandleWindowCommands() || !presentation_) {
            return;
        }
        // Each toggle asks for the opposite of what is shown now: a visible sidebar leads to
        // hideSidebar, a hidden one to showSidebar.
        const auto& visibility = presentation_->state().visibility;
        if (action == Action::toggleInspector) {
            presentation_->apply(visibility.showsSidebar ? PresentationAction::hideSidebar
                                                         : PresentationAction::showSidebar);
        } else if (action == Action::toggleTimeline) {
            presentation_->apply(visibility.showsTimeline ? PresentationAction::hideTimeline
                                                          : PresentationAction::showTimeline);
        } else {
            presentation_->togglePreviewMode();
        }
        return;
    }
    // Also stands in for the null checks below: an enabled playback, device or export command
    // implies that playback_, devices_ or export_ is set.
    if (!validate(action).isEnabled) {
        return;
    }
    if (const auto navigation = navigationAction(action)) {
        playback_->navigateTimelineFromCommand(*navigation);
        return;
    }
    switch (action) {
        case Action::removeProject:
            if (onRequestProjectRemoval_) {
                onRequestProjectRemoval_();
            }
            break;
        case Action::duplicateDevice:
            devices_->duplicateSelected();
            break;
        case Action::removeDevice:
            devices_->removeSelected();
            break;
        case Action::resetDeviceLayout:
            devices_->resetLayout();
            break;
        case Action::togglePlayback:
            playback_->togglePlaybackFromCommand();
            break;
        case Action::presentExport:
            export_->presentExport();
            break;
        default:
            break;
    }
}

// A focused text editor answers alone. If it has nothing to undo the result is false, even when
// the project history has a step.
bool WorkspaceHistoryCommandResponder::canUndo() const {
    if (QWidget* editor = focusedTextEditorOfWindow()) {
        return hasWindowCommandConditions(/*requireExportClosed=*/false) &&
               textEditorCanStep(editor, /*redo=*/false);
    }
    return canHandleEditingSensitiveCommands() && history_ && history_->canUndo();
}

void WorkspaceHistoryCommandResponder::undo() {
    if (QWidget* editor = focusedTextEditorOfWindow()) {
        if (hasWindowCommandConditions(/*requireExportClosed=*/false)) {
            textEditorStep(editor, /*redo=*/false);
        }
        // Returns whether or not the field took a step, so that undoing in text never reaches the
        // project history by accident.
        return;
    }
    // The history ignores a step asked for while it is still navigating.
    if (canHandleEditingSensitiveCommands() && history_) {
        history_->undo();
    }
}

bool WorkspaceHistoryCommandResponder::canRedo() const {
    if (QWidget* editor = focusedTextEditorOfWindow()) {
        return hasWindowCommandConditions(/*requireExportClosed=*/false) &&
               textEditorCanStep(editor, /*redo=*/true);
    }
    return canHandleEditingSensitiveCommands() && history_ && history_->canRedo();
}

// Mirrors undo(), with the same precedence for a focused text editor.
void WorkspaceHistoryCommandResponder::redo() {
    if (QWidget* editor = focusedTextEditorOfWindow()) {
        if (hasWindowCommandConditions(/*requireExportClosed=*/false)) {
            textEditorStep(editor, /*redo=*/true);
        }
        return;
    }
    if (canHandleEditingSensitiveCommands() && history_) {
        history_->redo();
    }
}

// Lets an owner announce a change that none of the observed objects reports.
void WorkspaceHistoryCommandResponder::refreshValidation() {
    Q_EMIT validationChanged();
}

// Watches two objects: the widget for signs of a new native handle, and the handle for key
// presses.
bool WorkspaceHistoryCommandResponder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::WinIdChange:
            case QEvent::PlatformSurface:
                watchWindowHandle();
                break;
            default:
                break;
        }
        // The window's own events are only observed, so they continue to the widget.
        return false;
    }
    if (watched == windowHandle_ && event->type() == QEvent::KeyPress) {
        return handleKeyPress(static_cast<QKeyEvent*>(event));
    }
    return false;
}

// Sees every key press of the window before its widgets do. Returns true to consume the event.
bool WorkspaceHistoryCommandResponder::handleKeyPress(QKeyEvent* event) {
    if (window_.isNull()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kCommandModifiers;
    // In a text field this gate fails and Ctrl+Z goes on to the field. Otherwise Ctrl+Z undoes and
    // Ctrl+Shift+Z redoes, while plain Z and Ctrl+Alt+Z fall through to the delete test, which
    // passes them.
    if (event->key() == Qt::Key_Z && canHandleEditingSensitiveCommands()) {
        const bool hasControl = modifiers.testFlag(Qt::ControlModifier);
        const bool hasOtherModifier =
            modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier);
        if (hasControl && !hasOtherModifier) {
            // Held keys step once: the repeats are swallowed.
            if (!event->isAutoRepeat() && history_) {
                modifiers.testFlag(Qt::ShiftModifier) ? history_->redo() : history_->undo();
            }
            // Consumed even when no history is set, so the focused widget does not see the
            // shortcut.
            return true;
        }
    }
    switch (deleteKeyAction(event)) {
        case DeleteKeyAction::pass:
            return false;
        case DeleteKeyAction::removeDevice:
            if (!event->isAutoRepeat()) {
                // Goes through perform() and so through the same validation as the menu item.
                perform(Action::removeDevice);
            }
            // Repeats are swallowed only while a device can be removed. If the first press brings
            // the count from 2 to 1, later repeats are passed to the widgets.
            return true;
        case DeleteKeyAction::resetLayout:
            if (!event->isAutoRepeat()) {
                perform(Action::resetDeviceLayout);
            }
            return true;
    }
    return false;
}

// Chooses what a delete key means now. Delete and Backspace are equivalent, and a command that is
// unavailable gives `pass`, so the key is left to the focused widget instead of being swallowed.
WorkspaceHistoryCommandResponder::DeleteKeyAction WorkspaceHistoryCommandResponder::deleteKeyAction(
    const QKeyEvent* event) const {
    if ((event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace) ||
        !canHandleEditingSensitiveCommands()) {
        return DeleteKeyAction::pass;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kCommandModifiers;
    // Ctrl+Shift, as the catalog's default: the desktop takes Ctrl+Alt+Delete for itself.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // With three devices and no mutation running, Ctrl+Shift+Backspace resets the layout; with
        // one device the same keys pass through.
        return canResetLayout() ? DeleteKeyAction::resetLayout : DeleteKeyAction::pass;
    }
    if (modifiers == Qt::NoModifier) {
        return canRemoveDevice() ? DeleteKeyAction::removeDevice : DeleteKeyAction::pass;
    }
    // The modifiers must match exactly, so Shift+Delete or Ctrl+Delete alone triggers nothing
    // here.
    return DeleteKeyAction::pass;
}

}  // namespace mirel::workspace
