#include "Mirel/Widgets/LineEditText.h"

#include <QLineEdit>
#include <algorithm>

namespace mirel::widgets {

void showTextKeepingSelection(QLineEdit& field, const QString& text) {
    if (field.text() == text)
        return;
    const bool wholeSelected = field.hasSelectedText() && field.selectedText() == field.text();
    const int start = field.hasSelectedText() ? field.selectionStart() : -1;
    const int end = field.hasSelectedText() ? field.selectionEnd() : -1;
    const int cursor = field.cursorPosition();
    field.setText(text);
    if (wholeSelected) {
        field.selectAll();
        return;
    }
    if (!field.hasFocus())
        return;
    const int size = static_cast<int>(text.size());
    // A part selected stays selected where it was, so typing replaces it there instead of
    // joining the new text; the cursor stays at the end of it where it was.
    if (start >= 0 && start < size) {
        const int kept = std::min(end, size);
        if (cursor <= start)
            field.setSelection(kept, start - kept);
        else
            field.setSelection(start, kept - start);
        return;
    }
    field.setCursorPosition(std::min(cursor, size));
}

}  // namespace mirel::widgets
