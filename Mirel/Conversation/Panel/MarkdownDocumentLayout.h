#pragma once

#include <QAbstractTextDocumentLayout>
#include <QTimer>
#include <vector>

class QFontMetricsF;
class QTextBlock;

namespace mirel::conversation {

// The layout of a Markdown message's document: a flat column of blocks (no frames, tables or
// floats) with their margins, hanging indents, line heights, backgrounds and rulers.
//
// Blocks are shaped lazily. A block is measured when it is drawn, hit or asked for its rectangle;
// until then its height is estimated from its text. The remaining blocks are measured in short
// slices on later event-loop turns, nearest to the last drawn block first, and the document size
// is refined as they are (documentSizeChanged). An edit re-measures only the blocks it touched,
// so text streamed onto the end of a message re-lays out its last block alone. Measured blocks
// keep their shaped glyphs, so painting does not shape them again.
class MarkdownDocumentLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit MarkdownDocumentLayout(QTextDocument* document);
    ~MarkdownDocumentLayout() override;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Measures every block now (a caller that needs the exact height at once).
    void measureAll();
    // How many blocks are measured (the rest are estimated).
    int measuredBlockCount() const;
    // The longest one slice of background measuring may run.
    static constexpr int kSliceMilliseconds = 3;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Entry {
        qreal height = 0;
        bool measured = false;
    };
    void measure(int index, const QTextBlock& block) const;
    qreal estimate(const QTextBlock& block, const QFontMetricsF& metrics) const;
    qreal availableWidth() const;
    void updateOffsets() const;
    int blockIndexAt(qreal y) const;
    QTextBlock ensureMeasured(int index) const;
    void scheduleSlice() const;
    void measureSlice();
    void notifySizeIfChanged() const;

    mutable std::vector<Entry> entries_;
    mutable std::vector<qreal> offsets_;  // top of each block; one more entry for the end
    mutable bool offsetsValid_ = false;
    mutable int focusBlock_ = 0;
    mutable QSizeF reportedSize_;
    qreal width_ = -1;
    mutable QTimer slice_;
};

}  // namespace mirel::conversation
