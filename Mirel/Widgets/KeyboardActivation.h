#pragma once

class QAbstractButton;
class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace mirel::widgets {

// The keys that work the focused control, one rule for every window. Space presses a focused
// button, switch or choice before the window's shortcuts (the window's Play shortcut does not
// start playback then). Return or Enter goes to the focused control first (a field commits its
// text; a push button answers it as its dialog wants); what it leaves runs the window's default
// action wherever the focus is (a button marked with `markDefaultButton` or a push button made the
// default; a disabled one takes the key and does nothing); in a window with no default action a
// focused button presses. A multi-line text field keeps Return. Escape in a line field holding
// typed text (`QLineEdit::isModified`) is the field's: no window shortcut and no enclosing window
// sees it. A control that takes the focus by key, by a shortcut or from the program is scrolled
// into view in every scroll area holding it. Idempotent; the application look installs it.
void installKeyboardActivation(QApplication& application);

// Scrolls every scroll area holding `widget` so that the widget and its focus ring show, the
// innermost first.
void scrollIntoView(QWidget& widget);

// Makes `button` the default action of the window it shows in (see above).
void markDefaultButton(QAbstractButton& button);

// The keyboard focus ring of the kit's self-drawn controls: a line in the selection colour
// round `rect` with the given corner radius, drawn only while `widget` has the focus.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius);

}  // namespace mirel::widgets
