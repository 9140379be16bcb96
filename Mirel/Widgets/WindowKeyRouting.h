#pragma once

class QApplication;
class QKeyEvent;
class QWidget;

namespace mirel::widgets {

// Keys act for the window they are delivered to. Qt matches a window's shortcuts against the
// window it takes as active, which is not always the one a key was sent to (a key addressed to a
// window by automation or remote input, or one that arrives while an activation is still under
// way), so a key meant for one window could run another window's command. While a key is
// delivered to a main window or dialog other than the active one, the routing keeps it from
// Qt's shortcut matching and runs the addressed window's own action for it, if it has one; a key
// sent to another window than the focused one works no control of the focused one.
// A repeat of a held key runs no action that takes no repeats, in any window, also when the
// platform reports it as a fresh press (a release and a press of the key at the same time).
// Idempotent; `installCloseWindowShortcut` installs it.
void installWindowKeyRouting(QApplication& application);

// On X11 a key the window system sent to another of our windows than the focused one (Qt hands
// every key to the focused window) is taken as that window's key, as above.
//
// The window the key being handled was delivered to, while the routing runs that window's action
// for it; none otherwise.
QWidget* routedKeyWindow();

// Whether `key`, delivered to a control of `delivered`'s window, was sent to another of our
// windows, which the routing takes it for: it then works no control of the window it was
// delivered to (Return or Space there would press a button the key was not meant for).
bool isKeyForAnotherWindow(const QKeyEvent& key, const QWidget& delivered);

// After `closed` is closed (by a key): unless the window system gave the keys to another window,
// the shown window that was active last takes them, so the next key reaches it at once. A window
// whose close is deferred (it fades out first) hands them on when it hides, if it has them then.
// The routing calls it for every main window or dialog the app closes while it takes the keys.
void activateNextWindowAfterClosing(QWidget* closed);

}  // namespace mirel::widgets
