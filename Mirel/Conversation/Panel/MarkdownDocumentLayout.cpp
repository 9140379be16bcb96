/*
 * Lays out a QTextDocument as one vertical stack of blocks, keeping an entry per block with its
 * height, which is either estimated from character counts or measured by shaping the text. An edit
 * enters through documentChanged, which carries over the entries of untouched blocks, measures
 * small changes at once and estimates large ones. Timed slices and any query that needs exact
 * lines then replace estimates with measures. Heights are summed lazily into offsets_, so whatever
 * changes a height must clear offsetsValid_, and readers call updateOffsets first. Lines live
 * either in the block's own QTextLayout or, when settled lines are kept, in the entry's runs;
 * drawing and hit testing take the path that matches.
 */
#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Palette.h"

namespace mirel::conversation {

namespace {

// A document this short is measured whole at once: its exact height costs less than a frame.
constexpr int kEagerCharacters = 6000;
// An edit touching at most this many blocks is measured at once (streamed text at the end).
constexpr int kEagerBlocks = 4;

qreal advance(const QTextLine& line, const QTextBlockFormat& format) {
    return format.lineHeight(line.height(), 1.0);
}

using FormatRanges = QList<QTextLayout::FormatRange>;

// The block's character formats with neighbouring runs of one format joined, so two writes of
// the same text compare equal however the document split its fragments.
FormatRanges joinedFormats(const QTextBlock& block) {
    // Qt may split one format over several fragments, and comparing those raw ranges would report
    // a change where nothing looks different.
    FormatRanges joined;
    const FormatRanges formats = block.textFormats();
    for (const auto& range : formats) {
        if (!joined.isEmpty() && joined.last().format == range.format &&
            joined.last().start + joined.last().length == range.start) {
            joined.last().length += range.length;
        } else {
            joined.append(range);
        }
    }
    return joined;
}

// How many leading characters two texts share in both characters and formats.
int commonPrefix(const QString& oldText, const FormatRanges& oldFormats, const QString& text,
                 const FormatRanges& formats) {
    // The result is the smaller of two limits, one from the characters and one from the formats.
    // Old text "abc" and new text "abcdef" in one format give 3 for both. If the first character's
    // format changed, the second limit is 0 and nothing is shared.
    const qsizetype limit = std::min(oldText.size(), text.size());
    qsizetype common = 0;
    while (common < limit && oldText[common] == text[common]) {
        ++common;
    }
    qsizetype formatted = 0;
    for (qsizetype index = 0; index < std::min(oldFormats.size(), formats.size()); ++index) {
        const auto& before = oldFormats[index];
        const auto& now = formats[index];
        if (before.start != now.start || !(before.format == now.format)) {
            break;
        }
        // Ranges that begin together but differ in length still agree over the shorter one. Past
        // that point the ranges no longer line up, so the scan ends.
        formatted = now.start + std::min(before.length, now.length);
        if (before.length != now.length) {
            break;
        }
    }
    return static_cast<int>(std::min(common, formatted));
}

// Lines are kept apart only in left-to-right text: elsewhere the order of a line's runs may
// depend on text after it.
bool isLeftToRight(const QTextBlock& block, const QString& text) {
    if (block.textDirection() != Qt::LeftToRight) {
        return false;
    }
    // A left-to-right block can still contain right-to-left characters or embeddings, so the
    // block's direction alone does not settle it.
    for (const QChar c : text) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
            case QChar::DirFSI:
                return false;
            default:
                break;
        }
    }
    return true;
}

// How far a boxed block's box reaches above and below its text (0 for other blocks).
qreal markdownBoxInset(const QTextBlockFormat& format) {
    return format.hasProperty(MarkdownDocumentLayout::kBoxInsetProperty)
               ? format.doubleProperty(MarkdownDocumentLayout::kBoxInsetProperty)
               : 0;
}

}  // namespace

