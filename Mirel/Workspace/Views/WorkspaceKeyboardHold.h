#pragma once

class QWidget;

namespace mirel::workspace {

// A widget that takes the keyboard focus for a control that cannot hold it for now (a field
// disabled while the value typed into it saves) names that control while it holds the focus, and
// names none once it lets go. The window's commands take the keys as that control's: where it is a
// text field, no editing command of the window (Play, the project's Undo, Delete) runs on them.
void setHoldsKeyboardFor(QWidget& holder, QWidget* control);

// The control `holder` holds the keyboard for; none when it holds none or the control is gone.
QWidget* keyboardHeldFor(const QWidget& holder);

}  // namespace mirel::workspace
