#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"

#include <QEasingCurve>
#include <QEvent>
#include <QRegion>
#include <QVariant>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Mirel/Widgets/Motion.h"

namespace mirel::dashboard {

namespace {

// Resize events of a window dragged by hand come in a steady stream; one within this span means
// the drag goes on.
constexpr qint64 kWindowResizeQuietMilliseconds = 300;

QRect interpolated(const QRect& from, const QRect& to, qreal progress) {
    const auto mix = [progress](int a, int b) {
        return a + static_cast<int>(std::lround((b - a) * progress));
    };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
            mix(from.height(), to.height())};
}

}  // namespace

DashboardResponsiveGrid::DashboardResponsiveGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardResponsiveGrid::addItem(QWidget* item) {
    item->setParent(this);
    item->show();
    items_.push_back(item);
    applyLayout();
    updateGeometry();
}

void DashboardResponsiveGrid::clear() {
    if (columnChange_ != nullptr) {
        columnChange_->stop();
    }
    for (QWidget* item : items_) {
        delete item;
    }
    items_.clear();
    updateGeometry();
}

int DashboardResponsiveGrid::columnCount(int width) {
    return std::clamp((width + kSpacing) / (kMinimumItemWidth + kSpacing), 1, kMaximumColumnCount);
}

bool DashboardResponsiveGrid::isAnimatingColumnChange() const {
    return columnChange_ != nullptr && columnChange_->state() == QAbstractAnimation::Running;
}

int DashboardResponsiveGrid::layoutItems(int width, std::vector<QRect>* places) const {
    if (items_.empty() || width <= 0) {
        return 0;
    }
    const int columns = columnCount(width);
    const int itemWidth = (width - (columns - 1) * kSpacing) / columns;
    if (places != nullptr) {
        places->clear();
        places->reserve(items_.size());
    }
    int top = 0;
    for (std::size_t rowStart = 0; rowStart < items_.size(); rowStart += columns) {
        int rowHeight = 0;
        const std::size_t rowEnd = std::min(items_.size(), rowStart + columns);
        for (std::size_t index = rowStart; index < rowEnd; ++index) {
            QWidget* item = items_[index];
            const int height = item->hasHeightForWidth() ? item->heightForWidth(itemWidth)
                                                         : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (places != nullptr) {
            for (std::size_t index = rowStart; index < rowEnd; ++index) {
                const int column = static_cast<int>(index - rowStart);
                places->emplace_back(column * (itemWidth + kSpacing), top, itemWidth, rowHeight);
            }
        }
        top += rowHeight + kSpacing;
    }
    return top - kSpacing;
}

int DashboardResponsiveGrid::heightForWidth(int width) const {
    return layoutItems(width, nullptr);
}

QSize DashboardResponsiveGrid::sizeHint() const {
    const int width = std::max(this->width(), kMinimumItemWidth);
    return {width, heightForWidth(width)};
}

void DashboardResponsiveGrid::resizeEvent(QResizeEvent*) {
    watchWindow();
    applyLayout();
}

void DashboardResponsiveGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
    }
    QWidget::changeEvent(event);
}

bool DashboardResponsiveGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        windowResized_.start();
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardResponsiveGrid::watchWindow() {
    QWidget* current = window();
    if (current == watchedWindow_ || current == this) {
        return;
    }
    if (watchedWindow_ != nullptr) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = current;
    watchedWindow_->installEventFilter(this);
    // The window going away ends the watch; the grid then watches its next window.
    connect(watchedWindow_, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == watchedWindow_) {
            watchedWindow_ = nullptr;
        }
    });
}

bool DashboardResponsiveGrid::isWindowBeingResized() const {
    return windowResized_.isValid() && windowResized_.elapsed() < kWindowResizeQuietMilliseconds;
}

void DashboardResponsiveGrid::applyLayout() {
    if (columnChange_ != nullptr) {
        columnChange_->stop();
    }
    std::vector<QRect> places;
    layoutItems(width(), &places);
    if (places.empty()) {
        return;
    }
    const int columns = columnCount(width());
    const bool firstLayout = shownColumns_ == 0;
    const bool animates = !firstLayout && columns != shownColumns_ && isVisible() &&
                          !widgets::Motion::isReduced() && !isWindowBeingResized();
    shownColumns_ = columns;
    if (!animates) {
        for (std::size_t index = 0; index < items_.size(); ++index) {
            items_[index]->setGeometry(places[index]);
        }
        return;
    }
    // Only the items that are or will be in sight slide; the rest take their places at once.
    const QRect sight = visibleRegion().boundingRect();
    auto moves = std::make_shared<std::vector<std::pair<QWidget*, std::pair<QRect, QRect>>>>();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        QWidget* item = items_[index];
        const QRect from = item->geometry();
        if (from.intersects(sight) || places[index].intersects(sight)) {
            moves->push_back({item, {from, places[index]}});
        } else {
            item->setGeometry(places[index]);
        }
    }
    if (columnChange_ == nullptr) {
        columnChange_ = new QVariantAnimation(this);
        columnChange_->setDuration(kColumnChangeMilliseconds);
        // A critically damped spring: quick at first, settling without overshoot.
        columnChange_->setEasingCurve(QEasingCurve::OutCubic);
        columnChange_->setStartValue(0.0);
        columnChange_->setEndValue(1.0);
    }
    columnChange_->disconnect(this);
    connect(columnChange_, &QVariantAnimation::valueChanged, this, [moves](const QVariant& value) {
        const qreal progress = value.toReal();
        for (const auto& [item, path] : *moves) {
            item->setGeometry(interpolated(path.first, path.second, progress));
        }
    });
    connect(columnChange_, &QVariantAnimation::finished, this, [moves] {
        for (const auto& [item, path] : *moves) {
            item->setGeometry(path.second);
        }
    });
    columnChange_->start();
}

}  // namespace mirel::dashboard
