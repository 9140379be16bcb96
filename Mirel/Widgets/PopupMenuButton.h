#pragma once

class QAbstractButton;
class QMenu;

namespace mirel::widgets {

// Gives `button` its menu `menu` (a child of the button), opened below it as a popup that runs no
// nested event loop: a click, Return, Space or Down opens it (the key also puts the first item
// under the keyboard), Escape closes it and the focus stays on the button. A reader's press or
// show-menu action returns at once with the menu showing. The button draws no menu indicator of
// Qt's, as none is set on it.
void attachPopupMenu(QAbstractButton* button, QMenu* menu);

// The menu `attachPopupMenu` gave `button`, or null.
QMenu* popupMenu(const QAbstractButton* button);

// Opens `button`'s menu below it and returns at once; `focusFirstItem` puts the first enabled
// item under the keyboard.
void openPopupMenu(QAbstractButton* button, bool focusFirstItem);

}  // namespace mirel::widgets
