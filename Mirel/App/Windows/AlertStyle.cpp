/*
 * Styles a message box and then opens it, in two separate steps. prepareAlert takes the appearance
 * from the owning window and picks symbol, tint and text layout from it and the kind; openAlert
 * shows the box and settles which button has the focus. Neither keeps any state.
 */
#include "Mirel/App/Windows/AlertStyle.h"

#include <QLabel>
#include <QMessageBox>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::app {

namespace {
constexpr int kSymbolSize = 40;
constexpr int kTextMinimumWidth = 320;
}  // namespace

void prepareAlert(QMessageBox& alert, AlertKind kind) {
    // The parent may be a widget deep inside a window, so its top-level window is asked. An alert
    // without a parent falls back to light.
    QWidget* owner = alert.parentWidget() != nullptr ? alert.parentWidget()->window() : nullptr;
    const widgets::Appearance appearance =
        owner != nullptr ? widgets::appearanceOf(owner) : widgets::Appearance::light;
    widgets::applyWindowAppearance(alert, appearance);

    // These starting values are the warning look, so that case only breaks.
    std::string_view symbol = "exclamationmark.triangle";
    QColor tint = widgets::Palette::warning(appearance);
    switch (kind) {
        case AlertKind::warning:
            break;
        case AlertKind::destructive:
            symbol = "trash";
            tint = widgets::Palette::destructive(appearance);
            break;
        case AlertKind::information:
            symbol = "info.circle";
            tint = widgets::Palette::dashboardBlue();
            break;
    }
    // The size is in logical pixels: at a device pixel ratio of 2 the 40 point symbol is drawn
    // from 80 pixels and stays sharp.
    alert.setIconPixmap(widgets::Icons::icon(symbol, tint)
                            .pixmap(QSize(kSymbolSize, kSymbolSize), alert.devicePixelRatioF()));
    // Sentences are shown as they are, never read as markup.
    alert.setTextFormat(Qt::PlainText);
    // These are the object names Qt gives its own labels inside the box. The second label exists
    // only once an informative text was set, so a missing one is skipped.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = alert.findChild<QLabel*>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setMinimumWidth(kTextMinimumWidth);
        }
    }
}

void openAlert(QMessageBox& alert) {
    if (alert.defaultButton() == nullptr && alert.buttons().size() == 1) {
        if (auto* only = qobject_cast<QPushButton*>(alert.buttons().front())) {
            alert.setDefaultButton(only);
        }
    }
    // open() returns at once instead of waiting for an answer, so the alert has to outlive this
    // call.
    alert.open();
    alert.raise();
    alert.activateWindow();
    if (QPushButton* button = alert.defaultButton()) {
        button->setFocus(Qt::ActiveWindowFocusReason);
    }
}

}  // namespace mirel::app