MarkdownDocumentLayout::MarkdownDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document) {
    // A single shot with no delay fires once control is back in the event loop, so each slice runs
    // between other events and has to be started again for the next.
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

// What estimating needs of the document's font and of each block format, read once per pass:
// asking the font's metrics looks its engine up every time, and a copy of a block's format costs
// more than the estimate itself.
struct MarkdownDocumentLayout::Estimator {
    // One block format reduced to the numbers an estimate uses. It is filled when the first block
    // with that format is met, and `known` tells a filled slot from one that only exists because
    // the vector grew.
    struct Format {
        bool known = false;
        bool unbroken = false;
        qreal margins = 0;
        qreal lineHeight = 1;
        qreal perLine = 1;
    };
    qreal lineSpacing = 1;
    qreal averageCharWidth = 1;
    qreal available = 1;          // the width lines wrap at
    std::vector<Format> formats;  // by the document's format index
};

// Formats start empty because their characters per line depend on the given width; an estimator
// must not be reused for another width.
MarkdownDocumentLayout::Estimator MarkdownDocumentLayout::estimatorAt(qreal available) const {
    Estimator estimator;
    const QFontMetricsF metrics(document()->defaultFont());
    estimator.lineSpacing = metrics.lineSpacing();
    // The lower bound keeps the division by this width in estimate() finite.
    estimator.averageCharWidth = std::max<qreal>(0.01, metrics.averageCharWidth());
    estimator.available = available;
    return estimator;
}

// Answers for a width other than the current one without touching the layout. If the blocks are
// estimated at 800 for the current width but stand at 1000, the scale is 1.25, and an estimate of
// 960 at the asked width becomes 1200 plus both margins.
qreal MarkdownDocumentLayout::heightAt(qreal width) const {
    const QTextDocument* doc = document();
    if (width == doc->textWidth() || entries_.empty()) {
        return documentSize().height();
    }
    // The estimate at that width, scaled by how far the estimate at the laid-out width is from
    // what is laid out there: no block is shaped, so the cost is one pass over the blocks.
    const qreal margin = doc->documentMargin();
    Estimator there = estimatorAt(std::max<qreal>(1, width - 2 * margin));
    qreal estimatedThere = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        estimatedThere += estimate(block, there);
    }
    qreal scale = 1;
    // Without a current width there is nothing laid out to compare with, so the plain estimate is
    // used at scale 1.
    if (doc->textWidth() >= 0) {
        Estimator here = estimatorAt(availableWidth());
        qreal estimatedHere = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            estimatedHere += estimate(block, here);
        }
        // The total read below is the last offset, which is current only after this call.
        updateOffsets();
        if (estimatedHere > 0 && !offsets_.empty()) {
            scale = offsets_.back() / estimatedHere;
        }
    }
    return std::ceil(estimatedThere * scale) + 2 * margin;
}

qreal MarkdownDocumentLayout::estimate(const QTextBlock& block, Estimator& estimator) const {
    // From the block's length in the document's font: cheap, and refined once measured. Only
    // code keeps its own lines, so only code is read.
    const int index = std::max(0, block.blockFormatIndex());
    // The vector grows here as higher format indexes turn up. The reference below must be taken
    // after the resize, which may move the elements.
    if (static_cast<std::size_t>(index) >= estimator.formats.size()) {
        estimator.formats.resize(static_cast<std::size_t>(index) + 1);
    }
    Estimator::Format& known = estimator.formats[static_cast<std::size_t>(index)];
    if (!known.known) {
        const QTextBlockFormat format = block.blockFormat();
        // With 800 available after margins and an average character 8 wide, a line holds 100
        // characters. A block of 250 characters is then estimated at 3 lines.
        const qreal width =
            std::max<qreal>(1, estimator.available - format.leftMargin() - format.rightMargin());
        known = {true, format.nonBreakableLines(),
                 format.topMargin() + format.bottomMargin() + 2 * markdownBoxInset(format),
                 std::max<qreal>(1, format.lineHeight(estimator.lineSpacing, 1.0)),
                 std::max<qreal>(1, std::floor(width / estimator.averageCharWidth))};
    }
    qreal lines = 1;
    if (known.unbroken) {
        // Such lines do not wrap, so their length adds no height; only the line separators inside
        // the block do.
        lines += static_cast<qreal>(block.text().count(QChar(QChar::LineSeparator)));
    } else {
        lines =
            std::max<qreal>(1, std::ceil(static_cast<qreal>(block.length() - 1) / known.perLine));
    }
    // The box inset is already part of the margins here, as it is in the measured height, so
    // replacing an estimate by a measure corrects only the text's height.
    return known.margins + lines * known.lineHeight;
}

// The document settings, apart from the width, that documentChanged compares to tell a repeated
// layout request from a real one. A setting that affects measuring but is left out here could
// change and still be taken for a repeat.
MarkdownDocumentLayout::Inputs MarkdownDocumentLayout::inputs() const {
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    return {doc->defaultFont(),     doc->documentMargin(),    option.alignment(),
            option.wrapMode(),      option.flags(),           option.tabStopDistance(),
            option.textDirection(), option.useDesignMetrics()};
}

void MarkdownDocumentLayout::setKeepsSettledLines(bool keeps) {
    if (keeps == keepsSettledLines_) {
        return;
    }
    keepsSettledLines_ = keeps;
    // Measured again in the chosen form.
    width_ = -2;
    documentChanged(0, 0, document()->characterCount());
}

// Both measuring paths take their options from here, so a block wraps the same way in either form.
// The direction comes from the block, and blocks with unbreakable lines have wrapping turned off.
QTextOption MarkdownDocumentLayout::textOption(const QTextBlock& block) const {
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    if (block.blockFormat().nonBreakableLines()) {
        option.setWrapMode(QTextOption::NoWrap);
    }
    return option;
}

