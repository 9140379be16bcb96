#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>
#include <vector>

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

    explicit DashboardResponsiveGrid(QWidget* parent = nullptr);

    // Takes ownership.
    void addItem(QWidget* item);
    // Deletes every item.
    void clear();
    const std::vector<QWidget*>& items() const { return items_; }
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
    void applyLayout();
    void watchWindow();
    bool isWindowBeingResized() const;

    std::vector<QWidget*> items_;
    int shownColumns_ = 0;
    QObject* watchedWindow_ = nullptr;
    QElapsedTimer windowResized_;
    QVariantAnimation* columnChange_ = nullptr;
};

}  // namespace mirel::dashboard
