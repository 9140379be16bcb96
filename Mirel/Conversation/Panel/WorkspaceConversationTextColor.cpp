/*
 * Recolours one role on a copy of the widget's own palette, so its other colours stay as they
 * were.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationTextColor.h"

#include <QPalette>
#include <QWidget>

namespace mirel::conversation {

void setConversationTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace mirel::conversation