// Measures a block into runs: lines still valid from the previous measure are kept in their old
// layouts, and one new layout shapes the text from the first line that may differ. Text appended
// to a long paragraph therefore costs about its last lines, not the whole paragraph. The entry
// must belong to the current width, because runs do not record theirs; documentChanged drops all
// entries when the width changes.
void MarkdownDocumentLayout::measureRuns(Entry& entry, const QTextBlock& block) const {
    const QTextBlockFormat format = block.blockFormat();
    const QString text = block.text();
    const FormatRanges formats = joinedFormats(block);

    // The lines of the previous layout that stay: a line's end depends on the words after it,
    // so a line stays when the whole line after it is unchanged.
    std::vector<LineRun> runs;
    int start = 0;
    qreal y = 0;
    // A different block format can alter margins, indent or line height, which would make every
    // kept position wrong, so then the whole block is laid out again.
    if (!entry.runs.empty() && entry.format == format && isLeftToRight(block, text)) {
        if (entry.text == text && entry.formats == formats) {
            entry.measured = true;
            // A start of change equal to the height means nothing in the block needs repainting;
            // documentChanged tests for exactly this.
            entry.changedFrom = entry.height;
            return;
        }
        const int common = commonPrefix(entry.text, entry.formats, text, formats);
        // One old line in the block's own terms: start and end count from the block's first
        // character, while the layout's numbers count from its run's start.
        struct Line {
            std::size_t run;
            int index;
            int start;
            int end;
            qreal y;
        };
        std::vector<Line> lines;
        for (std::size_t run = 0; run < entry.runs.size(); ++run) {
            const LineRun& p = entry.runs[run];
            for (int index = 0; index < p.lineCount; ++index) {
                const QTextLine line = p.layout->lineAt(index);
                lines.push_back({run, index, p.start + line.textStart(),
                                 p.start + line.textStart() + line.textLength(),
                                 p.tops[static_cast<std::size_t>(index)]});
            }
        }
        std::size_t kept = 0;
        // With old lines ending at 10, 20 and 30 and 25 characters in common, the line ending at
        // 20 is unchanged, so the one before it stays, and layout resumes at character 10. The
        // last old line never stays, even when text is only appended, since the new words may
        // still fit on it.
        while (kept + 1 < lines.size() && lines[kept + 1].end <= common) {
            ++kept;
        }
        if (kept > 0) {
            for (std::size_t index = 0; index < kept; ++index) {
                const Line& line = lines[index];
                // Successive lines from one layout share a single run. The copied run shares the
                // old layout, which still holds its later lines; lineCount alone says how many of
                // them count.
                if (runs.empty() || runs.back().layout != entry.runs[line.run].layout) {
                    runs.push_back(entry.runs[line.run]);
                }
                runs.back().lineCount = line.index + 1;
            }
            // The first line not kept supplies both the character and the height at which the new
            // layout takes over.
            start = lines[kept].start;
            y = lines[kept].y;
        }
    }

    // The new layout holds only the tail of the text, so positions inside it are counted from
    // `start`, and its run records that start for the way back.
    auto layout = std::make_shared<QTextLayout>(text.mid(start), block.charFormat().font());
    FormatRanges shifted;
    for (const auto& range : formats) {
        // Formats are cut and moved to the tail's own positions: a range covering 5 to 15 with the
        // tail starting at 10 becomes 0 to 5.
        const int from = std::max(range.start, start);
        const int to = range.start + range.length;
        if (to > from) {
            shifted.append({from - start, to - from, range.format});
        }
    }
    layout->setFormats(shifted);
    layout->setTextOption(textOption(block));
    // Keeps the shaped text after endLayout, so that later draws need not shape it again.
    layout->setCacheEnabled(true);
    const qreal width = availableWidth() - format.leftMargin() - format.rightMargin();
    const qreal changedFrom = y;
    std::vector<qreal> tops;
    layout->beginLayout();
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // The indent belongs to the block's first line only. A tail that starts further on has a
        // line numbered 0 too, hence the test on `start`.
        const qreal x = start == 0 && line.lineNumber() == 0 ? format.textIndent() : 0;
        line.setLineWidth(std::max<qreal>(1, width - x));
        // Since y continues below the kept lines, the lines of all runs are placed relative to one
        // block origin and can be drawn from the same point.
        line.setPosition(QPointF(x, y));
        tops.push_back(y);
        y += advance(line, format);
    }
    layout->endLayout();
    // Adds only the characters shaped by this call; kept lines cost nothing. documentChanged
    // resets the sum on each pass.
    lastShapedCharacters_ += static_cast<int>(text.size()) - start;
    // Read before the next line moves the layout pointer away.
    const int lineCount = layout->lineCount();
    runs.push_back({std::move(layout), start, lineCount, std::move(tops)});

    const qreal height =
        format.topMargin() + y + format.bottomMargin() + 2 * markdownBoxInset(format);
    // A new height moves every block below, so the offsets are rebuilt at their next use.
    if (height != entry.height || !entry.measured) {
        offsetsValid_ = false;
    }
    entry.height = height;
    entry.measured = true;
    // Runs, text, formats and block format have to be stored together: the next measure compares
    // against them to decide which of these runs still hold.
    entry.runs = std::move(runs);
    entry.text = text;
    entry.formats = formats;
    entry.format = format;
    // Counted from the top of the text; the top margin and box inset are added by documentChanged.
    entry.changedFrom = changedFrom;
}

