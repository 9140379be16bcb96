/*
 * Keeps the whole text apart from what QLabel draws: a new text, a resize or a font change each
 * lead to updateShownText, which cuts the full text again to the current content width.
 */
#include "Mirel/Widgets/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace mirel::widgets {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored lets a layout make the label narrower than sizeHint, which measures the full text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == fullText_ && !text.isEmpty())
        return;
    fullText_ = text;
    setAccessibleName(text);
    updateShownText();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("M…M")), metrics.height());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(
        metrics.horizontalAdvance(fullText_) + contentsMargins().left() + contentsMargins().right(),
        metrics.height() + contentsMargins().top() + contentsMargins().bottom());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateShownText();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShownText();
}

void ElidedLabel::updateShownText() {
    const QString shown =
        QFontMetrics(font()).elidedText(fullText_, Qt::ElideMiddle, contentsRect().width());
    // QLabel's setText asks for a new layout, so an unchanged result is not set again from within
    // a resize.
    if (shown != text())
        setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace mirel::widgets
