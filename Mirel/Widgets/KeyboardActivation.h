#pragma once

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace mirel::widgets {

// Makes the focused control come before the window's shortcuts for the keys that work it: Space
// presses a focused button, switch or choice (the window's Play shortcut does not start playback
// then), and Return or Enter clicks a focused button that has no Return of its own (push buttons
// keep theirs, the dialog's default button). Idempotent; the application look installs it.
void installKeyboardActivation(QApplication& application);

// The keyboard focus ring of the kit's self-drawn controls: a line in the selection colour
// round `rect` with the given corner radius, drawn only while `widget` has the focus.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius);

}  // namespace mirel::widgets