// Fills a block's entry in the form in use: runs when settled lines are kept, else lines in the
// block's own layout. The latter shapes the whole block each time and leaves entry.runs empty,
// which is how readers tell the two forms apart.
void MarkdownDocumentLayout::measure(int index, const QTextBlock& block) const {
    Entry& entry = entries_[static_cast<std::size_t>(index)];
    if (keepsSettledLines_) {
        measureRuns(entry, block);
        return;
    }
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout* layout = block.layout();
    // From here on a later estimating pass has to clear block layouts, as this one is about to
    // hold lines.
    blockLinesMayExist_ = true;
    layout->setTextOption(textOption(block));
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
    // A block's length includes its separator, which is not shaped.
    lastShapedCharacters_ += block.length() - 1;
    const qreal height =
        format.topMargin() + y + format.bottomMargin() + 2 * markdownBoxInset(format);
    if (height != entry.height) {
        offsetsValid_ = false;
    }
    entry.height = height;
    entry.measured = true;
    // Nothing is compared with earlier lines in this form, so the whole block counts as changed.
    entry.changedFrom = 0;
}

// Turns heights into tops, with one extra element for the total: heights of 20 and 30 give 0, 20
// and 50. The document margin is not included, so callers add or subtract it.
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

// Takes y without the document margin. With tops 0 and 20, a y of 20 belongs to block 1, as a
// block owns its top edge but not its bottom one. A y outside the stack gives the nearest end, and
// an empty layout gives -1.
int MarkdownDocumentLayout::blockIndexAt(qreal y) const {
    updateOffsets();
    if (entries_.empty()) {
        return -1;
    }
    const auto found = std::upper_bound(offsets_.begin(), offsets_.end() - 1, y);
    const auto index = static_cast<int>(found - offsets_.begin()) - 1;
    return std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
}

// Replaces an estimate by a measure at the moment exact lines are needed, and places the block.
// Callers that read lines or positions go through here first.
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
    // Set on every call, even for a measured block, since blocks above may have changed height
    // since. In the form with runs the block's own layout serves only to carry this position.
    block.layout()->setPosition(QPointF(margin + block.blockFormat().leftMargin(),
                                        margin + offsets_[static_cast<std::size_t>(index)] +
                                            block.blockFormat().topMargin() +
                                            markdownBoxInset(block.blockFormat())));
    return block;
}

