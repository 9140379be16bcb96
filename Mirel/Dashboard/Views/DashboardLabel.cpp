/*
 * Builds a text label with its colour set through the palette, and forces plain text so that
 * markup inside a name is shown literally.
 */
#include "Mirel/Dashboard/Views/DashboardLabel.h"

#include <QLabel>

namespace mirel::dashboard {

QLabel* makeDashboardLabel(const QString& text, const QFont& font, const QColor& color,
                           QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

}  // namespace mirel::dashboard
