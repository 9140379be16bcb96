/*
 * Provides the shared colours, two self-painted buttons and the capsule shown while a project
 * opens. The colours are forwarded from the common palette at each call. The buttons store what to
 * draw and derive both their size hint and their painting from it, while the hover effect is
 * attached in their constructors. The capsule runs on two animations: one turns the spinner, the
 * other moves presence_, and paintEvent reads both values. setShown decides the direction, and the
 * show and hide events start and stop the spinner.
 */
#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "Mirel/Widgets/DesktopPreferences.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::notifications {

using widgets::Palette;

QColor DashboardOverlayPalette::surface() {
    return Palette::dashboardCard();
}
QColor DashboardOverlayPalette::primary() {
    return Palette::dashboardTextPrimary();
}
QColor DashboardOverlayPalette::secondary() {
    return Palette::dashboardTextSecondary();
}
QColor DashboardOverlayPalette::tertiary() {
    return Palette::dashboardTextTertiary();
}
QColor DashboardOverlayPalette::message() {
    // Pinned to the light appearance, whatever appearance is in use elsewhere.
    return Palette::messageText(widgets::Appearance::light);
}
QColor DashboardOverlayPalette::border() {
    return Palette::dashboardBorder();
}
QColor DashboardOverlayPalette::subtle() {
    return Palette::dashboardHighlight();
}
QColor DashboardOverlayPalette::blue() {
    return Palette::dashboardBlue();
}
QColor DashboardOverlayPalette::blueSurface() {
    return Palette::dashboardLayerBlue();
}
QColor DashboardOverlayPalette::red() {
    return Palette::dashboardDanger();
}
QColor DashboardOverlayPalette::redSurface() {
    return Palette::dashboardDangerSoft();
}

DashboardPlainButton::DashboardPlainButton(qreal cornerRadius, DashboardButtonHoverTone tone,
                                           QWidget* parent)
    : QAbstractButton(parent), cornerRadius_(cornerRadius) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    widgets::applyDashboardPlainButtonStyle(*this, cornerRadius, tone);
}

// Shares tint_ with setLabel, so the later call decides the colour. A symbol takes precedence over
// text when painting. A repaint is enough here, because the size hint does not depend on the
// symbol.
void DashboardPlainButton::setSymbol(std::string symbol, qreal pointSize, const QColor& tint) {
    symbol_ = std::move(symbol);
    symbolSize_ = pointSize;
    tint_ = tint;
    update();
}

void DashboardPlainButton::setLabel(const QString& text, const QFont& font, const QColor& tint,
                                    int horizontalPadding) {
    setText(text);
    labelFont_ = font;
    tint_ = tint;
    padding_ = horizontalPadding;
    // Has to come after the font and padding are stored, since sizeHint reads both when the layout
    // asks again.
    updateGeometry();
    update();
}

// Measures with labelFont_, the font used for drawing, not the widget's font(). A text 50 wide
// with a padding of 9 gives 68 by 32; without text the button is a square of 32.
QSize DashboardPlainButton::sizeHint() const {
    if (!text().isEmpty()) {
        return {QFontMetrics(labelFont_).horizontalAdvance(text()) + 2 * padding_, 32};
    }
    return {32, 32};
}

void DashboardPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    // fill_ starts as an invalid colour, so nothing is filled until setFill is called with a valid
    // one.
    if (fill_.isValid()) {
        painter.fillPath(shape, fill_);
    }
    if (!symbol_.empty()) {
        // The default size 13 gives 16.9, rounded to 17. In a button 32 wide the integer halves
        // put the icon at 16 - 8 = 8, leaving 7 on its right.
        const int side = qRound(symbolSize_ * 1.3);
        const QRect iconRect(width() / 2 - side / 2, height() / 2 - side / 2, side, side);
        widgets::Icons::icon(symbol_, tint_).paint(&painter, iconRect);
    } else {
        painter.setFont(labelFont_);
        painter.setPen(tint_);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

DashboardOverlayPrimaryButton::DashboardOverlayPrimaryButton(const QString& text,
                                                             std::string symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(text);
    setFont(widgets::DashboardTypography::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // The radius of 10 matches the shape filled in paintEvent; the two have to change together.
    widgets::DashboardButtonHoverModifier::apply(*this, 10, DashboardButtonHoverTone::inverted);
}

QColor DashboardOverlayPrimaryButton::fillColor(bool pressed) {
    return pressed ? QColor(42, 42, 42) : DashboardOverlayPalette::primary();
}

QSize DashboardOverlayPrimaryButton::sizeHint() const {
    // An icon of 14 and a gap of 6, plus 14 of padding on each side. With an icon and a text 40
    // wide the hint is 88; paintEvent then starts at (88 - 40 - 20) / 2 = 14 and the text at 34.
    // The same widths are repeated there.
    const int iconWidth = symbol_.empty() ? 0 : 14 + 6;
    return {QFontMetrics(font()).horizontalAdvance(text()) + iconWidth + 28, 36};
}

void DashboardOverlayPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = isDown() ? 0.992 : 1.0;
    // Moves the origin to the centre for the scaling and back again, so that a pressed button
    // shrinks evenly and not towards its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fillColor(isDown()));
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int iconWidth = symbol_.empty() ? 0 : 14 + 6;
    int x = (width() - textWidth - iconWidth) / 2;
    if (!symbol_.empty()) {
        widgets::Icons::icon(symbol_, Qt::white)
            .paint(&painter, QRect(x, height() / 2 - 7, 14, 14));
        x += iconWidth;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

DashboardOpeningProjectStatus::DashboardOpeningProjectStatus(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.project.opening"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(widgets::DashboardTypography::font(12, QFont::Medium));
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // Loops without end; hideEvent is what stops it.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toReal();
        update();
    });
    transition_ = new QVariantAnimation(this);
    transition_->setDuration(160);
    transition_->setEasingCurve(QEasingCurve::OutCubic);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        presence_ = value.toReal();
        update();
    });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        // Entering and leaving end in the same signal, so shown_ tells whether the capsule should
        // now be hidden.
        if (!shown_) {
            hide();
        }
    });
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("notifications.openingProject"));
        updateGeometry();
        update();
    });
}

// shown_ changes at once, while presence_ follows over the animation. Calls that repeat the
// current state return early and so do not restart a running transition.
void DashboardOpeningProjectStatus::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    transition_->stop();
    const qreal target = shown ? 1.0 : 0.0;
    if (shown) {
        // show() comes before the isVisible test below, as a hidden widget would otherwise skip
        // its entrance. If an ancestor is hidden, isVisible stays false and the state is applied
        // without animation.
        show();
        raise();
    }
    if (widgets::DesktopPreferences::shared().reducesMotion() || !isVisible()) {
        presence_ = target;
        update();
        // No transition runs on this path, so its finished handler cannot do the hiding.
        if (!shown) {
            hide();
        }
        return;
    }
    // Starts from the present value, so a reversal halfway does not jump: leaving at 0.4 fades
    // from 0.4 to 0, again over the full 160 ms.
    transition_->setStartValue(presence_);
    transition_->setEndValue(target);
    transition_->start();
}

// Tied to visibility and not to setShown, so the spinner also rests while a parent is hidden.
void DashboardOpeningProjectStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spin_->start();
}

void DashboardOpeningProjectStatus::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spin_->stop();
}

QSize DashboardOpeningProjectStatus::sizeHint() const {
    const int textWidth =
        QFontMetrics(font()).horizontalAdvance(widgets::localized("notifications.openingProject"));
    // Padding 16, a spinner slot of 18, a gap of 12, the text and padding 16, plus the shadow
    // margin on both sides. A text 100 wide gives 198 by 76, with the capsule itself 162 by 40.
    return {16 + 18 + 12 + textWidth + 16 + 2 * kShadowMargin, 40 + 2 * kShadowMargin};
}

void DashboardOpeningProjectStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity and scale both come from presence_: at 0.5 the capsule is half transparent and drawn
    // at 0.98 of its size.
    painter.setOpacity(presence_);
    const qreal scale = 0.96 + 0.04 * presence_;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF capsule =
        QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    widgets::paintRoundedRectShadow(painter, capsule, 20, QColor(0, 0, 0, qRound(0.12 * 255)), 12,
                                    QPointF(0, 5));
    painter.setBrush(DashboardOverlayPalette::surface());
    painter.setPen(QPen(DashboardOverlayPalette::border(), 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    // The arc is 14 wide in its slot of 18, hence the extra 2 on the left.
    const QRectF spinner(capsule.left() + 16 + 2, capsule.center().y() - 7, 14, 14);
    painter.setPen(QPen(DashboardOverlayPalette::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive. The minus
    // sign makes the spinner turn clockwise, and the span of 270 degrees leaves a quarter open.
    painter.drawArc(spinner, qRound(-angle_ * 16), 270 * 16);
    painter.setPen(DashboardOverlayPalette::primary());
    painter.setFont(font());
    painter.drawText(
        QRectF(capsule.left() + 16 + 18 + 12, capsule.top(), capsule.width(), capsule.height()),
        Qt::AlignVCenter | Qt::AlignLeft, widgets::localized("notifications.openingProject"));
}

}  // namespace mirel::notifications