// Handles three cases: a repeated request, which changes nothing; a whole layout, which starts all
// entries anew; and an edit, which keeps the entries outside the edited blocks. The affected
// blocks are then measured or estimated, and the repaint and size signals follow once the offsets
// are current.
void MarkdownDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    const qreal width = doc->textWidth();
    const bool whole = from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount();
    const Inputs now = inputs();
    if (whole && width == width_ && now == inputs_ && entries_.size() == std::size_t(count)) {
        // No edit inserts the document's last block separator: this asks to lay out again what
        // is laid out already (a text edit asks at each change of its width, even to the width
        // its document has).
        return;
    }
    inputs_ = now;
    int first = 0;
    int last = count - 1;
    if (width != width_ || entries_.empty() || whole) {
        width_ = width;
        ++wholeLayouts_;
        // Old heights and runs belong to another width or text, so none survive; sideways scroll
        // positions go with them.
        entries_.assign(static_cast<std::size_t>(count), Entry{});
    } else {
        // Blocks before the edit keep their measure; so do those after it, shifted by the
        // change in the block count.
        const QTextBlock firstBlock = doc->findBlock(from);
        const QTextBlock lastBlock = doc->findBlock(from + charsAdded);
        first = firstBlock.isValid() ? firstBlock.blockNumber() : count - 1;
        last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
        const int oldCount = static_cast<int>(entries_.size());
        // Inserting one block into five gives a shift of 1. If the edit covers blocks 2 and 3, new
        // block 4 takes old entry 3, block 5 takes old entry 4, and blocks 0 and 1 keep theirs.
        const int shift = count - oldCount;
        std::vector<Entry> next(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            int old = index < first ? index : index > last ? index - shift : -1;
            // An edited block keeps its previous lines at hand: text added at its end lays
            // out from its last line on.
            const bool candidate = old < 0 && keepsSettledLines_;
            if (candidate) {
                // Pairing by index is only a guess when blocks were added or removed. measureRuns
                // compares the text and formats before it keeps a line, so a wrong pair merely
                // saves no work.
                old = index;
            }
            if (old >= 0 && old < oldCount) {
                Entry& entry = next[static_cast<std::size_t>(index)];
                entry = entries_[static_cast<std::size_t>(old)];
                if (candidate) {
                    // The height is out of date, but the runs stay available for comparison.
                    entry.measured = false;
                }
            }
        }
        entries_ = std::move(next);
    }
    offsetsValid_ = false;
    lastShapedCharacters_ = 0;
    // The block test counts both ends: blocks 7 to 10 differ by 3 and are four blocks, the most
    // that are measured at once in a long document.
    const bool eager = doc->characterCount() <= kEagerCharacters || last - first < kEagerBlocks;
    // Without a width there is nothing to estimate yet: heights follow once it is given.
    const bool estimates = !eager && width >= 0;
    Estimator estimator;
    if (estimates) {
        estimator = estimatorAt(availableWidth());
    }
    // The first edited block whose drawing changed, and from where in it.
    int changedBlock = -1;
    qreal changedFrom = 0;
    QTextBlock block = doc->findBlockByNumber(first);
    for (int index = first; index <= last && block.isValid(); ++index, block = block.next()) {
        Entry& entry = entries_[static_cast<std::size_t>(index)];
        if (eager) {
            measure(index, block);
            // Blocks measured as unchanged are passed over, so appending to a paragraph repaints
            // from its first new line rather than from its top.
            if (changedBlock < 0 && entry.changedFrom < entry.height) {
                changedBlock = index;
                changedFrom = block.blockFormat().topMargin() +
                              markdownBoxInset(block.blockFormat()) + entry.changedFrom;
            }
        } else {
            // Asking a block for its layout makes one: only blocks may hold lines once some
            // block was measured.
            if (blockLinesMayExist_) {
                // Lines left from an earlier measure would no longer match the entry, which is
                // back to an estimate.
                block.layout()->clearLayout();
            }
            entry = Entry{};
            entry.height = estimates ? estimate(block, estimator) : 0;
        }
    }
    // Only a pass over every block has cleared every layout; after a partial one, other blocks may
    // still hold lines.
    if (!eager && first == 0 && last == count - 1) {
        blockLinesMayExist_ = false;
    }
    // With no measured change to point at, as after estimating, repainting starts at the top of
    // the first edited block.
    if (changedBlock < 0) {
        changedBlock = std::max(0, first);
        changedFrom = 0;
    }
    // Blocks outside the edit can still be estimates, for instance when a long document has just
    // shrunk below the limit.
    if (doc->characterCount() <= kEagerCharacters) {
        measureAll();
    }
    updateOffsets();
    // Drawing changes from the first changed line down (blocks below may have moved).
    const qreal top = doc->documentMargin() +
                      offsets_[static_cast<std::size_t>(std::min(changedBlock, count))] +
                      changedFrom;
    // The rectangle is far larger than any view, meaning everything to the right and below.
    Q_EMIT update(QRectF(0, top, 1e9, 1e9));
    notifySizeIfChanged();
    if (measuredBlockCount() < count && width >= 0) {
        scheduleSlice();
    }
}

// Skips blocks already measured, so calling it again costs one pass over the entries.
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

// A timer already waiting is left alone, so many calls lead to one slice. It also lets
// ensureMeasured put off the size signal until the current draw or query is over.
void MarkdownDocumentLayout::scheduleSlice() const {
    if (!slice_.isActive()) {
        slice_.start();
    }
}

// Works outward from the block last drawn with two cursors, so what the reader is likely to see
// next is settled first. With focus 10, below at 12 and above at 9, block 9 is next; at equal
// distance the lower block is taken.
void MarkdownDocumentLayout::measureSlice() {
    QElapsedTimer clock;
    clock.start();
    const int count = static_cast<int>(entries_.size());
    // The focus block may lie past the end after the document has shrunk.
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
        // Time is checked between blocks only, so one long block can make a slice run over.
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
    // One report per slice, not per block, so listeners do not relayout for every refined height.
    notifySizeIfChanged();
    if (remaining) {
        slice_.start();
    }
}

void MarkdownDocumentLayout::notifySizeIfChanged() const {
    const QSizeF size = documentSize();
    if (size != reportedSize_) {
        // Stored before the signal goes out, so a listener that leads back here finds the size
        // already reported.
        reportedSize_ = size;
        Q_EMIT const_cast<MarkdownDocumentLayout*>(this)->documentSizeChanged(size);
    }
}

