#pragma once

class QLineEdit;
class QString;

namespace mirel::widgets {

// Shows `text` in a field that may have the focus without losing where the person is in it: a
// field whose whole text was selected (as Tab or a select-all leaves it, about to be typed over)
// has the new text selected, a part selected stays selected at the same place (cut at the new
// end), and a cursor keeps its place. Typing then replaces what is selected instead of joining
// the new text. Does nothing when the field already shows `text`.
void showTextKeepingSelection(QLineEdit& field, const QString& text);

}  // namespace mirel::widgets
