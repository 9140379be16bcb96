/*
 * Draws a rounded frame around a borderless line edit and eases that frame between resting,
 * hovered and focused looks. Focus and hover changes arrive as events and go through one refresh
 * step, which retargets two progress animations. Each animation tick returns to that step, which
 * tints the icon again and schedules a repaint. Painting and tinting both derive their colors from
 * the same blended look, so frame and icon stay in step.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceSearchField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

WorkspaceSearchField::WorkspaceSearchField(std::string promptKey, QWidget* parent)
    : QWidget(parent), promptKey_(std::move(promptKey)) {
    setAttribute(Qt::WA_Hover);
    setFixedHeight(40);
    setCursor(Qt::IBeamCursor);
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    // The magnifier only marks the field: no element of its own.
    widgets::markAccessibleHidden(icon_);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(widgets::Typography::font(13));
    // The transparent background lets the rounded fill painted by the parent show through the line
    // edit.
    edit_->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;").arg(Palette::textPrimary().name()));
    // Keyboard focus lands on the line edit, not on this widget, so its focus events have to be
    // watched from here.
    edit_->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    layout->addWidget(icon_);
    layout->addWidget(edit_, 1);
    widgets::Localization::shared().track(this, [this] {
        const QString prompt = widgets::localized(promptKey_);
        edit_->setPlaceholderText(prompt);
        edit_->setAccessibleName(prompt);
        setAccessibleName(prompt);
    });
    // QLineEdit's `textChanged` also fires for programmatic changes, so `setText` with a different
    // text reaches the caller's handler just as typing does.
    connect(edit_, &QLineEdit::textChanged, this, &WorkspaceSearchField::textChanged);
    focusProgress_ = new widgets::InteractionAnimation(0, this);
    hoverProgress_ = new widgets::InteractionAnimation(0, this);
    for (auto* progress : {focusProgress_, hoverProgress_})
        connect(progress, &widgets::InteractionAnimation::valueChanged, this,
                &WorkspaceSearchField::updateIcon);
    // Must come after both animations exist, because the icon color is computed from their values.
    updateIcon();
}

QString WorkspaceSearchField::text() const {
    return edit_->text();
}

void WorkspaceSearchField::setText(const QString& text) {
    edit_->setText(text);
}

bool WorkspaceSearchField::isFocused() const {
    return edit_->hasFocus();
}

QSize WorkspaceSearchField::sizeHint() const {
    return {240, 40};
}

// Focus outranks hover: with `focused` set, `hovered` changes nothing, which lets `blended` use a
// single focused look as its end point.
WorkspaceSearchField::Look WorkspaceSearchField::look(bool focused, bool hovered) {
    Look look;
    look.fill = withOpacity(Palette::control(), focused || hovered ? 1.0 : 0.88);
    if (focused) {
        look.border = Palette::workspaceSelectionBorder();
        look.borderWidth = 2;
    } else {
        look.border = withOpacity(Qt::white, hovered ? 0.18 : 0.1);
        look.borderWidth = 0.5;
    }
    look.icon = focused ? Palette::workspaceAccentEmphasis() : Palette::textSecondary();
    return look;
}

namespace {

QColor searchFieldMix(const QColor& from, const QColor& to, qreal t) {
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

}  // namespace

// Blends in two steps: hover first mixes the resting and hovered looks, then focus mixes that
// result towards the focused look. With focus 0.5 the border width is 0.5 + (2 - 0.5) * 0.5 =
// 1.25, whatever the hover.
WorkspaceSearchField::Look WorkspaceSearchField::blended(qreal focus, qreal hover) {
    if (focus <= 0 && hover <= 0)
        return look(false, false);
    const Look rest = look(false, false);
    const Look hovered = look(false, true);
    const Look focused = look(true, false);
    Look unfocused;
    unfocused.fill = searchFieldMix(rest.fill, hovered.fill, hover);
    unfocused.border = searchFieldMix(rest.border, hovered.border, hover);
    // Width and icon color are the same at rest and under hover, so they are copied rather than
    // mixed.
    unfocused.borderWidth = rest.borderWidth;
    unfocused.icon = rest.icon;
    Look result;
    // Focus wins over hover: the fill is full as soon as either state is reached.
    result.fill = searchFieldMix(unfocused.fill, focused.fill, focus);
    result.border = searchFieldMix(unfocused.border, focused.border, focus);
    result.borderWidth =
        unfocused.borderWidth + (focused.borderWidth - unfocused.borderWidth) * focus;
    result.icon = searchFieldMix(unfocused.icon, focused.icon, focus);
    // At full focus the exact look is returned, free of rounding from the color mixing.
    if (focus >= 1)
        return focused;
    return result;
}

WorkspaceSearchField::Look WorkspaceSearchField::presentedLook() const {
    return blended(focusProgress_->value(), hoverProgress_->value());
}

bool WorkspaceSearchField::isAnimating() const {
    return focusProgress_->isRunning() || hoverProgress_->isRunning();
}

void WorkspaceSearchField::updateIcon() {
    if (focusProgress_ != nullptr) {
        focusProgress_->animateTo(isFocused() ? 1 : 0);
        hoverProgress_->animateTo(isHovering_ ? 1 : 0);
    }
    // The color is baked into the pixmap, so it is rendered again for every step of the blend, at
    // the screen's pixel ratio to stay sharp.
    icon_->setPixmap(widgets::Icons::icon("magnifyingglass", presentedLook().icon)
                         .pixmap(QSize(13, 13), devicePixelRatioF()));
    update();
}

void WorkspaceSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look current = presentedLook();
    // A pen straddles its path, so insetting by half the width keeps the whole stroke inside the
    // widget: 1 for the focused border of 2.
    const qreal inset = current.borderWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    painter.fillPath(path, current.fill);
    painter.setPen(QPen(current.border, current.borderWidth));
    painter.drawPath(path);
}

void WorkspaceSearchField::mousePressEvent(QMouseEvent*) {
    // Reached for presses outside the line edit, such as on the margins or the icon.
    edit_->setFocus(Qt::MouseFocusReason);
}

void WorkspaceSearchField::enterEvent(QEnterEvent*) {
    isHovering_ = true;
    updateIcon();
}

void WorkspaceSearchField::leaveEvent(QEvent*) {
    isHovering_ = false;
    updateIcon();
}

bool WorkspaceSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateIcon();
    // The event is only observed; passing it on lets the line edit handle its own focus change.
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::workspace
