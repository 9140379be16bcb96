/*
 * Measures and paints a button made of an icon and a text. The size hint and the painting add up
 * the same parts, icon, gap and text, so a change to one needs the same change in the other. The
 * hover progress comes from a WorkspaceInspectorHoverState, and the backdrop from the static paint
 * function of WorkspaceInspectorHoverSurface.
 */
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"

#include <QPainter>
#include <QStyle>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::widgets {

WorkspaceInspectorHeaderActionButton::WorkspaceInspectorHeaderActionButton(QWidget* parent)
    : QAbstractButton(parent), hover_(new WorkspaceInspectorHoverState(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setIconSize(QSize(14, 14));
}

WorkspaceInspectorHeaderActionButton::WorkspaceInspectorHeaderActionButton(const QString& text,
                                                                           QWidget* parent)
    : WorkspaceInspectorHeaderActionButton(parent) {
    setText(text);
}

bool WorkspaceInspectorHeaderActionButton::isHovering() const {
    return hover_->isHovering();
}

qreal WorkspaceInspectorHeaderActionButton::currentOpacity() const {
    return isDown() ? WorkspaceInspectorIconButton::kPressedOpacity : 1.0;
}

// An icon of 14 and a text 50 wide give 14 + 6 + 50 + 16 = 86. The gap counts only when both are
// present; with neither, the button is 16 by 28.
QSize WorkspaceInspectorHeaderActionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = 0;
    int height = 0;
    if (!icon().isNull()) {
        width += iconSize().width();
        height = iconSize().height();
    }
    if (!text().isEmpty()) {
        if (width > 0)
            width += kIconSpacing;
        width += metrics.horizontalAdvance(text());
        height = qMax(height, metrics.height());
    }
    return QSize(width + 2 * kHorizontalPadding, qMax(height, kMinimumHeight));
}

QSize WorkspaceInspectorHeaderActionButton::minimumSizeHint() const {
    // The text is not elided when painted, so a narrower button would have no room for it.
    return sizeHint();
}

void WorkspaceInspectorHeaderActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so backdrop, outline, icon and text all fade together while
    // pressed.
    painter.setOpacity(currentOpacity());
    WorkspaceInspectorHoverSurface::paint(painter, QRectF(rect()), false,
                                          isEnabled() ? hover_->progress() : 0);
    if (hasFocus()) {
        // Keyboard focus is outlined like a focused switch.
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                WorkspaceInspectorHoverSurface::kCornerRadius,
                                WorkspaceInspectorHoverSurface::kCornerRadius);
    }

    // The content is centred as a whole; in a right-to-left layout the icon follows the text.
    const QFontMetrics metrics(font());
    const bool hasIcon = !icon().isNull();
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int contentWidth = (hasIcon ? iconSize().width() : 0) +
                             (hasIcon && textWidth > 0 ? kIconSpacing : 0) + textWidth;
    // With a width of 100 and content of 70, x is 15: the icon starts at 15 and the text at 35.
    // Mirrored inside the content box for right-to-left, the text starts at 15 and the icon at 71.
    int x = (width() - contentWidth) / 2;
    const QRect content(x, 0, contentWidth, height());
    QRect iconRect;
    QRect textRect;
    if (hasIcon) {
        iconRect =
            QRect(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height());
        // For an icon alone this gap is not part of contentWidth, which does no harm because no
        // text is drawn then.
        x += iconSize().width() + kIconSpacing;
    }
    textRect = QRect(x, 0, textWidth, height());
    if (hasIcon) {
        icon().paint(&painter, QStyle::visualRect(layoutDirection(), content, iconRect),
                     Qt::AlignCenter, QIcon::Normal);
    }
    if (textWidth > 0) {
        // Naming the Active group keeps the text colour the same when the button is disabled or
        // its window inactive.
        painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(QStyle::visualRect(layoutDirection(), content, textRect),
                         Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

}  // namespace mirel::widgets
