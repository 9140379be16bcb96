#pragma once

class QLineEdit;
class QString;

namespace mirel::widgets {

// Shows `text` in a field that may have the focus without losing where the person is in it: a
// field whose whole text was selected (as Tab or a select-all leaves it, about to be typed over)
// has the new text selected, and a cursor keeps its place. Typing then replaces the new text, not
// joins it. Does nothing when the field already shows `text`.
void showTextKeepingSelection(QLineEdit& field, const QString& text);

}  // namespace mirel::widgets
