#pragma once

#include <QLabel>

namespace mirel::widgets {

// A one-line label for names that may be longer than its column (stored file names, project or
// device names): it never asks for more width than a few characters, draws the text elided in
// the middle when narrowed, and shows the whole text as its tooltip whenever it is elided.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // The text as drawn at the current width.
    QString shownText() const { return text(); }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateShownText();

    QString fullText_;
};

}  // namespace mirel::widgets