// Sums measured and estimated heights alike, so the height can still shift until all blocks are
// measured. An unset width is reported as 0.
QSizeF MarkdownDocumentLayout::documentSize() const {
    updateOffsets();
    const qreal margin = document()->documentMargin();
    const qreal width = document()->textWidth();
    return {std::max<qreal>(0, width),
            offsets_.empty() ? 2 * margin : offsets_.back() + 2 * margin};
}

// Frames are not laid out separately; whichever is asked about gets the whole document's
// rectangle.
QRectF MarkdownDocumentLayout::frameBoundingRect(QTextFrame*) const {
    return {QPointF(0, 0), documentSize()};
}

// A block that is invalid or from another document gives an empty rectangle. For others this
// measures the block if needed, so the answer is exact rather than estimated.
QRectF MarkdownDocumentLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid() || block.document() != document()) {
        return {};
    }
    const QTextBlock measured = ensureMeasured(block.blockNumber());
    const QTextLayout* layout = measured.layout();
    const Entry& entry = entries_[static_cast<std::size_t>(block.blockNumber())];
    if (entry.runs.empty()) {
        return layout->boundingRect().translated(layout->position());
    }
    // As QTextLayout::boundingRect over the kept lines.
    QRectF bounds;
    for (const LineRun& run : entry.runs) {
        for (int index = 0; index < run.lineCount; ++index) {
            const QTextLine line = run.layout->lineAt(index);
            // A line that does not wrap can be wider than the width it was given, so the larger of
            // the two counts.
            const QRectF rect(line.x(), line.y(), std::max(line.width(), line.naturalTextWidth()),
                              std::ceil(line.height()));
            bounds = bounds.isNull() ? rect : bounds.united(rect);
        }
    }
    return bounds.translated(layout->position());
}

// Draws the runs one after another from the shared origin, passing over those outside the clip.
// Selections arrive counted from the block's start and the cursor from the document's; both are
// converted to each run's own positions.
void MarkdownDocumentLayout::drawRuns(QPainter* painter, const Entry& entry,
                                      const QTextBlock& block, const FormatRanges& selections,
                                      const QRectF& clip, int cursorPosition) const {
    const QPointF origin = block.layout()->position();
    for (const LineRun& run : entry.runs) {
        if (run.lineCount == 0) {
            continue;
        }
        const QTextLine first = run.layout->lineAt(0);
        const QTextLine last = run.layout->lineAt(run.lineCount - 1);
        const qreal top = origin.y() + first.y();
        const qreal bottom = origin.y() + last.y() + last.height();
        if (clip.isValid() && (top > clip.bottom() || bottom < clip.top())) {
            continue;
        }
        // The lines after the kept ones were laid out again in the next run: the clip leaves
        // them out (a layout draws only the lines that start inside its clip).
        // (A layout keeps its clip in 26.6 fixed point: the stand-in for no clip stays small.)
        QRectF area = clip.isValid()
                          ? clip
                          : QRectF(origin.x() - 1, top - 1, availableWidth() + 2, bottom - top + 2);
        // If a run keeps 3 of its 5 lines, the area ends half a unit above its fourth line.
        // Otherwise the old lines would be painted over those that replaced them in the next run.
        if (run.lineCount < run.layout->lineCount()) {
            area.setBottom(
                std::min(area.bottom(), origin.y() + run.layout->lineAt(run.lineCount).y() - 0.5));
        }
        const int length = static_cast<int>(run.layout->text().size());
        FormatRanges ranges;
        for (const auto& selection : selections) {
            // For a run starting at 40, a selection from 30 to 50 becomes 0 to 10; a selection
            // wholly outside the run ends up empty and is dropped.
            const int start = std::max(0, selection.start - run.start);
            const int end = std::min(length, selection.start + selection.length - run.start);
            if (end > start) {
                ranges.append({start, end - start, selection.format});
            }
        }
        run.layout->draw(painter, origin, ranges, area);
        const int cursor = cursorPosition - block.position() - run.start;
        if (cursor >= first.textStart() && cursor < last.textStart() + last.textLength()) {
            run.layout->drawCursor(painter, origin, cursor, 1);
        }
    }
}

