#include "Mirel/Widgets/ScrollBarLook.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QString>

namespace mirel::widgets {

namespace {

QString rgbaText(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

}  // namespace

void applyScrollBarLook(QScrollBar& bar, Appearance appearance) {
    const QString handle = rgbaText(Palette::textTertiary(appearance));
    const QString hover = rgbaText(Palette::textSecondary(appearance));
    // The style sheet is set on the bar alone, so the palette of the surrounding window stays
    // in force for everything else.
    bar.setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px 4px; }"
            "QScrollBar::handle { background: %1; border-radius: 3px; }"
            "QScrollBar::handle:vertical { min-height: 40px; }"
            "QScrollBar::handle:horizontal { min-width: 40px; }"
            "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(handle, hover));
}

void applyScrollBarLook(QAbstractScrollArea& area, Appearance appearance) {
    area.setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own (it would be an unnamed one with no visible focus): Tab goes to the
    // controls inside, and the area scrolls to the one focused.
    area.setFocusPolicy(Qt::NoFocus);
    applyScrollBarLook(*area.verticalScrollBar(), appearance);
    applyScrollBarLook(*area.horizontalScrollBar(), appearance);
}

}  // namespace mirel::widgets
