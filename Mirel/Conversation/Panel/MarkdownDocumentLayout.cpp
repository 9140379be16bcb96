#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace mirel::conversation {

namespace {

// A document this short is measured whole at once: its exact height costs less than a frame.
constexpr int kEagerCharacters = 6000;
// An edit touching at most this many blocks is measured at once (streamed text at the end).
constexpr int kEagerBlocks = 4;

qreal advance(const QTextLine& line, const QTextBlockFormat& format) {
    return format.lineHeight(line.height(), 1.0);
}

}  // namespace

MarkdownDocumentLayout::MarkdownDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document) {
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &MarkdownDocumentLayout::measureSlice);
}

MarkdownDocumentLayout::~MarkdownDocumentLayout() = default;

qreal MarkdownDocumentLayout::availableWidth() const {
    const qreal width = document()->textWidth();
    // Without a width nothing wraps.
    return width < 0 ? 1e7 : std::max<qreal>(1, width - 2 * document()->documentMargin());
}

qreal MarkdownDocumentLayout::estimate(const QTextBlock& block,
                                       const QFontMetricsF& metrics) const {
    // From the block's length in the document's font: cheap, and refined once measured. Only
    // code keeps its own lines, so only code is read.
    const QTextBlockFormat format = block.blockFormat();
    const qreal lineHeight = std::max<qreal>(1, format.lineHeight(metrics.lineSpacing(), 1.0));
    qreal lines = 1;
    if (format.nonBreakableLines()) {
        lines += static_cast<qreal>(block.text().count(QChar(QChar::LineSeparator)));
    } else {
        const qreal width =
            std::max<qreal>(1, availableWidth() - format.leftMargin() - format.rightMargin());
        const qreal perLine = std::max<qreal>(1, std::floor(width / metrics.averageCharWidth()));
        lines = std::max<qreal>(1, std::ceil(static_cast<qreal>(block.length() - 1) / perLine));
    }
    return format.topMargin() + lines * lineHeight + format.bottomMargin();
}

void MarkdownDocumentLayout::measure(int index, const QTextBlock& block) const {
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    if (format.nonBreakableLines()) {
        option.setWrapMode(QTextOption::NoWrap);
    }
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal width = availableWidth() - format.leftMargin() - format.rightMargin();
    qreal y = 0;
    bool first = true;
    layout->beginLayout();
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        const qreal x = first ? format.textIndent() : 0;
        line.setLineWidth(std::max<qreal>(1, width - x));
        line.setPosition(QPointF(x, y));
        y += advance(line, format);
        first = false;
    }
    layout->endLayout();
    Entry& entry = entries_[static_cast<std::size_t>(index)];
    const qreal height = format.topMargin() + y + format.bottomMargin();
    if (height != entry.height) {
        offsetsValid_ = false;
    }
    entry.height = height;
    entry.measured = true;
}

void MarkdownDocumentLayout::updateOffsets() const {
    if (offsetsValid_) {
        return;
    }
    offsets_.resize(entries_.size() + 1);
    qreal y = 0;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        offsets_[index] = y;
        y += entries_[index].height;
    }
    offsets_.back() = y;
    offsetsValid_ = true;
}

int MarkdownDocumentLayout::blockIndexAt(qreal y) const {
    updateOffsets();
    if (entries_.empty()) {
        return -1;
    }
    const auto found = std::upper_bound(offsets_.begin(), offsets_.end() - 1, y);
    const auto index = static_cast<int>(found - offsets_.begin()) - 1;
    return std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
}

QTextBlock MarkdownDocumentLayout::ensureMeasured(int index) const {
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid() || index >= static_cast<int>(entries_.size())) {
        return block;
    }
    if (!entries_[static_cast<std::size_t>(index)].measured) {
        measure(index, block);
        scheduleSlice();  // report the refined size
    }
    updateOffsets();
    const qreal margin = document()->documentMargin();
    block.layout()->setPosition(QPointF(
        margin + block.blockFormat().leftMargin(),
        margin + offsets_[static_cast<std::size_t>(index)] + block.blockFormat().topMargin()));
    return block;
}

void MarkdownDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    Q_UNUSED(charsRemoved);
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    const qreal width = doc->textWidth();
    int first = 0;
    int last = count - 1;
    if (width != width_ || entries_.empty()) {
        width_ = width;
        entries_.assign(static_cast<std::size_t>(count), Entry{});
    } else {
        // Blocks before the edit keep their measure; so do those after it, shifted by the
        // change in the block count.
        const QTextBlock firstBlock = doc->findBlock(from);
        const QTextBlock lastBlock = doc->findBlock(from + charsAdded);
        first = firstBlock.isValid() ? firstBlock.blockNumber() : count - 1;
        last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
        const int oldCount = static_cast<int>(entries_.size());
        const int shift = count - oldCount;
        std::vector<Entry> next(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            const int old = index < first ? index : index > last ? index - shift : -1;
            if (old >= 0 && old < oldCount) {
                next[static_cast<std::size_t>(index)] = entries_[static_cast<std::size_t>(old)];
            }
        }
        entries_ = std::move(next);
    }
    offsetsValid_ = false;
    const bool eager = doc->characterCount() <= kEagerCharacters || last - first < kEagerBlocks;
    // Without a width there is nothing to estimate yet: heights follow once it is given.
    const bool estimates = !eager && width >= 0;
    const QFontMetricsF metrics(doc->defaultFont());
    QTextBlock block = doc->findBlockByNumber(first);
    for (int index = first; index <= last && block.isValid(); ++index, block = block.next()) {
        Entry& entry = entries_[static_cast<std::size_t>(index)];
        if (eager) {
            measure(index, block);
        } else {
            block.layout()->clearLayout();
            entry = Entry{estimates ? estimate(block, metrics) : 0, false};
        }
    }
    if (doc->characterCount() <= kEagerCharacters) {
        measureAll();
    }
    updateOffsets();
    const qreal top = offsets_[static_cast<std::size_t>(std::max(0, first))];
    Q_EMIT update(QRectF(0, top, 1e9, 1e9));
    notifySizeIfChanged();
    if (measuredBlockCount() < count && width >= 0) {
        scheduleSlice();
    }
}

void MarkdownDocumentLayout::measureAll() {
    QTextBlock block = document()->begin();
    for (int index = 0; block.isValid() && index < static_cast<int>(entries_.size());
         ++index, block = block.next()) {
        if (!entries_[static_cast<std::size_t>(index)].measured) {
            measure(index, block);
        }
    }
    notifySizeIfChanged();
}

int MarkdownDocumentLayout::measuredBlockCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.measured; }));
}

void MarkdownDocumentLayout::scheduleSlice() const {
    if (!slice_.isActive()) {
        slice_.start();
    }
}

void MarkdownDocumentLayout::measureSlice() {
    QElapsedTimer clock;
    clock.start();
    const int count = static_cast<int>(entries_.size());
    int below = std::clamp(focusBlock_, 0, std::max(0, count - 1));
    int above = below - 1;
    bool remaining = false;
    while (true) {
        while (below < count && entries_[static_cast<std::size_t>(below)].measured) {
            ++below;
        }
        while (above >= 0 && entries_[static_cast<std::size_t>(above)].measured) {
            --above;
        }
        if (below >= count && above < 0) {
            break;
        }
        if (clock.elapsed() >= kSliceMilliseconds) {
            remaining = true;
            break;
        }
        // Nearest to the block last drawn first.
        const bool takeBelow =
            above < 0 || (below < count && below - focusBlock_ <= focusBlock_ - above);
        const int index = takeBelow ? below : above;
        measure(index, document()->findBlockByNumber(index));
    }
    notifySizeIfChanged();
    if (remaining) {
        slice_.start();
    }
}

void MarkdownDocumentLayout::notifySizeIfChanged() const {
    const QSizeF size = documentSize();
    if (size != reportedSize_) {
        reportedSize_ = size;
        Q_EMIT const_cast<MarkdownDocumentLayout*>(this)->documentSizeChanged(size);
    }
}

QSizeF MarkdownDocumentLayout::documentSize() const {
    updateOffsets();
    const qreal margin = document()->documentMargin();
    const qreal width = document()->textWidth();
    return {std::max<qreal>(0, width),
            offsets_.empty() ? 2 * margin : offsets_.back() + 2 * margin};
}

