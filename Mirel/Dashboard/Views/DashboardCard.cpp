#include "Mirel/Dashboard/Views/DashboardCard.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {
constexpr int kPadding = 10;
constexpr int kTextHeight = 46;
// The picture's height for its width.
constexpr double kPictureAspect = 0.62;
constexpr qreal kHoverLift = 2;
constexpr qreal kHoverGrowth = 0.008;
constexpr qreal kPressShrink = 0.015;
constexpr qreal kPressOpacity = 0.92;
// The hover shadow: black at 13 %, blurred over 12 points, 6 points down, approximated by rings.
constexpr qreal kShadowOpacity = 0.13;
constexpr int kShadowOffset = 6;
constexpr int kShadowRings = 6;

QEasingCurve easeOut() {
    return widgets::Motion::easeOut();
}
}  // namespace

DashboardCard::DashboardCard(DashboardThumbnailLoader* loader, const std::string& placeholderSymbol,
                             QWidget* parent)
    : QAbstractButton(parent),
      hover_(
          new DashboardAnimatedValue(DashboardAnimatedValue::kHoverMilliseconds, easeOut(), this)),
      press_(
          new DashboardAnimatedValue(DashboardAnimatedValue::kPressMilliseconds, easeOut(), this)) {
    // The press dim stays with reduced motion; only the shrink goes (see surfaceRect).
    press_->setKeepsMotionWhenReduced(true);
    const auto moved = [this] {
        layoutContent();
        update();
    };
    connect(hover_, &DashboardAnimatedValue::valueChanged, this, moved);
    connect(press_, &DashboardAnimatedValue::valueChanged, this, moved);
    connect(this, &QAbstractButton::pressed, this, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->animateTo(0); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    thumbnail_ = new DashboardThumbnailView(loader, placeholderSymbol, this);
    thumbnail_->setCornerRadius(kCornerRadius - 4);
    title_ = new QLabel(this);
    title_->setFont(widgets::DashboardTypography::font(13, QFont::DemiBold));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(widgets::DashboardTypography::font(11));
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette primary = title_->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title_->setPalette(primary);
    QPalette secondary = subtitle_->palette();
    secondary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextSecondary());
    subtitle_->setPalette(secondary);
}

void DashboardCard::setTitle(const QString& title) {
    title_->setText(title);
    title_->setToolTip(title);
    setAccessibleName(title);
    resizeEvent(nullptr);
}

void DashboardCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    resizeEvent(nullptr);
}

QString DashboardCard::title() const {
    return title_->toolTip();
}

QString DashboardCard::subtitle() const {
    return subtitle_->text();
}

QToolButton* DashboardCard::addTrailingAction(const std::string& symbol, const QString& label) {
    if (trailing_ == nullptr) {
        trailing_ = new QToolButton(this);
        trailing_->setAutoRaise(true);
        trailing_->setFixedSize(28, 28);
        trailing_->setCursor(Qt::PointingHandCursor);
        connect(trailing_, &QToolButton::clicked, this, &DashboardCard::trailingActionTriggered);
    }
    trailingSymbol_ = symbol;
    trailingLabel_ = label;
    trailing_->setIcon(widgets::Icons::icon(symbol, widgets::Palette::dashboardTextSecondary()));
    trailing_->setToolTip(label);
    trailing_->setAccessibleName(label);
    trailing_->setVisible(hovered_ || hasFocus());
    resizeEvent(nullptr);
    return trailing_;
}

void DashboardCard::setAccessory(QWidget* accessory) {
    delete accessory_;
    accessory_ = accessory;
    accessory_->setParent(this);
    resizeEvent(nullptr);
}

void DashboardCard::setBottomBar(QWidget* bar) {
    delete bottomBar_;
    bottomBar_ = bar;
    bottomBar_->setParent(this);
    resizeEvent(nullptr);
}

QSize DashboardCard::sizeHint() const {
    return {272, heightForWidth(272)};
}

int DashboardCard::heightForWidth(int width) const {
    const int surfaceWidth = width - 2 * kInsetX;
    const int picture = static_cast<int>((surfaceWidth - 2 * kPadding) * kPictureAspect);
    return kInsetTop + kPadding + picture + kTextHeight + kPadding / 2 + kInsetBottom;
}

qreal DashboardCard::hoverProgress() const {
    return hover_->value();
}

qreal DashboardCard::pressProgress() const {
    return press_->value();
}

