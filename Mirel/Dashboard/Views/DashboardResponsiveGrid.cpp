/*
 * Places widgets in a grid whose column count follows from its width, and creates queued widgets
 * gradually through builder callbacks. Items exist in two parts, the widgets made and then the
 * builders still to run, and buildUpTo() alone moves the boundary between them. Timer slices,
 * scrolling and resizing all lead to it, and each then calls applyLayout(), which takes its
 * rectangles from the same layoutItems() that answers heightForWidth(). applyLayout() either sets
 * the geometry at once or starts one shared animation. That animation holds plain pointers to
 * items, so it has to be stopped before items are deleted.
 */
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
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

// Each edge value is rounded on its own, and progress 1 gives exactly `to`. A move of x from 0 to
// 355 at 0.5 is 177.5, rounded to 178.
QRect interpolated(const QRect& from, const QRect& to, qreal progress) {
    const auto mix = [progress](int a, int b) {
        return a + static_cast<int>(std::lround((b - a) * progress));
    };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
            mix(from.height(), to.height())};
}

// `item` and the widgets inside it that follow it in the focus chain, in chain order.
std::vector<QWidget*> focusBlock(QWidget* item) {
    std::vector<QWidget*> block{item};
    // The focus chain is a ring, so the walk ends at the first widget outside the item or on
    // coming back to the item itself.
    for (QWidget* next = item->nextInFocusChain(); next != item && item->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        block.push_back(next);
    }
    return block;
}

}  // namespace

DashboardResponsiveGrid::DashboardResponsiveGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth(), since fewer columns mean more rows and a taller
    // grid.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardResponsiveGrid::addItem(QWidget* item) {
    // Pending items come before the new one, so they are all made first; otherwise the new widget
    // would slip in ahead of them.
    buildUpTo(itemCount());
    item->setParent(this);
    item->show();
    items_.push_back(item);
    applyLayout();
    updateGeometry();
}

void DashboardResponsiveGrid::addItemsLazily(std::vector<ItemBuilder> builders,
                                             std::size_t eagerCount) {
    // Builders left from an earlier call run now, because the assignment below replaces the list.
    buildUpTo(itemCount());
    builders_ = std::move(builders);
    nextBuilder_ = 0;
    // The eager count is on top of the items already made: with 4 made and 6 eager, building goes
    // up to 10, or to the end if that comes first.
    buildUpTo(items_.size() + eagerCount);
    applyLayout();
    updateGeometry();
    if (hasPendingItems()) {
        watchScrolling();
        if (slices_ == nullptr) {
            slices_ = new QTimer(this);
            slices_->setSingleShot(true);
            // A zero interval lets the event loop handle waiting events between slices. The timer
            // fires once per start, and buildSlice() restarts it while builders remain.
            slices_->setInterval(0);
            connect(slices_, &QTimer::timeout, this, &DashboardResponsiveGrid::buildSlice);
        }
        slices_->start();
    }
}

void DashboardResponsiveGrid::buildUpTo(std::size_t end) {
    // Keeps nextBuilder_ inside builders_. Each pass makes one item and uses up one builder, so
    // itemCount() is the same after the pass as before it.
    end = std::min(end, itemCount());
    while (items_.size() < end) {
        QWidget* item = builders_[nextBuilder_](this);
        builders_[nextBuilder_] = nullptr;  // what it captured goes now
        ++nextBuilder_;
        item->setParent(this);
        item->show();
        // A widget made now joins the end of its window's focus chain: it goes after the item
        // before it, with the controls inside it, so Tab walks the items in their order.
        if (!items_.empty()) {
            // Starts from the last control inside the previous item; starting from the item itself
            // would put the new one ahead of that item's own controls.
            QWidget* previous = focusBlock(items_.back()).back();
            for (QWidget* widget : focusBlock(item)) {
                QWidget::setTabOrder(previous, widget);
                previous = widget;
            }
        }
        items_.push_back(item);
    }
    // With the last builder used, list and index are reset together, so itemCount() is again just
    // the number of widgets.
    if (!hasPendingItems()) {
        builders_.clear();
        nextBuilder_ = 0;
    }
}

