/*
 * Paints a toolbar button by hand from the state held in label_ and two animations, one for hover
 * and one for a change of symbol. Setters store a value and request a repaint, and those that can
 * alter the size also call updateGeometry so that the layout asks sizeHint again. Sizes come from
 * the label and colours from its surface, so paintEvent only has to place the symbol and title
 * inside them. Texts are looked up in updateTexts, which is registered to follow the interface
 * language.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarButton.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/PopupMenuButton.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::workspace {

WorkspaceToolbarButton::WorkspaceToolbarButton(std::string symbolName, std::string titleKey,
                                               std::string helpKey, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), helpKey_(std::move(helpKey)) {
    label_.titleKey = std::move(titleKey);
    // Tab reaches the button, but a click does not take the keyboard focus away from the widget
    // that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    hover_ = new widgets::InteractionAnimation(0, this);
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    // Starts at 1, the finished state, so the first symbol is drawn at full strength without a
    // fade.
    symbolChange_ = new widgets::InteractionAnimation(1, this);
    connect(symbolChange_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
}

WorkspaceToolbarButton::~WorkspaceToolbarButton() = default;

void WorkspaceToolbarButton::setSymbolName(std::string symbolName) {
    if (symbolName == symbolName_) {
        return;
    }
    // The old name must be saved before it is overwritten, as paintEvent draws both during the
    // fade. A change in the middle of a fade starts over, from the symbol that was just fading in.
    previousSymbolName_ = std::move(symbolName_);
    symbolName_ = std::move(symbolName);
    symbolChange_->jumpTo(0);
    symbolChange_->animateTo(1);
    update();
}

void WorkspaceToolbarButton::setSymbolPixelSize(int pixelSize) {
    symbolPixelSize_ = pixelSize;
    update();
}

void WorkspaceToolbarButton::setProminent(bool prominent) {
    label_.isProminent = prominent;
    update();
}

void WorkspaceToolbarButton::setLabelGeometry(double height, double horizontalPadding,
                                              double cornerRadius) {
    label_.height = height;
    label_.horizontalPadding = horizontalPadding;
    label_.cornerRadius = cornerRadius;
    // Height and padding enter sizeHint, so a repaint alone would leave the button at its old
    // size.
    updateGeometry();
    update();
}

void WorkspaceToolbarButton::setSelected(bool selected) {
    label_.isSelected = selected;
    update();
}

void WorkspaceToolbarButton::setIdleForegroundColor(std::optional<QColor> colour) {
    label_.idleForegroundColor = std::move(colour);
    update();
}

void WorkspaceToolbarButton::setLabelStyle(std::optional<WorkspaceToolbarLabelStyle> style) {
    if (label_.labelStyle == style) {
        return;
    }
    label_.labelStyle = style;
    updateGeometry();
    update();
}

void WorkspaceToolbarButton::setMenu(QMenu* menu) {
    menu_ = menu;
    // Opened as a popup below the button (a click, Return, Space or Down), which returns at once.
    widgets::attachPopupMenu(this, menu);
}

QSize WorkspaceToolbarButton::sizeHint() const {
    // Measured with the font paintEvent uses and rounded up, so that a width such as 63.2 gets 64
    // and the title is not elided for want of a fraction.
    const double titleWidth =
        QFontMetricsF(widgets::Typography::workspaceChromeLabel()).horizontalAdvance(title_);
    return label_.size(std::ceil(titleWidth)).toSize();
}

void WorkspaceToolbarButton::updateTexts() {
    title_ = widgets::localized(label_.titleKey);
    const QString help = widgets::localized(helpKey_);
    setToolTip(help);
    setAccessibleName(help);
    updateGeometry();
    update();
}

void WorkspaceToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The surface's own hover flag plays no part here; the animation value replaces it.
    const auto surface = label_.surface();
    // A disabled control never shows its hover look.
    const auto colours = surface.colours(isEnabled() ? hover_->value() : 0);
    surface.paint(painter, QRectF(rect()), colours);

    const bool showsTitle = label_.showsTitle();
    const double iconFrame = WorkspaceToolbarControlLabel::kIconFrame;
    const double contentWidth = showsTitle ? width() - 2 * label_.horizontalPadding : iconFrame;
    // Without a title the icon frame is centred, so a 46 wide button puts it at 13.5; with one,
    // content starts after the padding.
    double x = showsTitle ? label_.horizontalPadding : (width() - iconFrame) / 2;
    if (label_.showsIcon()) {
        const QRectF frame(x, (height() - iconFrame) / 2, iconFrame, iconFrame);
        // The symbol may differ in size from the 19 point frame, so it is centred on the frame and
        // rounded to whole coordinates. In a 46 by 38 button a 17 pixel symbol goes to 15, 11.
        const QRect symbol(
            static_cast<int>(std::round(frame.center().x() - symbolPixelSize_ / 2.0)),
            static_cast<int>(std::round(frame.center().y() - symbolPixelSize_ / 2.0)),
            symbolPixelSize_, symbolPixelSize_);
        const double change = symbolChange_->value();
        // At a value of 0.25 the old symbol is drawn at opacity 0.75 and the new one at 0.25.
        if (change < 1 && !previousSymbolName_.empty()) {
            painter.setOpacity(1 - change);
            widgets::Icons::icon(previousSymbolName_, colours.foreground).paint(&painter, symbol);
        }
        painter.setOpacity(change);
        widgets::Icons::icon(symbolName_, colours.foreground).paint(&painter, symbol);
        // Full opacity is restored so that the title and focus ring do not fade with the symbol.
        painter.setOpacity(1);
        x += iconFrame + label_.spacing();
    }
    if (showsTitle) {
        painter.setFont(widgets::Typography::workspaceChromeLabel());
        painter.setPen(colours.foreground);
        // What remains up to the right padding. At a width of 115 with icon and title, x is 39 and
        // the title gets 12 + 91 - 39 = 64; in a narrower button it is elided at the end.
        const double titleWidth = label_.horizontalPadding + contentWidth - x;
        const QString elided = painter.fontMetrics().elidedText(
            title_, Qt::ElideRight, static_cast<int>(std::floor(titleWidth)));
        painter.drawText(QRectF(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         elided);
    }
    widgets::paintFocusRing(painter, *this, QRectF(rect()), surface.cornerRadius);
}

void WorkspaceToolbarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (isEnabled()) {
        hover_->animateTo(1);
    }
}

void WorkspaceToolbarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->animateTo(0);
}

void WorkspaceToolbarButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Disabling resets the hover at once, so a button enabled again starts from its resting look
    // instead of a leftover highlight.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        hover_->jumpTo(0);
    }
}

}  // namespace mirel::workspace
