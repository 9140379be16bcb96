#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace mirel::dashboard {

// Lays its items out in as many equal columns as fit, one to four (each card's surface at least
// 224 points wide, 16 points apart), row by row, each row as tall as its tallest item's height for
// the column width. The grid's own height follows from its width.
//
// A change of the column count slides the visible items to their new places (a 280 ms curve
// without overshoot). It takes effect at once on the first layout, with reduced motion, and while
// the window is being resized by hand (the window was resized within the last moments), so
// dragging the window's edge never lags behind the pointer.
class DashboardResponsiveGrid final : public QWidget {
    Q_OBJECT
public:
    // Cards keep 3 points of room on each side of their surface for the hover lift and shadow:
    // a 224-point surface takes 230, and the visible gap is 16.
    static constexpr int kMinimumItemWidth = 230;
    static constexpr int kSpacing = 10;
    static constexpr int kMaximumColumnCount = 4;
    // The column count counts the width the grid is given (its cards' hover room included)
    // against 224-point columns 16 apart.
    static constexpr int kCountedColumnWidth = 224;
    static constexpr int kCountedColumnSpacing = 16;

    explicit DashboardResponsiveGrid(QWidget* parent = nullptr);

    // Makes an item with the grid as its parent.
    using ItemBuilder = std::function<QWidget*(QWidget* parent)>;

    // Takes ownership.
    void addItem(QWidget* item);
    // Adds items made when they are needed, in their order: the first `eagerCount` at once, the
    // rest a few at a time in later turns of the event loop (at most kSliceMilliseconds of making
    // each), and at once any that scroll into sight before their turn. A long list thus never
    // holds the window thread, and every item exists a moment later (for the keyboard and
    // assistive technologies). Until it is made, an item takes the height of the items made.
    void addItemsLazily(std::vector<ItemBuilder> builders, std::size_t eagerCount);
    // Whether items added lazily are still to be made.
    bool hasPendingItems() const { return nextBuilder_ < builders_.size(); }
    // Deletes every item.
    void clear();
    // The items made so far, in order.
    const std::vector<QWidget*>& items() const { return items_; }

    static constexpr int kSliceMilliseconds = 6;
    // The number of columns at a width.
    static int columnCount(int width);

    static constexpr int kColumnChangeMilliseconds = 280;

    // The column count of the last layout (0 before the first).
    int shownColumnCount() const { return shownColumns_; }
    bool isAnimatingColumnChange() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height of the items laid out at `width`; their places when `places` is given.
    int layoutItems(int width, std::vector<QRect>* places) const;
    // Makes the pending items up to the item at `end` (exclusive), each after the one before it
    // in the keyboard's focus chain.
    void buildUpTo(std::size_t end);
    std::size_t itemCount() const { return items_.size() + (builders_.size() - nextBuilder_); }
    // Makes the pending items for a slice of time, and plans the next slice.
    void buildSlice();
    // Makes at once the pending items that lie in sight (and a screen below it).
    void buildInSight();
    void watchScrolling();
    void applyLayout();
    void watchWindow();
    bool isWindowBeingResized() const;

    // The items made, in order; the builders of those still to be made come after them.
    std::vector<QWidget*> items_;
    std::vector<ItemBuilder> builders_;
    std::size_t nextBuilder_ = 0;
    QTimer* slices_ = nullptr;
    QObject* watchedScrollBar_ = nullptr;
    int shownColumns_ = 0;
    QObject* watchedWindow_ = nullptr;
    QElapsedTimer windowResized_;
    QVariantAnimation* columnChange_ = nullptr;
};

}  // namespace mirel::dashboard
