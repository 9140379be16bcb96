#pragma once

#include <QLabel>

class QPainter;

namespace mirel::widgets {

// The width `text` takes in `font` with monospaced digits (each decimal digit as wide as the
// font's widest digit).
int tabularDigitsTextWidth(const QFont& font, const QString& text);
// Draws one line of `text` in the painter's font with monospaced digits, each digit centred in
// its cell, placed in `area` by `alignment` (left, right or centred; vertically centred).
void drawTextWithTabularDigits(QPainter& painter, const QRectF& area, Qt::Alignment alignment,
                               const QString& text);

// A one-line label whose digits are drawn monospaced: each decimal digit takes the advance of the
// font's widest digit, centred in it, so a changing number does not shift or change width. Other
// characters keep their own advance. Read by assistive technologies as its text.
class TabularDigitsLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TabularDigitsLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width the text takes with monospaced digits, in the label's font.
    int textWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int digitAdvance() const;
};

}  // namespace mirel::widgets
