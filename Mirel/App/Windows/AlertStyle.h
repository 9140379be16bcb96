#pragma once

class QMessageBox;

namespace mirel::app {

// What an alert is about, shown as its symbol in the shared look instead of the style's icon.
enum class AlertKind { warning, destructive, information };

// Dresses an alert in the shared look: the appearance of the window it belongs to (a dark
// workspace window gets a dark alert), the symbol of its kind, its texts as plain text, and a
// width that keeps its sentences on a few comfortable lines. Call once its texts are set.
void prepareAlert(QMessageBox& alert, AlertKind kind);

// Opens an alert as a sheet of its window and gives it the keyboard: its default button (the
// only one, when none is set) takes the focus, so Return and Escape answer it at once.
void openAlert(QMessageBox& alert);

}  // namespace mirel::app
