/*
 * Sets text so that each digit takes a cell as wide as the font's widest digit, which keeps a
 * changing number from shifting its surroundings. Text between digits is measured and drawn in
 * whole runs at its natural width. Two sets of code do this: free functions with fractional
 * metrics for any painter, and the label with whole-pixel metrics. In each, measuring and drawing
 * split the text by the same loop and must stay in step, or aligned text would be misplaced.
 */
#include "Mirel/Widgets/TabularDigitsLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace mirel::widgets {

namespace {

// Just the ten ASCII digits, because the cell width is measured from these alone; `QChar::isDigit`
// would also accept digits of other scripts.
bool isDecimalDigit(QChar character) {
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

// Rounded up to a whole pixel, so a widest digit of 7.2 gives cells of 8.
int widestDigitAdvance(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return static_cast<int>(std::ceil(widest));
}

}  // namespace

int tabularDigitsTextWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const int digit = widestDigitAdvance(metrics);
    qreal width = 0;
    qsizetype runStart = 0;
    // The loop runs one step past the end to take in the last run. For "a12b" with a = 6.5, b = 7
    // and cells of 8: "a" and a cell at index 1, an empty run and a cell at 2, then "b" at the
    // end, 29.5 in all, returned as 30.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !isDecimalDigit(text.at(index))) {
            continue;
        }
        width += metrics.horizontalAdvance(text.mid(runStart, index - runStart));
        if (index < text.size()) {
            width += digit;
        }
        runStart = index + 1;
    }
    return static_cast<int>(std::ceil(width));
}

// Uses the painter's current font and pen. The text is centred vertically whatever the vertical
// flags say, and without a right or centre flag it starts at the left. Nothing is elided or
// clipped here, so text wider than the area runs past it.
void drawTextWithTabularDigits(QPainter& painter, const QRectF& area, Qt::Alignment alignment,
                               const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const int width = tabularDigitsTextWidth(painter.font(), text);
    qreal x = area.left();
    if (alignment & Qt::AlignRight) {
        x = area.right() - width;
    } else if (alignment & Qt::AlignHCenter) {
        x = area.left() + (area.width() - width) / 2;
    }
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const int digit = widestDigitAdvance(metrics);
    qsizetype runStart = 0;
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !isDecimalDigit(text.at(index))) {
            continue;
        }
        const QString run = text.mid(runStart, index - runStart);
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        if (index < text.size()) {
            const QChar character = text.at(index);
            // Centres the digit in its cell: one 5 wide in a cell of 8 starts 1.5 in.
            painter.drawText(
                QPointF(x + (digit - metrics.horizontalAdvance(character)) / 2, baseline),
                QString(character));
            x += digit;
        }
        runStart = index + 1;
    }
}

TabularDigitsLabel::TabularDigitsLabel(QWidget* parent) : QLabel(parent) {
    // The text is measured and painted character by character, so markup in it is to count as
    // plain characters.
    setTextFormat(Qt::PlainText);
}

int TabularDigitsLabel::digitAdvance() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

// Adds up the same whole-pixel advances by which `paintEvent` moves, so the width used for
// alignment matches what is drawn.
int TabularDigitsLabel::textWidth() const {
    const QFontMetrics metrics(font());
    const QString shown = text();
    const int digit = digitAdvance();
    int width = 0;
    qsizetype runStart = 0;
    for (qsizetype index = 0; index <= shown.size(); ++index) {
        if (index < shown.size() && !isDecimalDigit(shown.at(index))) {
            continue;
        }
        width += metrics.horizontalAdvance(shown.mid(runStart, index - runStart));
        if (index < shown.size()) {
            width += digit;
        }
        runStart = index + 1;
    }
    return width;
}

QSize TabularDigitsLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Adds the same margins that `paintEvent` takes off: a text of 40 with contents margins of 2
    // and a margin of 3 asks for 40 + 4 + 6 = 50.
    return {textWidth() + margins.left() + margins.right() + 2 * margin(),
            QFontMetrics(font()).height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize TabularDigitsLabel::minimumSizeHint() const {
    // The painting does not elide, so the label asks layouts for its full width as the least.
    return sizeHint();
}

void TabularDigitsLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    // An enabled label keeps the active colour even when its window is not the active one.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QFontMetrics metrics(font());
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Resolves leading and trailing for the layout direction, so a left-aligned label in a
    // right-to-left layout takes the right-hand branch below.
    const Qt::Alignment align =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int x = area.left();
    if (align & Qt::AlignRight) {
        // `QRect::right` is the last pixel inside, hence the 1: an area from 0 with width 100 and
        // a text of 30 gives 99 + 1 - 30 = 70.
        x = area.right() + 1 - textWidth();
    } else if (align & Qt::AlignHCenter) {
        x = area.left() + (area.width() - textWidth()) / 2;
    }
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const QString shown = text();
    const int digit = digitAdvance();
    qsizetype runStart = 0;
    for (qsizetype index = 0; index <= shown.size(); ++index) {
        if (index < shown.size() && !isDecimalDigit(shown.at(index))) {
            continue;
        }
        const QString run = shown.mid(runStart, index - runStart);
        painter.drawText(x, baseline, run);
        x += metrics.horizontalAdvance(run);
        if (index < shown.size()) {
            const QChar character = shown.at(index);
            // Whole-number division puts an odd spare pixel on the right: a 5-wide digit in a cell
            // of 8 has 1 before it and 2 after.
            painter.drawText(x + (digit - metrics.horizontalAdvance(character)) / 2, baseline,
                             QString(character));
            x += digit;
        }
        runStart = index + 1;
    }
}

}  // namespace mirel::widgets