void DashboardResponsiveGrid::buildSlice() {
    // A grid taken out of its page waits only to be deleted.
    if (!hasPendingItems() || parentWidget() == nullptr) {
        return;
    }
    QElapsedTimer spent;
    spent.start();
    // The clock is read only between items, so one slow builder can carry a slice past its limit.
    while (hasPendingItems() && spent.elapsed() < kSliceMilliseconds) {
        buildUpTo(items_.size() + 1);
    }
    // One layout for the whole slice, not one for each item made in it.
    applyLayout();
    updateGeometry();
    if (hasPendingItems()) {
        slices_->start();
    }
}

void DashboardResponsiveGrid::buildInSight() {
    if (!hasPendingItems() || width() <= 0 || parentWidget() == nullptr) {
        return;
    }
    // The bottom of what shows, in the grid's own coordinates, and a screen below it.
    const QRect sight = visibleRegion().boundingRect();
    if (sight.isEmpty()) {
        return;
    }
    // A screen more than what shows: with the visible part ending at 799 and 600 high, items are
    // made down to 1399.
    const int reach = sight.bottom() + sight.height();
    const int columns = columnCount(width());
    const int itemWidth = (width() - (columns - 1) * kSpacing) / columns;
    QWidget* sample = items_.empty() ? nullptr : items_.front();
    // Every row is taken to be as high as the first item at the current column width, plus the
    // gap. It is an estimate, as taller items make their rows higher.
    const int rowHeight = sample == nullptr
                              ? 0
                              : (sample->hasHeightForWidth() ? sample->heightForWidth(itemWidth)
                                                             : sample->sizeHint().height()) +
                                    kSpacing;
    // With no item to measure yet, one row is made.
    if (rowHeight <= 0) {
        buildUpTo(items_.size() + static_cast<std::size_t>(columns));
    } else {
        // The extra row covers the one cut by the limit: 1399 / 210 is 6, so 7 rows, and with 3
        // columns 21 items. If that many exist already, buildUpTo() makes none.
        const auto rows = static_cast<std::size_t>(reach / rowHeight + 1);
        buildUpTo(rows * static_cast<std::size_t>(columns));
    }
    applyLayout();
    updateGeometry();
}

void DashboardResponsiveGrid::watchScrolling() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if ((area = qobject_cast<QAbstractScrollArea*>(ancestor)) != nullptr) {
            break;
        }
    }
    QScrollBar* bar = area != nullptr ? area->verticalScrollBar() : nullptr;
    // Called on every resize with pending items, so an unchanged bar must not be connected a
    // second time.
    if (bar == watchedScrollBar_) {
        return;
    }
    if (watchedScrollBar_ != nullptr) {
        disconnect(watchedScrollBar_, nullptr, this, nullptr);
    }
    watchedScrollBar_ = bar;
    if (bar != nullptr) {
        // The items the new position brings into sight are made in the next turn, once the
        // scroll area has moved its content.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // The connection outlives the pending items, so later scrolling has to cost nothing.
            if (hasPendingItems()) {
                QTimer::singleShot(0, this, &DashboardResponsiveGrid::buildInSight);
            }
        });
        connect(bar, &QObject::destroyed, this, [this, bar] {
            if (watchedScrollBar_ == bar) {
                watchedScrollBar_ = nullptr;
            }
        });
    }
}

void DashboardResponsiveGrid::clear() {
    // Slide and slices stop before the items go: the slide would move deleted widgets, and a slice
    // would add new ones.
    if (columnChange_ != nullptr) {
        columnChange_->stop();
    }
    if (slices_ != nullptr) {
        slices_->stop();
    }
    builders_.clear();
    nextBuilder_ = 0;
    for (QWidget* item : items_) {
        delete item;
    }
    items_.clear();
    updateGeometry();
}

int DashboardResponsiveGrid::columnCount(int width) {
    // A gap is added to the width because the last column has none after it: 944 gives 960 / 240 =
    // 4 columns, 943 gives 3. Very small widths still give 1.
    return std::clamp(
        (width + kCountedColumnSpacing) / (kCountedColumnWidth + kCountedColumnSpacing), 1,
        kMaximumColumnCount);
}

bool DashboardResponsiveGrid::isAnimatingColumnChange() const {
    return columnChange_ != nullptr && columnChange_->state() == QAbstractAnimation::Running;
}

