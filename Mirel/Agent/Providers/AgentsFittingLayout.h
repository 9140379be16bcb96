#pragma once

#include <QLayout>
#include <QList>

namespace mirel::agent {

// The first of two arrangements that fits the offered width without compressing either part: a
// row of the leading part, a flexible gap of at least `minimumGap` and the trailing part, both
// centred vertically; else a stack of the leading part above the trailing one, both at the leading
// edge. Only the widths the parts ask for decide, so the choice never flips back and forth.
class AgentsFittingLayout final : public QLayout {
public:
    explicit AgentsFittingLayout(QWidget* parent = nullptr, int minimumGap = 24);
    ~AgentsFittingLayout() override;

    // The two parts, leading first; the layout owns them as items of its parent widget.
    void setParts(QWidget* leading, QWidget* trailing);
    // Whether the last placement stacked the parts.
    bool isStacked() const { return stacked_; }
    // Whether a content width (inside the margins) holds the row.
    bool fitsInRow(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int rowWidth() const;
    int partHeight(const QLayoutItem* item, int width) const;
    QList<QLayoutItem*> items_;
    int minimumGap_;
    bool stacked_ = false;
};

}  // namespace mirel::agent
