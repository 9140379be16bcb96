#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QString>
#include <QTextFormat>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <memory>
#include <vector>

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
    // The document's height were it laid out at `width` (with its margins), estimated without
    // shaping anything and scaled by how the estimate compares with what is laid out at the
    // document's own width; at that width, the laid-out height.
    qreal heightAt(qreal width) const;
    // How many times the whole document was laid out afresh (a new width, font or text).
    int wholeLayoutCount() const { return wholeLayouts_; }
    // The longest one slice of background measuring may run.
    static constexpr int kSliceMilliseconds = 3;

    // Keeps the laid-out lines of a block when text is added at its end and lays out only from
    // its last line on, so a paragraph streamed a few words at a time costs a line or two per
    // step instead of the whole paragraph. The lines then live in layouts of this class and the
    // block's own QTextLayout stays empty; the text cursor's line moves and selection repaints
    // read that one, so this is for documents the user does not select in. Links, hit tests
    // and drawn selections work on the kept lines.
    void setKeepsSettledLines(bool keeps);
    // The number of characters shaped by the last edit's measuring (what streaming costs).
    int lastShapedCharacters() const { return lastShapedCharacters_; }

    // A block format property (a length in points): the block's background becomes a rounded
    // box (radius 6, a faint light outline) that reaches this far above and below its text;
    // the block's left and right margins inset the text from the box's sides.
    static constexpr int kBoxInsetProperty = QTextFormat::UserProperty + 1;

    // Blocks of unbroken lines (code) scroll sideways inside their own box when their longest
    // line is wider than the document: how far the block with that number may scroll, and how
    // far it is scrolled.
    qreal horizontalOverflow(int blockNumber) const;
    qreal horizontalOffset(int blockNumber) const;
    // Scrolls the unbroken block under `point` (document coordinates) by `delta` pixels, kept
    // within its overflow. False when no block there scrolls sideways.
    bool scrollHorizontally(const QPointF& point, qreal delta);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lines of a block laid out on their own: the first `lineCount` lines of `layout`, whose
    // text starts at `start` in the block. Later lines of the layout were laid out again in the
    // next run, from more text.
    struct LineRun {
        std::shared_ptr<QTextLayout> layout;
        int start = 0;
        int lineCount = 0;
        // Each line's top as computed (a line keeps it rounded), so lines laid out after the
        // kept ones land where a layout of the whole text puts them.
        std::vector<qreal> tops;
    };
    struct Entry {
        qreal height = 0;
        bool measured = false;
        // With settled lines kept: the block's lines and what they were laid out from.
        std::vector<LineRun> runs;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        QTextBlockFormat format;
        // Where the last measure changed the drawing, from the top of the block's text.
        qreal changedFrom = 0;
        // How far a block of unbroken lines is scrolled sideways.
        qreal scrollX = 0;
    };
    void measure(int index, const QTextBlock& block) const;
    void measureRuns(Entry& entry, const QTextBlock& block) const;
    QTextOption textOption(const QTextBlock& block) const;
    void drawRuns(QPainter* painter, const Entry& entry, const QTextBlock& block,
                  const QList<QTextLayout::FormatRange>& selections, const QRectF& clip,
                  int cursorPosition) const;
    int hitTestRuns(const Entry& entry, const QTextBlock& block, const QPointF& point,
                    bool fuzzy) const;
    struct Estimator;
    qreal estimate(const QTextBlock& block, Estimator& estimator) const;
    Estimator estimatorAt(qreal available) const;
    qreal availableWidth() const;
    // The widest line of a measured block, from the block's left margin.
    qreal naturalWidth(const Entry& entry, const QTextBlock& block) const;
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
    bool keepsSettledLines_ = false;
    mutable int lastShapedCharacters_ = 0;
    int wholeLayouts_ = 0;
    // Whether some block's own layout may hold lines (cleared when every block was reset).
    mutable bool blockLinesMayExist_ = true;
    mutable QTimer slice_;
    // What the last full layout was laid out with, besides the width: a request to lay out the
    // whole document again with all of it unchanged (a text edit's resize does that) keeps every
    // measured block.
    struct Inputs {
        QFont font;
        qreal margin = 0;
        Qt::Alignment alignment;
        QTextOption::WrapMode wrapMode = QTextOption::WordWrap;
        QTextOption::Flags flags;
        qreal tabStopDistance = 0;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        bool designMetrics = false;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    Inputs inputs_;
};

}  // namespace mirel::conversation