int DashboardResponsiveGrid::layoutItems(int width, std::vector<QRect>* places) const {
    const std::size_t count = itemCount();
    // `places` is left untouched here, so a caller that passed an empty vector sees it empty and
    // can skip placing.
    if (count == 0 || width <= 0) {
        return 0;
    }
    const int columns = columnCount(width);
    // At 700 points there are 2 columns of (700 - 10) / 2 = 345, the second starting at 355. A
    // remainder of the division stays free at the right.
    const int itemWidth = (width - (columns - 1) * kSpacing) / columns;
    if (places != nullptr) {
        places->clear();
        places->reserve(items_.size());
    }
    const auto heightOf = [itemWidth](QWidget* item) {
        return item->hasHeightForWidth() ? item->heightForWidth(itemWidth)
                                         : item->sizeHint().height();
    };
    // An item still to be made is as tall as the first one made.
    const int pendingHeight = items_.empty() ? 0 : heightOf(items_.front());
    int top = 0;
    for (std::size_t rowStart = 0; rowStart < count; rowStart += columns) {
        int rowHeight = 0;
        const std::size_t rowEnd = std::min(count, rowStart + columns);
        for (std::size_t index = rowStart; index < rowEnd; ++index) {
            rowHeight = std::max(rowHeight,
                                 index < items_.size() ? heightOf(items_[index]) : pendingHeight);
        }
        if (places != nullptr) {
            // Pending items count towards the height but get no rectangle, so `places` matches
            // items_ index for index. The grid thus has nearly its final height early, which
            // steadies the scroll range.
            for (std::size_t index = rowStart; index < std::min(rowEnd, items_.size()); ++index) {
                const int column = static_cast<int>(index - rowStart);
                places->emplace_back(column * (itemWidth + kSpacing), top, itemWidth, rowHeight);
            }
        }
        top += rowHeight + kSpacing;
    }
    // Takes off the gap after the last row: two rows of 200 give 420 - 10 = 410.
    return top - kSpacing;
}

int DashboardResponsiveGrid::heightForWidth(int width) const {
    return layoutItems(width, nullptr);
}

QSize DashboardResponsiveGrid::sizeHint() const {
    // A grid not yet given a width would otherwise report a height of 0.
    const int width = std::max(this->width(), kMinimumItemWidth);
    return {width, heightForWidth(width)};
}

void DashboardResponsiveGrid::resizeEvent(QResizeEvent*) {
    watchWindow();
    applyLayout();
    if (hasPendingItems()) {
        watchScrolling();
        // Deferred to the next turn, so no widgets are created while the resize is being handled.
        QTimer::singleShot(0, this, &DashboardResponsiveGrid::buildInSight);
    }
}

void DashboardResponsiveGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // A new parent can mean a new top-level window.
        watchWindow();
    }
    QWidget::changeEvent(event);
}

bool DashboardResponsiveGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        // Restarted by each resize. The filter runs before the window handles the event, so the
        // time is already set when the grid is resized as a result.
        windowResized_.start();
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardResponsiveGrid::watchWindow() {
    QWidget* current = window();
    // A grid without a parent is its own window and is not watched.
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
        // The connection to an earlier window stays, so the comparison keeps that window's end
        // from clearing a newer one.
        if (gone == watchedWindow_) {
            watchedWindow_ = nullptr;
        }
    });
}

bool DashboardResponsiveGrid::isWindowBeingResized() const {
    return windowResized_.isValid() && windowResized_.elapsed() < kWindowResizeQuietMilliseconds;
}

void DashboardResponsiveGrid::applyLayout() {
    // Stopped midway, the animation does not emit finished(), so the items stay where the slide
    // left them and can start from there.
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
    // Also taken when a slide was under way and the column count is unchanged: the items then go
    // straight to their places.
    if (!animates) {
        for (std::size_t index = 0; index < items_.size(); ++index) {
            items_[index]->setGeometry(places[index]);
        }
        return;
    }
    // Only the items that are or will be in sight slide; the rest take their places at once.
    const QRect sight = visibleRegion().boundingRect();
    // Shared, because both handlers below need the list after this function has returned.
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
    // The animation object is reused. Handlers of the previous run hold that run's moves and would
    // pull the items back to its old rectangles.
    columnChange_->disconnect(this);
    connect(columnChange_, &QVariantAnimation::valueChanged, this, [moves](const QVariant& value) {
        const qreal progress = value.toReal();
        for (const auto& [item, path] : *moves) {
            item->setGeometry(interpolated(path.first, path.second, progress));
        }
    });
    // Puts the moved items on their exact final rectangles.
    connect(columnChange_, &QVariantAnimation::finished, this, [moves] {
        for (const auto& [item, path] : *moves) {
            item->setGeometry(path.second);
        }
    });
    columnChange_->start();
}

}  // namespace mirel::dashboard
