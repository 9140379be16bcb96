#include "Mirel/Dashboard/Views/DashboardCard.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {
constexpr int kPadding = 10;
constexpr int kTextHeight = 46;
// The picture's height for its width.
constexpr double kPictureAspect = 0.62;
}  // namespace

DashboardCard::DashboardCard(DashboardThumbnailLoader* loader, const std::string& placeholderSymbol,
                             QWidget* parent)
    : QAbstractButton(parent) {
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
    const int picture = static_cast<int>((width - 2 * kPadding) * kPictureAspect);
    return kPadding + picture + kTextHeight + kPadding / 2;
}

void DashboardCard::resizeEvent(QResizeEvent*) {
    const int innerWidth = std::max(0, width() - 2 * kPadding);
    const int picture = static_cast<int>(innerWidth * kPictureAspect);
    thumbnail_->setGeometry(kPadding, kPadding, innerWidth, picture);
    const int textTop = kPadding + picture + 6;
    int textWidth = innerWidth - 4;
    if (accessory_ != nullptr && !accessory_->isHidden()) {
        const QSize size = accessory_->sizeHint();
        accessory_->setGeometry(kPadding + innerWidth - size.width() - 2,
                                textTop + (38 - size.height()) / 2, size.width(), size.height());
        textWidth -= size.width() + 8;
    }
    title_->setGeometry(kPadding + 2, textTop, textWidth, 20);
    subtitle_->setGeometry(kPadding + 2, textTop + 20, textWidth, 18);
    if (bottomBar_ != nullptr) {
        bottomBar_->setGeometry(kCornerRadius / 2, height() - 5, width() - kCornerRadius, 3);
    }
    title_->setText(
        title_->fontMetrics().elidedText(title_->toolTip(), Qt::ElideRight, title_->width()));
    if (trailing_ != nullptr) {
        trailing_->move(width() - kPadding - trailing_->width() - 4, kPadding + 4);
        trailing_->raise();
    }
}

void DashboardCard::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    if (trailing_ != nullptr) {
        trailing_->setVisible(true);
    }
    update();
    QAbstractButton::enterEvent(event);
}

void DashboardCard::leaveEvent(QEvent* event) {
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
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = widgets::Palette::dashboardCard();
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (hovered_) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    painter.setPen(
        QPen(hasFocus() ? widgets::Palette::dashboardBlue() : widgets::Palette::dashboardBorder(),
             hasFocus() ? 1.5 : 1.0));
    painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
}

}  // namespace mirel::dashboard