QRectF DashboardCard::surfaceRect() const {
    const QRectF base = QRectF(rect()).adjusted(kInsetX, kInsetTop, -kInsetX, -kInsetBottom);
    if (widgets::Motion::isReduced()) {
        return base;
    }
    const qreal scale = (1 + kHoverGrowth * hover_->value()) * (1 - kPressShrink * press_->value());
    const QSizeF size = base.size() * scale;
    const QPointF center = base.center() - QPointF(0, kHoverLift * hover_->value());
    return {center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(),
            size.height()};
}

void DashboardCard::resizeEvent(QResizeEvent*) {
    layoutContent();
    title_->setText(
        title_->fontMetrics().elidedText(title_->toolTip(), Qt::ElideRight, title_->width()));
}

void DashboardCard::layoutContent() {
    // The content follows the surface as it lifts; its size stays that of the resting surface so
    // that text never reflows while the pointer moves.
    const QRectF surface = surfaceRect();
    const int left =
        kInsetX + static_cast<int>(std::lround(surface.center().x() - QRectF(rect()).center().x()));
    const int top = static_cast<int>(std::lround(
        surface.top() + (surface.height() - (height() - kInsetTop - kInsetBottom)) / 2));
    const int surfaceWidth = std::max(0, width() - 2 * kInsetX);
    const int surfaceHeight = std::max(0, height() - kInsetTop - kInsetBottom);
    const int innerWidth = std::max(0, surfaceWidth - 2 * kPadding);
    const int picture = static_cast<int>(innerWidth * kPictureAspect);
    thumbnail_->setGeometry(left + kPadding, top + kPadding, innerWidth, picture);
    const int textTop = top + kPadding + picture + 6;
    int textWidth = innerWidth - 4;
    if (accessory_ != nullptr && !accessory_->isHidden()) {
        const QSize size = accessory_->sizeHint();
        accessory_->setGeometry(left + kPadding + innerWidth - size.width() - 2,
                                textTop + (38 - size.height()) / 2, size.width(), size.height());
        textWidth -= size.width() + 8;
    }
    title_->setGeometry(left + kPadding + 2, textTop, textWidth, 20);
    subtitle_->setGeometry(left + kPadding + 2, textTop + 20, textWidth, 18);
    if (bottomBar_ != nullptr) {
        bottomBar_->setGeometry(left + kCornerRadius / 2, top + surfaceHeight - 5,
                                surfaceWidth - kCornerRadius, 3);
    }
    if (trailing_ != nullptr) {
        trailing_->move(left + surfaceWidth - kPadding - trailing_->width() - 4,
                        top + kPadding + 4);
        trailing_->raise();
    }
}

void DashboardCard::keyPressEvent(QKeyEvent* event) {
    // Return and Enter open the card as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DashboardCard::contextMenuEvent(QContextMenuEvent* event) {
    if (trailing_ == nullptr) {
        QAbstractButton::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* action =
        menu.addAction(widgets::Icons::icon(trailingSymbol_, widgets::Palette::dashboardDanger()),
                       trailing_->toolTip());
    if (menu.exec(event->globalPos()) == action) {
        Q_EMIT trailingActionTriggered();
    }
}

void DashboardCard::enterEvent(QEnterEvent* event) {
    hover_->animateTo(1);
    hovered_ = true;
    if (trailing_ != nullptr) {
        trailing_->setVisible(true);
    }
    update();
    QAbstractButton::enterEvent(event);
}

void DashboardCard::leaveEvent(QEvent* event) {
    hover_->animateTo(0);
    hovered_ = false;
    if (trailing_ != nullptr) {
        trailing_->setVisible(hasFocus());
    }
    update();
    QAbstractButton::leaveEvent(event);
}

void DashboardCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    const qreal hover = hover_->value();
    if (hover > 0) {
        // Soft shadow: rings of falling opacity around the surface moved down.
        painter.setPen(Qt::NoPen);
        const QRectF shadow = surface.translated(0, kShadowOffset * hover);
        for (int ring = kShadowRings; ring >= 1; --ring) {
            const qreal spread = ring * 1.0;
            QColor color(0, 0, 0);
            color.setAlphaF(kShadowOpacity * hover / kShadowRings);
            painter.setBrush(color);
            painter.drawRoundedRect(
                shadow.adjusted(-spread + 2, -spread + 2, spread - 2, spread - 2),
                kCornerRadius + spread, kCornerRadius + spread);
        }
    }
    painter.setOpacity(1 - (1 - kPressOpacity) * press_->value());
    const QRectF shape = surface.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = widgets::Palette::dashboardCard();
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (hovered_) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    painter.setPen(
        QPen(hasFocus() ? widgets::Palette::dashboardBlue() : widgets::Palette::dashboardBorder(),
             hasFocus() ? 2.0 : 1.0));
    painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
}

}  // namespace mirel::dashboard
