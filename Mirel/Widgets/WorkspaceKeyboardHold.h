#pragma once

class QKeyEvent;
class QWidget;

namespace mirel::widgets {

// A widget that takes the keyboard focus for a control that cannot hold it for now (a field
// disabled while the value typed into it saves, a block whose input is closed) names that control
// while it holds the focus, and names none once it lets go. The window's commands take the keys as
// that control's: where it is a text field, no editing command of the window (Play, the project's
// Undo, Delete) runs on them.
void setHoldsKeyboardFor(QWidget& holder, QWidget* control);

// The control `holder` holds the keyboard for; none when it holds none or the control is gone.
QWidget* keyboardHeldFor(const QWidget& holder);

// Whether `holder` holds the keyboard for a control that edits text: the keys are still that
// control's once it has gone, until the hold ends.
bool holdsKeyboardForText(const QWidget& holder);

// Whether `control` edits text: a line edit (also a spin box or an editable combo box) or a text
// edit.
bool controlEditsText(const QWidget& control);

// Whether a focused control takes `key` before the window's shortcuts: a text field (`editsText`)
// its typing, moving and editing keys (Space, arrows, Return, Escape, Backspace, its undo and redo
// among them), not the function keys; any other control Space and Return, which press it.
bool keyTakenBeforeShortcuts(bool editsText, const QKeyEvent& key);

}  // namespace mirel::widgets
