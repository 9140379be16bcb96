#pragma once

#include "Mirel/Widgets/Palette.h"

class QApplication;
class QObject;
class QPalette;
class QWidget;

class QIcon;

namespace mirel::widgets {

// Sets up the look every window starts from, once at start-up before any window exists: Qt's
// Fusion style (the same drawing on every desktop), the application font (Inter with Noto Sans
// CJK SC, 13 pixels), the light palette, dark tooltips, the interface texts (the embedded string
// tables, in the language Support holds) and the watch on the desktop's motion and appearance
// settings. No global style sheet is set: our controls paint themselves from Palette and
// Typography, and a style sheet would override the palette of every widget.
void applyApplicationLook(QApplication& application);

// The application's own icon (also the window icon once the look is applied).
QIcon applicationIcon();

// Gives a window (and the dialogs it opens) the palette of an appearance and records the
// appearance for `appearanceOf`. Workspace windows are always dark.
void applyWindowAppearance(QWidget& window, Appearance appearance);

// Gives a workspace popup (a window of its own, which takes the light application palette rather
// than its dark window's) the dark palette on the elevated panel colour, so its texts are light.
void applyWorkspacePopupLook(QWidget& popup);

// Gives `window` the platform's Close Window key (Ctrl+W): it closes the window as its close
// button does, through its own close handling and prompts, only while the window shows and is
// the one the key was delivered to (see WindowKeyRouting.h). The action is `owner`'s child.
void installCloseWindowShortcut(QWidget& window, QObject* owner);

// The Qt palette built from the named colours of an appearance: the dark workspace surfaces and
// texts, or the light dashboard ones.
QPalette paletteFor(Appearance appearance);

}  // namespace mirel::widgets
