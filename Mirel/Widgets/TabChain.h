#pragma once

class QWidget;

namespace mirel::widgets {

// Qt chains a widget for Tab in the order widgets are made, so controls built after their
// neighbours (rows, pills, cards, pages made lazily) would come last in the window. This puts
// every widget inside `container` right after it in the chain, in the order they show: along
// each widget's layout, then the children placed by hand from top to bottom and left to right.
// Tab and Shift+Tab then walk the container's controls the way they read. Widgets in a window
// of their own (popups) keep their place.
void orderTabChain(QWidget& container);

// Moves `container` right after `anchor` in the chain, followed by the widgets inside it in the
// order they show (see `orderTabChain`).
void placeInTabChain(QWidget& anchor, QWidget& container);

// Keeps Tab and Shift+Tab inside `container` (a panel over the rest of its window): moves the
// focus to the next (or previous) control inside it in the order they show, coming round at the
// ends. A focus outside the container goes to its first (or last) control. False when the
// container holds no control that takes the focus by Tab.
bool moveFocusWithin(QWidget& container, bool next);

// Gives the focus to the first control inside `container` that takes it by Tab; false when
// there is none.
bool focusFirstWithin(QWidget& container);

}  // namespace mirel::widgets
