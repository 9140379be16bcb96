#pragma once

class QAbstractButton;
class QApplication;
class QLineEdit;
class QPainter;
class QRectF;
class QWidget;

namespace mirel::widgets {

// The keys that work the focused control, one rule for every window, by what the focused control
// is:
// - a button (any enabled `QAbstractButton` that is no choice) presses itself on Return, keypad
//   Enter and Space, before the window's shortcuts;
// - a choice (a check box, a radio button, or a button marked with `markChoice`: pill, switch)
//   takes Space, not Return; a checkable button that is no choice (a disclosure) is a button;
// - a field (a line edit, a spin box) commits on Return and keeps the focus; a text of several
//   lines keeps Return for its line break;
// - Return that no focused control takes runs only a default the window marks itself
//   (`markDefaultButton`; a disabled one takes the key and does nothing), never a push button made
//   the default (`QPushButton::isDefault`, `autoDefault`) elsewhere in the window;
// - Escape goes to the window (a dialog cancels, a sheet closes), except in a field marked with
//   `keepEscapeWhileModified` while it holds typed text.
// Space and Return on a focused button or choice reach it before the window's shortcuts (the
// window's Play shortcut does not start playback then). A control that takes the focus by key, by
// a shortcut or from the program is scrolled into view in every scroll area holding it.
// Idempotent; the application look installs it.
void installKeyboardActivation(QApplication& application);

// Scrolls every scroll area holding `widget` so that the widget and its focus ring show, the
// innermost first.
void scrollIntoView(QWidget& widget);

// Makes `button` the default action of the window it shows in: Return that the focused control
// leaves presses it while the focus is inside `scope` (an ancestor of the button; the whole window
// when none is given). Where several apply, the one closest to the focus.
void markDefaultButton(QAbstractButton& button, QWidget* scope = nullptr);

// Makes `button` a choice among others (a pill, a switch) or, with `choice` false, a button
// again: it takes Space, and Return goes on to the window's default.
void markChoice(QAbstractButton& button, bool choice = true);

// Escape in `field` while it holds typed text (`QLineEdit::isModified`) is the field's: no window
// shortcut and no enclosing window sees it. Only for a draft that closing the window would lose
// and that is to be kept.
void keepEscapeWhileModified(QLineEdit& field);

// Whether `widget` is such a field holding typed text now.
bool keepsEscape(const QWidget* widget);

// The keyboard focus ring of the kit's self-drawn controls: a line in the selection colour
// round `rect` with the given corner radius, drawn only while `widget` has the focus.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius);

}  // namespace mirel::widgets