// Finds the first line whose bottom lies below the point; a point under all lines gets the last
// one. The position is the sum of the block's position, the run's start and the offset within the
// run.
int MarkdownDocumentLayout::hitTestRuns(const Entry& entry, const QTextBlock& block,
                                        const QPointF& point, bool fuzzy) const {
    const QPointF local = point - block.layout()->position();
    const LineRun* hitRun = nullptr;
    QTextLine hit;
    for (const LineRun& run : entry.runs) {
        for (int index = 0; index < run.lineCount; ++index) {
            const QTextLine line = run.layout->lineAt(index);
            hitRun = &run;
            hit = line;
            if (local.y() < line.y() + line.height()) {
                break;
            }
        }
        // The inner break leaves only this run's lines, so the test is repeated to stop the search
        // over runs.
        if (hit.isValid() && local.y() < hit.y() + hit.height()) {
            break;
        }
    }
    if (hitRun == nullptr) {
        return fuzzy ? block.position() : -1;
    }
    if (!fuzzy && !hit.naturalTextRect().contains(local)) {
        return -1;
    }
    const int offset = hit.xToCursor(
        local.x(), fuzzy ? QTextLine::CursorBetweenCharacters : QTextLine::CursorOnCharacter);
    return block.position() + hitRun->start + offset;
}

// Paints from the first block that reaches into the clip down to the first one below it, measuring
// blocks on the way. Only what is near the view has to be shaped, however long the document is.
void MarkdownDocumentLayout::draw(QPainter* painter, const PaintContext& context) {
    if (entries_.empty()) {
        return;
    }
    const QRectF clip = context.clip;
    const qreal margin = document()->documentMargin();
    const int firstIndex = clip.isValid() ? blockIndexAt(clip.top() - margin) : 0;
    // Tells measureSlice where to continue.
    focusBlock_ = firstIndex;
    // A divider is a faint hairline: the separator colour at 55 %.
    const QColor rulerColor = widgets::withOpacity(widgets::Palette::separator(), 0.55);
    QTextBlock block = document()->findBlockByNumber(firstIndex);
    for (int index = firstIndex; block.isValid() && index < static_cast<int>(entries_.size());
         ++index, block = block.next()) {
        // Comes before the offset and height are read, since both may still rest on an estimate.
        ensureMeasured(index);
        const qreal top = margin + offsets_[static_cast<std::size_t>(index)];
        if (clip.isValid() && top > clip.bottom()) {
            break;
        }
        const QTextBlockFormat format = block.blockFormat();
        const Entry& entry = entries_[static_cast<std::size_t>(index)];
        // Spans the block without its margins but with its box inset, so a background surrounds
        // the text.
        const QRectF area(margin, top + format.topMargin(), availableWidth(),
                          entry.height - format.topMargin() - format.bottomMargin());
        if (format.hasProperty(QTextFormat::BackgroundBrush)) {
            if (markdownBoxInset(format) > 0) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                QPainterPath box;
                // Moving the edge in by half the outline's width of 0.5 keeps the stroke within
                // the block's area.
                box.addRoundedRect(area.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
                painter->fillPath(box, format.background());
                painter->setPen(QPen(QColor(255, 255, 255, 15), 0.5));
                painter->drawPath(box);
                painter->restore();
            } else {
                painter->fillRect(area, format.background());
            }
        }
        // A block scrolled sideways draws its text shifted, inside its own box.
        const qreal scrollX = horizontalOffset(index);
        painter->save();
        QRectF textClip = clip;
        if (scrollX > 0) {
            painter->setClipRect(area, Qt::IntersectClip);
            painter->translate(-scrollX, 0);
            // The painter is moved left, so the clip has to move right to cover the same part of
            // the view: scrolled by 30, a left edge of 0 becomes 30 in the text's coordinates.
            textClip = (clip.isValid() ? clip : area).translated(scrollX, 0);
        }
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> ranges;
        for (const auto& selection : context.selections) {
            // Selections are in document positions and may span several blocks; each block takes
            // the part that overlaps it, its separator included.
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
        if (!entry.runs.empty()) {
            drawRuns(painter, entry, block, ranges, textClip, context.cursorPosition);
        } else {
            QTextLayout* layout = block.layout();
            // The origin is zero because the layout adds the position that ensureMeasured gave it.
            // Layouts in runs have none, so drawRuns passes the block's position instead.
            layout->draw(painter, QPointF(), ranges, textClip.isValid() ? textClip : QRectF());
            if (context.cursorPosition >= position && context.cursorPosition < position + length) {
                layout->drawCursor(painter, QPointF(), context.cursorPosition - position, 1);
            }
        }
        // Ends the sideways shift and clip before the rule is drawn, so the rule stays in place
        // when the text is scrolled.
        painter->restore();
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            // The stored length may be a percentage and is resolved against the block's width.
            const qreal width =
                format.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
                    .value(area.width());
            // A length of 1 is an empty block, just its separator, and gets the rule through its
            // middle; a block with text gets it along the bottom.
            const qreal y = length == 1 ? area.center().y() : area.bottom();
            painter->setPen(QPen(rulerColor, 1));
            painter->drawLine(
                QLineF(area.center().x() - width / 2, y, area.center().x() + width / 2, y));
        }
    }
}

