#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"

#include <algorithm>

namespace mirel::dashboard {

DashboardResponsiveGrid::DashboardResponsiveGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardResponsiveGrid::addItem(QWidget* item) {
    item->setParent(this);
    item->show();
    items_.push_back(item);
    layoutItems(width(), true);
    updateGeometry();
}

void DashboardResponsiveGrid::clear() {
    for (QWidget* item : items_) {
        delete item;
    }
    items_.clear();
    updateGeometry();
}

int DashboardResponsiveGrid::columnCount(int width) {
    return std::max(1, (width + kSpacing) / (kMinimumItemWidth + kSpacing));
}

int DashboardResponsiveGrid::layoutItems(int width, bool apply) const {
    if (items_.empty() || width <= 0) {
        return 0;
    }
    const int columns = columnCount(width);
    const int itemWidth = (width - (columns - 1) * kSpacing) / columns;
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
        if (apply) {
            for (std::size_t index = rowStart; index < rowEnd; ++index) {
                const int column = static_cast<int>(index - rowStart);
                items_[index]->setGeometry(column * (itemWidth + kSpacing), top, itemWidth,
                                           rowHeight);
            }
        }
        top += rowHeight + kSpacing;
    }
    return top - kSpacing;
}

int DashboardResponsiveGrid::heightForWidth(int width) const {
    return layoutItems(width, false);
}

QSize DashboardResponsiveGrid::sizeHint() const {
    const int width = std::max(this->width(), kMinimumItemWidth);
    return {width, heightForWidth(width)};
}

void DashboardResponsiveGrid::resizeEvent(QResizeEvent*) {
    layoutItems(width(), true);
}

}  // namespace mirel::dashboard
