#include "Mirel/Widgets/LineEditText.h"

#include <QLineEdit>
#include <algorithm>

namespace mirel::widgets {

void showTextKeepingSelection(QLineEdit& field, const QString& text) {
    if (field.text() == text)
        return;
    const bool wholeSelected = field.hasSelectedText() && field.selectedText() == field.text();
    const int cursor = field.cursorPosition();
    field.setText(text);
    if (wholeSelected)
        field.selectAll();
    else if (field.hasFocus())
        field.setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

}  // namespace mirel::widgets
