/*
 * Draws a reset button in one of two shapes fixed at construction: a text pill as wide as its
 * label, or a square with an arrow icon. The label comes from the localization, which is given
 * updateTexts as its callback; the size hint and the painting then work from the stored text and
 * font. Enabled, pressed, hover and focus states are read at paint time.
 */
#include "Mirel/Widgets/WorkspaceInspectorResetButton.h"

#include <QEvent>
#include <QPainter>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

namespace mirel::widgets {

namespace {
constexpr char kResetKey[] = "workspace.inspector.reset";
constexpr qreal kPressedOpacity = 0.72;
constexpr qreal kPillOpacity = 0.72;
constexpr int kTextPadding = 12;
}  // namespace

WorkspaceInspectorResetButton::WorkspaceInspectorResetButton(bool usesTextLabel, QWidget* parent)
    : QAbstractButton(parent),
      usesTextLabel_(usesTextLabel),
      hover_(new WorkspaceInspectorHoverState(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The font matters without a label too: paintEvent takes the icon's side from its height.
    setFont(usesTextLabel ? Typography::font(13, QFont::Medium)
                          : Typography::font(12, QFont::DemiBold));
    Localization::shared().track(this, [this] { updateTexts(); });
}

void WorkspaceInspectorResetButton::updateTexts() {
    const QString text = localized(kResetKey);
    // Set in the icon shape as well, where it is not drawn but still serves as tooltip and
    // accessible name.
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    // The pill's width follows the text, so a new language needs a new layout.
    updateGeometry();
}

QColor WorkspaceInspectorResetButton::contentColour() const {
    return isEnabled() ? Palette::textPrimary() : withOpacity(Palette::textDisabled(), 0.52);
}

QSize WorkspaceInspectorResetButton::sizeHint() const {
    if (!usesTextLabel_)
        return QSize(kSide, kSide);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // A label 40 wide gives 40 + 2 × 12 = 64.
    return QSize(textWidth + 2 * kTextPadding, kSide);
}

void WorkspaceInspectorResetButton::changeEvent(QEvent* event) {
    // Both the content colour and the hover look depend on the enabled state.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void WorkspaceInspectorResetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, on top of the alpha a colour already has, so the pill
    // fades further while pressed.
    painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
    const QRectF frame = QRectF(rect());
    if (usesTextLabel_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Palette::control(), kPillOpacity));
        painter.drawRoundedRect(frame, WorkspaceInspectorHoverSurface::kCornerRadius,
                                WorkspaceInspectorHoverSurface::kCornerRadius);
    }
    // Comes after the pill, which would otherwise cover the highlight. A disabled button passes 0
    // whatever the hover progress is.
    WorkspaceInspectorHoverSurface::paint(painter, frame, false,
                                          isEnabled() ? hover_->progress() : 0);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
        // The brush is cleared because the pill's fill may still be set and would paint over the
        // highlight.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5),
                                WorkspaceInspectorHoverSurface::kCornerRadius,
                                WorkspaceInspectorHoverSurface::kCornerRadius);
    }
    const QColor colour = contentColour();
    if (usesTextLabel_) {
        painter.setPen(colour);
        painter.setFont(font());
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    const int side = QFontMetrics(font()).height();
    const QRect target(static_cast<int>(frame.center().x() - side / 2.0),
                       static_cast<int>(frame.center().y() - side / 2.0), side, side);
    // Requested on each paint in the current colour, so the icon follows the enabled state.
    Icons::icon("arrow.counterclockwise", colour).paint(&painter, target);
}

}  // namespace mirel::widgets
