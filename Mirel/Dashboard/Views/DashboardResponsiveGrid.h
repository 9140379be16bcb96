#pragma once

#include <QWidget>
#include <vector>

namespace mirel::dashboard {

// Lays its items out in as many equal columns as fit (each at least the minimum width, 16 points
// apart), row by row, each row as tall as its tallest item's height for the column width. The
// grid's own height follows from its width.
class DashboardResponsiveGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumItemWidth = 220;
    // Cards keep a few points of room around their surface for the hover lift and shadow, so the
    // visible gap is wider than this.
    static constexpr int kSpacing = 10;

    explicit DashboardResponsiveGrid(QWidget* parent = nullptr);

    // Takes ownership.
    void addItem(QWidget* item);
    // Deletes every item.
    void clear();
    const std::vector<QWidget*>& items() const { return items_; }
    // The number of columns at a width.
    static int columnCount(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int layoutItems(int width, bool apply) const;

    std::vector<QWidget*> items_;
};

}  // namespace mirel::dashboard
