#include "Mirel/Widgets/WorkspaceInspectorScrollArea.h"

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"

namespace mirel::widgets {

bool WorkspaceInspectorScrollArea::focusNextPrevChild(bool next) {
    // QWidget's own step, skipping QScrollArea's, which scrolls whatever holds the focus then to
    // 50 points inside the view.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    QWidget* focused = focusWidget();
    if (focused != nullptr && widget() != nullptr && widget()->isAncestorOf(focused) &&
        keyboardHeldFor(*focused) == nullptr)
        scrollIntoView(*focused);
    return true;
}

}  // namespace mirel::widgets
