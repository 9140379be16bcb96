#pragma once

#include <QLabel>

namespace mirel::widgets {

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
