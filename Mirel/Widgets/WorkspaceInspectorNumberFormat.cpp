/*
 * Writes numbers in one fixed form and reads them back in several. Both directions start from
 * effectiveLocale, which has grouping switched off; parse then falls back to looser readings, and
 * the first that gives a finite number wins.
 */
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"

#include <cmath>

namespace mirel::widgets {

QLocale WorkspaceInspectorNumberFormat::effectiveLocale() const {
    QLocale result = locale.value_or(QLocale());
    result.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return result;
}

QString WorkspaceInspectorNumberFormat::format(double value) const {
    const QLocale l = effectiveLocale();
    // A minimum above the maximum wins: 3 and 2 give three digits.
    const int maximum = std::max(maximumFractionDigits, minimumFractionDigits);
    // Rounded at the maximum, then trailing zeros removed down to the minimum.
    double rounded = value;
    if (std::isfinite(value)) {
        const double scale = std::pow(10.0, maximum);
        rounded = std::round(value * scale) / scale;
        if (rounded == 0)
            rounded = 0;  // no "-0"
    }
    QString text = l.toString(rounded, 'f', maximum);
    if (maximum > minimumFractionDigits) {
        const QString decimal = l.decimalPoint();
        const qsizetype point = text.indexOf(decimal);
        if (point >= 0) {
            qsizetype keep = text.size();
            // With digits 0 to 2, 2.5 is written "2.50" and cut to "2.5". For 3 the text "3.00"
            // shrinks to "3.", and the check after the loop drops the bare separator too.
            const qsizetype minimumEnd = point + decimal.size() + minimumFractionDigits;
            while (keep > minimumEnd && text.at(keep - 1) == l.zeroDigit().at(0))
                --keep;
            if (keep == point + decimal.size())
                keep = point;
            text.truncate(keep);
        }
    }
    return text;
}

std::optional<double> WorkspaceInspectorNumberFormat::parse(const QString& text) const {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    auto read = [](const QLocale& l, const QString& t) -> std::optional<double> {
        bool ok = false;
        const double value = l.toDouble(t, &ok);
        // Words such as "inf" or "nan" can convert successfully, hence the extra check.
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    };
    if (auto value = read(effectiveLocale(), trimmed))
        return value;
    // Grouping is tried before a comma may count as a decimal point, so "1,234" in an English
    // locale is 1234, not 1.234.
    QLocale grouped = locale.value_or(QLocale());
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    if (auto value = read(grouped, trimmed))
        return value;
    QString plain = trimmed;
    plain.replace(QChar(u','), QChar(u'.'));
    plain.replace(QChar(0x2212), QChar(u'-'));
    return read(QLocale::c(), plain);
}

}  // namespace mirel::widgets
