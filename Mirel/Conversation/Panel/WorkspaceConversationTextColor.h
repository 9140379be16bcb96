#pragma once

class QColor;
class QWidget;

namespace mirel::conversation {

// Draws the text of `widget` (a label, mostly) in `color`.
void setConversationTextColor(QWidget* widget, const QColor& color);

}  // namespace mirel::conversation