// A fuzzy hit always yields a position, with points above or below the blocks going to the
// document's first or last one. An exact hit yields -1 unless the point is on a line's text.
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
    const Entry& entry = entries_[static_cast<std::size_t>(block.blockNumber())];
    // A point over a block scrolled sideways hits the text shown under it.
    const QPointF shown = point + QPointF(horizontalOffset(block.blockNumber()), 0);
    if (!entry.runs.empty()) {
        return hitTestRuns(entry, block, shown, fuzzy);
    }
    const QTextLayout* layout = block.layout();
    const QPointF local = shown - layout->position();
    if (layout->lineCount() == 0) {
        return fuzzy ? block.position() : -1;
    }
    // Starting with the last line means a point below all lines, such as one in the bottom margin,
    // still has a line to resolve to.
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
    // A fuzzy hit picks the nearest gap between characters, as for placing a cursor; an exact one
    // picks the character under the point.
    const int offset = line.xToCursor(
        local.x(), fuzzy ? QTextLine::CursorBetweenCharacters : QTextLine::CursorOnCharacter);
    return block.position() + offset;
}

// The right edge of the widest line as if nothing limited it, including the first line's indent
// through its x. In runs only the kept lines count, because the ones after them are out of date.
qreal MarkdownDocumentLayout::naturalWidth(const Entry& entry, const QTextBlock& block) const {
    qreal widest = 0;
    const auto widen = [&](const QTextLayout& layout, int lineCount) {
        for (int index = 0; index < lineCount; ++index) {
            const QTextLine line = layout.lineAt(index);
            widest = std::max(widest, line.x() + line.naturalTextWidth());
        }
    };
    if (entry.runs.empty()) {
        widen(*block.layout(), block.layout()->lineCount());
    } else {
        for (const LineRun& run : entry.runs) {
            widen(*run.layout, run.lineCount);
        }
    }
    return widest;
}

// How far a block can scroll sideways: with margins of 10 on each side, a widest line of 900 and
// 800 available, it is 120. Blocks whose lines wrap give 0, as do numbers out of range.
qreal MarkdownDocumentLayout::horizontalOverflow(int blockNumber) const {
    if (blockNumber < 0 || blockNumber >= static_cast<int>(entries_.size())) {
        return 0;
    }
    const QTextBlock block = ensureMeasured(blockNumber);
    const QTextBlockFormat format = block.blockFormat();
    if (!block.isValid() || !format.nonBreakableLines()) {
        return 0;
    }
    const Entry& entry = entries_[static_cast<std::size_t>(blockNumber)];
    // The widest line and the block's right margin past the document's width.
    return std::max<qreal>(0, format.leftMargin() + naturalWidth(entry, block) +
                                  format.rightMargin() - availableWidth());
}

qreal MarkdownDocumentLayout::horizontalOffset(int blockNumber) const {
    if (blockNumber < 0 || blockNumber >= static_cast<int>(entries_.size())) {
        return 0;
    }
    // Kept within the block's overflow, which narrows when the document widens.
    const qreal scrollX = entries_[static_cast<std::size_t>(blockNumber)].scrollX;
    // A stored scroll of 100 shows as 40 once the overflow has shrunk to 40; the stored value
    // itself is left as it is. A block that was never scrolled returns 0 without being measured.
    return scrollX > 0 ? std::min(scrollX, horizontalOverflow(blockNumber)) : 0;
}

// True means the point is over a block that can scroll, even if it is already at its end and
// nothing moved. False means there is nothing to scroll there.
bool MarkdownDocumentLayout::scrollHorizontally(const QPointF& point, qreal delta) {
    if (entries_.empty()) {
        return false;
    }
    const qreal margin = document()->documentMargin();
    const qreal y = point.y() - margin;
    updateOffsets();
    if (y < 0 || y >= offsets_.back()) {
        return false;
    }
    const int index = blockIndexAt(y);
    const qreal overflow = horizontalOverflow(index);
    if (overflow <= 0) {
        return false;
    }
    Entry& entry = entries_[static_cast<std::size_t>(index)];
    // Starts from the offset shown, not the stored one. With 100 stored and an overflow of 40, a
    // delta of -10 gives 30 at once instead of first working off the hidden 60.
    const qreal scrolled = std::clamp(horizontalOffset(index) + delta, qreal(0), overflow);
    if (scrolled != entry.scrollX) {
        entry.scrollX = scrolled;
        const qreal top = margin + offsets_[static_cast<std::size_t>(index)];
        // Scrolling changes no height, so repainting this one block is enough and the offsets stay
        // valid.
        Q_EMIT update(QRectF(0, top, 1e9, entry.height));
    }
    return true;
}

}  // namespace mirel::conversation