QRectF MarkdownDocumentLayout::frameBoundingRect(QTextFrame*) const {
    return {QPointF(0, 0), documentSize()};
}

QRectF MarkdownDocumentLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid() || block.document() != document()) {
        return {};
    }
    const QTextBlock measured = ensureMeasured(block.blockNumber());
    const QTextLayout* layout = measured.layout();
    return layout->boundingRect().translated(layout->position());
}

void MarkdownDocumentLayout::draw(QPainter* painter, const PaintContext& context) {
    if (entries_.empty()) {
        return;
    }
    const QRectF clip = context.clip;
    const qreal margin = document()->documentMargin();
    const int firstIndex = clip.isValid() ? blockIndexAt(clip.top() - margin) : 0;
    focusBlock_ = firstIndex;
    const QColor rulerColor = context.palette.color(QPalette::Inactive, QPalette::WindowText);
    QTextBlock block = document()->findBlockByNumber(firstIndex);
    for (int index = firstIndex; block.isValid() && index < static_cast<int>(entries_.size());
         ++index, block = block.next()) {
        ensureMeasured(index);
        const qreal top = margin + offsets_[static_cast<std::size_t>(index)];
        if (clip.isValid() && top > clip.bottom()) {
            break;
        }
        const QTextBlockFormat format = block.blockFormat();
        const Entry& entry = entries_[static_cast<std::size_t>(index)];
        const QRectF area(margin, top + format.topMargin(), availableWidth(),
                          entry.height - format.topMargin() - format.bottomMargin());
        if (format.hasProperty(QTextFormat::BackgroundBrush)) {
            painter->fillRect(area, format.background());
        }
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> ranges;
        for (const auto& selection : context.selections) {
            const int start = selection.cursor.selectionStart() - position;
            const int end = selection.cursor.selectionEnd() - position;
            if (end > start && start < length && end > 0) {
                QTextLayout::FormatRange range;
                range.start = std::max(0, start);
                range.length = std::min(length, end) - range.start;
                range.format = selection.format;
                ranges.append(range);
            }
        }
        painter->setPen(context.palette.color(QPalette::Text));
        QTextLayout* layout = block.layout();
        layout->draw(painter, QPointF(), ranges, clip.isValid() ? clip : QRectF());
        if (context.cursorPosition >= position && context.cursorPosition < position + length) {
            layout->drawCursor(painter, QPointF(), context.cursorPosition - position, 1);
        }
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            const qreal width =
                format.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
                    .value(area.width());
            const qreal y = length == 1 ? area.center().y() : area.bottom();
            painter->setPen(rulerColor);
            painter->drawLine(
                QLineF(area.center().x() - width / 2, y, area.center().x() + width / 2, y));
        }
    }
}

int MarkdownDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    if (entries_.empty()) {
        return -1;
    }
    updateOffsets();
    const qreal y = point.y() - document()->documentMargin();
    const bool fuzzy = accuracy == Qt::FuzzyHit;
    if (y < 0) {
        return fuzzy ? 0 : -1;
    }
    if (y >= offsets_.back()) {
        return fuzzy ? document()->characterCount() - 1 : -1;
    }
    const QTextBlock block = ensureMeasured(blockIndexAt(y));
    const QTextLayout* layout = block.layout();
    const QPointF local = point - layout->position();
    if (layout->lineCount() == 0) {
        return fuzzy ? block.position() : -1;
    }
    QTextLine line = layout->lineAt(layout->lineCount() - 1);
    for (int index = 0; index < layout->lineCount(); ++index) {
        const QTextLine candidate = layout->lineAt(index);
        if (local.y() < candidate.y() + candidate.height()) {
            line = candidate;
            break;
        }
    }
    if (!fuzzy && !line.naturalTextRect().contains(local)) {
        return -1;
    }
    const int offset = line.xToCursor(
        local.x(), fuzzy ? QTextLine::CursorBetweenCharacters : QTextLine::CursorOnCharacter);
    return block.position() + offset;
}

}  // namespace mirel::conversation
