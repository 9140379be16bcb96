#include "Mirel/Dashboard/Views/DashboardRail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardLabel.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

using widgets::Palette;

constexpr int kRailCardWidth = 272;
constexpr int kRailSpacing = 16;
constexpr int kRailCardStep = kRailCardWidth + kRailSpacing;
// One notch of an ordinary mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

}  // namespace

QPushButton* makeSectionNavigationButton(const QString& title, std::function<void()> action,
                                         QWidget* parent) {
    // A blue grid icon in a 28-point square; the title is not drawn but names the button for
    // assistive technologies and in its tooltip.
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("dashboard.section.navigation"));
    button->setAccessibleName(title);
    button->setToolTip(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    button->setIcon(widgets::Icons::icon("square.grid.2x2", Palette::dashboardBlue()));
    button->setIconSize(QSize(17, 17));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; border-radius: 7px; padding: 0; }"));
    widgets::applyDashboardPlainButtonStyle(*button, 7, widgets::DashboardButtonHoverTone::accent,
                                            widgets::DashboardButtonHitArea::wholeRect);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

DashboardRail::DashboardRail(Header header, bool scrollsHorizontally, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.rail"));
    // A reader announces the section by its title (the page is rebuilt in a new language).
    setAccessibleName(header.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(header.spacing);

    auto* headerRow = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    QLabel* title = makeDashboardLabel(
        header.title, widgets::DashboardTypography::font(header.titleSize, header.titleWeight),
        Palette::dashboardTextPrimary(), this);
    widgets::markAccessibleHeading(title);
    titleRow->addWidget(title);
    if (header.detail) {
        titleRow->addWidget(makeDashboardLabel(
            *header.detail, widgets::DashboardTypography::font(10, QFont::Medium),
            Palette::dashboardTextTertiary(), this));
    }
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    if (header.subtitle) {
        titles->addWidget(makeDashboardLabel(*header.subtitle,
                                             widgets::DashboardTypography::font(12),
                                             Palette::dashboardTextTertiary(), this));
    }
    headerRow->addLayout(titles, 1);
    headerRow->setAlignment(titles, header.navigationAlignment);
    if (!header.actionTitle.isEmpty() && header.action) {
        navigation_ =
            makeSectionNavigationButton(header.actionTitle, std::move(header.action), this);
        headerRow->addWidget(navigation_, 0, header.navigationAlignment);
    }
    column->addLayout(headerRow);

    if (scrollsHorizontally) {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        // No Tab stop of its own (an unnamed one that shows no focus): Tab goes from card to
        // card, and the strip scrolls to the one focused.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->viewport()->setAutoFillBackground(false);
        row_ = new QWidget(scroll_);
        // The strip a reader passes through on the way to the cards is named as the rail is.
        for (QWidget* part : {static_cast<QWidget*>(scroll_), scroll_->viewport(), row_})
            part->setAccessibleName(header.title);
        row_->setAutoFillBackground(false);
        auto* cards = new QHBoxLayout(row_);
        cards->setContentsMargins(0, 2, 0, 10);
        cards->setSpacing(kRailSpacing);
        cards->addStretch(1);
        scroll_->setWidget(row_);
        // A scroll area clips what it holds, so the row is tall enough for a card with its hover
        // lift and shadow instead of letting cards draw past a shorter row.
        scroll_->setFixedHeight(260);
        scroll_->viewport()->installEventFilter(this);
        column->addWidget(scroll_);
        scrollAnimation_ = new QVariantAnimation(this);
        scrollAnimation_->setDuration(DashboardAnimatedValue::kPageMilliseconds);
        scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) {
                    scroll_->horizontalScrollBar()->setValue(value.toInt());
                });
    }
}

bool DashboardRail::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ == nullptr || watched != scroll_->viewport() || event->type() != QEvent::Wheel) {
        return QWidget::eventFilter(watched, event);
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = scroll_->horizontalScrollBar();
    if (bar->maximum() <= 0) {
        return false;  // nothing to scroll: the page scrolls instead
    }
    const QPoint pixels = wheel->pixelDelta();
    if (!pixels.isNull() && std::abs(pixels.x()) > std::abs(pixels.y())) {
        // A touchpad swipe sideways follows the fingers.
        scrollAnimation_->stop();
        bar->setValue(bar->value() - pixels.x());
        return true;
    }
    const QPoint angle = wheel->angleDelta();
    if (angle.x() == 0 && pixels.isNull() == false) {
        return false;  // a vertical touchpad swipe scrolls the page
    }
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    wheelRemainder_ += delta;
    const int steps = wheelRemainder_ / kWheelNotch;
    if (steps == 0) {
        return true;
    }
    wheelRemainder_ -= steps * kWheelNotch;
    const bool atEnd = steps < 0 ? bar->value() >= bar->maximum() : bar->value() <= 0;
    if (atEnd && scrollAnimation_->state() != QAbstractAnimation::Running) {
        wheelRemainder_ = 0;
        return false;  // past either end the page scrolls on
    }
    stepCards(-steps);
    return true;
}

void DashboardRail::stepCards(int cards) {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int from = scrollAnimation_->state() == QAbstractAnimation::Running
                         ? scrollAnimation_->endValue().toInt()
                         : bar->value();
    // Rest with a card's leading edge at the row's leading edge (or at the very end).
    const int aligned = (from + (cards > 0 ? 0 : kRailCardStep - 1)) / kRailCardStep;
    const int target = std::clamp((aligned + cards) * kRailCardStep, 0, bar->maximum());
    scrollAnimation_->stop();
    if (widgets::Motion::isReduced()) {
        bar->setValue(target);
        return;
    }
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

void DashboardRail::addItem(QWidget* item) {
    if (scroll_ == nullptr) {
        if (grid_ == nullptr) {
            grid_ = new DashboardResponsiveGrid(this);
            layout()->addWidget(grid_);
        }
        grid_->addItem(item);
        return;
    }
    item->setParent(row_);
    item->setFixedWidth(kRailCardWidth);
    if (item->hasHeightForWidth()) {
        item->setFixedHeight(item->heightForWidth(kRailCardWidth));
        scroll_->setFixedHeight(item->height() + 16);
    }
    auto* cards = static_cast<QHBoxLayout*>(row_->layout());
    cards->insertWidget(cards->count() - 1, item);
}

}  // namespace mirel::dashboard
