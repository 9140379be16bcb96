#pragma once

class QColor;
class QFont;
class QLabel;
class QString;
class QWidget;

namespace mirel::dashboard {

// A label of the dashboard drawn in `font` and `color`.
QLabel* makeDashboardLabel(const QString& text, const QFont& font, const QColor& color,
                           QWidget* parent);

}  // namespace mirel::dashboard
