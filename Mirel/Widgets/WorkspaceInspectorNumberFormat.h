#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace mirel::widgets {

// The number format of the inspectors' value fields and value texts: the locale's decimal
// separator, never a grouping separator, between `minimumFractionDigits` and
// `maximumFractionDigits` fraction digits (trailing zeros beyond the minimum are dropped).
struct WorkspaceInspectorNumberFormat {
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 2;
    // The locale to write in; the application's default locale when absent.
    std::optional<QLocale> locale;

    QString format(double value) const;
    // Lenient reading of typed text: surrounding spaces are ignored, the locale's own form is
    // tried first, then a comma or a point as the decimal separator, with or without the
    // locale's grouping. Nothing for text that is no number or not finite.
    std::optional<double> parse(const QString& text) const;

private:
    QLocale effectiveLocale() const;
};

}  // namespace mirel::widgets
