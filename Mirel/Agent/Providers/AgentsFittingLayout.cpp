/*
 * Lays out two parts side by side when their preferred widths fit, and one above the other when
 * they do not. One test, fitsInRow, drives both the height reported to Qt and the actual
 * placement, so the two must go on using the same rule. Size queries only read the items;
 * setGeometry alone places the parts and records which arrangement was used.
 */
#include "Mirel/Agent/Providers/AgentsFittingLayout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace mirel::agent {

AgentsFittingLayout::AgentsFittingLayout(QWidget* parent, int minimumGap)
    : QLayout(parent), minimumGap_(minimumGap) {
    setSpacing(16);
}

AgentsFittingLayout::~AgentsFittingLayout() {
    // The layout owns its items but not the widgets in them. QLayout's destructor cannot reach an
    // overridden takeAt, so the items are deleted here; takeAt(0) returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

// Call this once: the row arrangement places only items 0 and 1.
void AgentsFittingLayout::setParts(QWidget* leading, QWidget* trailing) {
    addWidget(leading);
    addWidget(trailing);
}

void AgentsFittingLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* AgentsFittingLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AgentsFittingLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// With parts of 200 and 80, a gap of 24 and a spacing of 16, the row needs 200 + 80 + 24 + 2 * 16
// = 336, so 336 fits and 335 stacks.
int AgentsFittingLayout::rowWidth() const {
    int width = 0;
    for (const QLayoutItem* item : items_) {
        width += item->sizeHint().width();
    }
    // The gap sits between the two parts with the spacing on either side of it.
    return items_.size() < 2 ? width : width + minimumGap_ + 2 * spacing();
}

bool AgentsFittingLayout::fitsInRow(int width) const {
    return width >= rowWidth();
}

int AgentsFittingLayout::partHeight(const QLayoutItem* item, int width) const {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

int AgentsFittingLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = 0;
    if (fitsInRow(inner)) {
        for (const QLayoutItem* item : items_) {
            height = std::max(height, partHeight(item, item->sizeHint().width()));
        }
    } else {
        // Spacing goes between the parts only: heights 40 and 28 stack to 40 + 16 + 28 = 84,
        // against 40 in a row.
        for (const QLayoutItem* item : items_) {
            height += (height > 0 ? spacing() : 0) +
                      partHeight(item, std::min(inner, item->sizeHint().width()));
        }
    }
    return height + margins.top() + margins.bottom();
}

QSize AgentsFittingLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = rowWidth() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// The width is that of the widest single minimum, not of the row, so a parent can shrink far
// enough to reach the stacked arrangement.
QSize AgentsFittingLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const QLayoutItem* item : items_) {
        width = std::max(width, item->minimumSize().width());
    }
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void AgentsFittingLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    stacked_ = !fitsInRow(inner.width());
    if (items_.isEmpty()) {
        return;
    }
    if (!stacked_) {
        // The leading part takes every width the trailing part and the gap leave.
        QLayoutItem* leading = items_.at(0);
        const int trailingWidth = items_.size() > 1 ? items_.at(1)->sizeHint().width() : 0;
        // With the widths above and 500 to fill, the leading part gets 500 - 80 - 24 - 32 = 364,
        // and 56 stay free before the trailing part.
        const int leadingWidth = items_.size() > 1
                                     ? inner.width() - trailingWidth - minimumGap_ - 2 * spacing()
                                     : inner.width();
        const int leadingHeight = std::min(inner.height(), partHeight(leading, leadingWidth));
        leading->setGeometry(QRect(inner.left(), inner.top() + (inner.height() - leadingHeight) / 2,
                                   leadingWidth, leadingHeight));
        if (items_.size() > 1) {
            QLayoutItem* trailing = items_.at(1);
            const QSize hint = trailing->sizeHint();
            const int height = std::min(inner.height(), partHeight(trailing, hint.width()));
            // QRect::right() is the last pixel inside the rectangle, hence the + 1 to line up the
            // right edges.
            trailing->setGeometry(QRect(inner.right() + 1 - hint.width(),
                                        inner.top() + (inner.height() - height) / 2, hint.width(),
                                        height));
        }
        return;
    }
    int top = inner.top();
    for (QLayoutItem* item : items_) {
        const int width = std::min(inner.width(), item->sizeHint().width());
        const int height = partHeight(item, width);
        item->setGeometry(QRect(inner.left(), top, width, height));
        top += height + spacing();
    }
}

}  // namespace mirel::agent
