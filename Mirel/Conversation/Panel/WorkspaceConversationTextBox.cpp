/*
 * Shows read-only text as rows broken for one width, shaping a row only when it is drawn or
 * measured. A show or resize leads to requestLayout(), which breaks short text at once and long
 * text in the background; applyRows() then installs the rows, fits the height and the scroll
 * range, and emits laidOut(). Painting, mouse and accessibility share one mapping between a
 * vertical place, a row index and an offset into plain_. The selection is the pair anchor_ and
 * position_, in those same offsets, and either may be the larger.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationTextBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/KeyboardActivation.h"

namespace mirel::conversation {

namespace {

using Row = WorkspaceConversationTextBox::Row;

// Breaks each paragraph into rows of at most `width` pixels, at word boundaries or, in a word
// longer than a row, anywhere. Plain data only, so any thread may run it (each thread shapes with
// its own font engines). Nothing when cancelled.
std::vector<Row> breakIntoRows(const std::vector<QString>& paragraphs, const QFont& font,
                               const QFont& markFont, bool hasEndMark, int width,
                               const std::atomic<bool>* cancel) {
    // Rows come out in text order, each top being the sum of the heights before it. The binary
    // searches in rowAt() and rowOfOffset() depend on that order.
    std::vector<Row> rows;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int top = 0;
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        // The flag is read once per paragraph, so a paragraph already begun is broken to its end.
        // Relaxed order is enough, since the flag guards no other data.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return {};
        }
        const bool mark = hasEndMark && index + 1 == paragraphs.size();
        const QFont& used = mark ? markFont : font;
        const int height = QFontMetrics(used).lineSpacing();
        const int paragraph = static_cast<int>(index);
        // An empty paragraph still takes a row of length 0, so a blank line keeps its height: "a",
        // an empty line and "b" give three rows.
        if (paragraphs[index].isEmpty()) {
            rows.push_back({paragraph, 0, 0, top, height});
            top += height;
            continue;
        }
        QTextLayout layout(paragraphs[index], used);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The height is the font's line spacing, not the measured height of the line, so all
            // rows in one font are equally tall even where a character comes from a fallback font.
            rows.push_back({paragraph, line.textStart(), line.textLength(), top, height});
            top += height;
        }
        layout.endLayout();
    }
    return rows;
}

}  // namespace

// What assistive technologies read of a box: its whole text, the selection and the characters'
// places, as of a read-only text field.
class WorkspaceConversationTextBoxAccessible final : public QAccessibleWidget,
                                                     public QAccessibleTextInterface {
public:
    explicit WorkspaceConversationTextBoxAccessible(WorkspaceConversationTextBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The cast matters: the text interface is the second base class, so its address differs from
    // that of this object, and a void pointer carries no type to correct it later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return box()->toPlainText();
        }
        return QAccessibleWidget::text(kind);
    }

    // A selection dragged backwards is reported in ascending order: anchor 9 and position 4 give 4
    // to 9. Without a selection, or for an index other than 0, both ends are 0.
    void selection(int index, int* start, int* end) const override {
        *start = 0;
        *end = 0;
        if (index == 0 && box()->anchor_ != box()->position_) {
            *start = std::min(box()->anchor_, box()->position_);
            *end = std::max(box()->anchor_, box()->position_);
        }
    }
    int selectionCount() const override { return box()->anchor_ != box()->position_ ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setSelection(0, 0, 0); }
    // The box holds one selection, so the index is ignored and adding a selection replaces the
    // present one. Ends outside the text are clamped to it, and equal ends leave just a cursor
    // position.
    void setSelection(int, int start, int end) override {
        const int size = characterCount();
        box()->anchor_ = std::clamp(start, 0, size);
        box()->position_ = std::clamp(end, 0, size);
        box()->viewport()->update();
    }
    int cursorPosition() const override { return box()->position_; }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override {
        // A negative length would make mid() return everything up to the end of the text, so a
        // reversed range is cut to nothing.
        return box()->toPlainText().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return static_cast<int>(box()->toPlainText().size()); }
    // Where the character at `offset` is drawn, on the screen.
    QRect characterRect(int offset) const override {
        const WorkspaceConversationTextBox* shown = box();
        const int index = shown->rowOfOffset(offset);
        if (index < 0) {
            return {};
        }
        const Row& row = shown->rows_[static_cast<std::size_t>(index)];
        // The newline after a paragraph belongs to no row. With a row starting at 10 and 5 long,
        // offset 15 gives column 5, and the rectangle lies past the last character with an average
        // character's width.
        const int column = std::clamp(offset - shown->rowStartOffset(index), 0, row.length);
        const QTextLayout& layout = shown->rowLayout(index);
        if (layout.lineCount() == 0) {
            return {};
        }
        const QTextLine line = layout.lineAt(0);
        const qreal from = line.cursorToX(column);
        const qreal to = column < row.length ? line.cursorToX(column + 1)
                                             : from + QFontMetrics(shown->font_).averageCharWidth();
        const int top =
            WorkspaceConversationTextBox::kMargin + row.top - shown->verticalScrollBar()->value();
        // In right-to-left text the next cursor place lies to the left, hence the smaller edge and
        // the absolute width. The width is at least 1, so a character without advance still has a
        // rectangle.
        const QRect local(
            QPoint(WorkspaceConversationTextBox::kMargin +
                       static_cast<int>(std::floor(std::min(from, to))),
                   top),
            QSize(std::max(1, static_cast<int>(std::ceil(std::abs(to - from)))), row.height));
        return QRect(shown->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->offsetAt(box()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override {
        WorkspaceConversationTextBox* shown = box();
        const int index = shown->rowOfOffset(start);
        if (index < 0) {
            return;
        }
        const Row& row = shown->rows_[static_cast<std::size_t>(index)];
        QScrollBar* bar = shown->verticalScrollBar();
        // Scrolls only when the row is not wholly inside the page. With the bar at 100 and a page
        // of 200, a row at 290 that is 16 tall ends at 306, past 300, and is brought to the top.
        if (row.top < bar->value() || row.top + row.height > bar->value() + bar->pageStep()) {
            bar->setValue(row.top);
        }
    }
    // A line is a row as drawn, so a long paragraph is read a row at a time; other pieces are
    // found as in any text.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const int index = lineBoundaryRow(offset, type);
        if (index == kNoRows) {
            return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
        }
        return rowText(index - 1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const int index = lineBoundaryRow(offset, type);
        if (index == kNoRows) {
            return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
        }
        return rowText(index + 1, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const int index = lineBoundaryRow(offset, type);
        if (index == kNoRows) {
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        }
        return rowText(index, start, end);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    // Cannot be mistaken for a row index, nor for the -1 that rowOfOffset() returns when there are
    // no rows.
    static constexpr int kNoRows = std::numeric_limits<int>::min();

    WorkspaceConversationTextBox* box() const {
        return static_cast<WorkspaceConversationTextBox*>(widget());
    }
    // The row of `offset` for a line boundary once the rows are in, else `kNoRows`.
    int lineBoundaryRow(int offset, QAccessible::TextBoundaryType type) const {
        if (type != QAccessible::LineBoundary || box()->rows_.empty() || offset < 0 ||
            offset > characterCount()) {
            return kNoRows;
        }
        return box()->rowOfOffset(offset);
    }
    // Callers pass the neighbour of a row unchecked, so the row before the first and the one after
    // the last arrive here out of range; they get empty text and -1 for both ends.
    QString rowText(int index, int* start, int* end) const {
        const WorkspaceConversationTextBox* shown = box();
        if (index < 0 || index >= shown->rowCount()) {
            *start = -1;
            *end = -1;
            return {};
        }
        const Row& row = shown->rows_[static_cast<std::size_t>(index)];
        *start = shown->rowStartOffset(index);
        *end = *start + row.length;
        return shown->plain_.mid(*start, row.length);
    }
};

namespace {

// Qt asks the factory about objects of other classes too; a null answer leaves those to the other
// factories.
QAccessibleInterface* textBoxAccessible(const QString&, QObject* object) {
    if (auto* box = qobject_cast<WorkspaceConversationTextBox*>(object)) {
        return new WorkspaceConversationTextBoxAccessible(box);
    }
    return nullptr;
}

}  // namespace

WorkspaceConversationTextBox::WorkspaceConversationTextBox(QString text, const QFont& font,
                                                           std::optional<QString> endMark,
                                                           const QFont& markFont, QWidget* parent)
    : QAbstractScrollArea(parent), font_(font), markFont_(markFont) {
    // A function-local static runs its initializer once, so the factory is installed with the
    // first box and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(textBoxAccessible);
        return true;
    }();
    (void)factoryInstalled;
    plain_ = std::move(text);
    hasEndMark_ = endMark.has_value();
    if (endMark) {
        // The mark becomes the last paragraph of plain_, so offsets, selection, copying and
        // accessibility include it. Only its font and colour set it apart, found by its being
        // last.
        plain_ += u'\n' + *endMark;
    }
    int start = 0;
    for (const QStringView paragraph : QStringView(plain_).split(u'\n')) {
        paragraphs_.push_back(paragraph.toString());
        paragraphStarts_.push_back(start);
        paragraphRightToLeft_.push_back(paragraph.isRightToLeft());
        // The added 1 counts the newline that split() removed: "ab", an empty line and "cd" start
        // at 0, 3 and 4.
        start += static_cast<int>(paragraph.size()) + 1;
    }
    setFont(font_);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setCursor(Qt::IBeamCursor);
    // No rows exist yet, so this sets an estimated height for the parent's layout to work with.
    fitHeight();
}

WorkspaceConversationTextBox::~WorkspaceConversationTextBox() {
    // The background job shares ownership of the flag, so it can still read it after the box is
    // gone and stop at its next paragraph.
    if (cancel_) {
        cancel_->store(true);
    }
}

// True only when the rows match the present width and no newer request is waiting. A negative
// laid-out width means that no rows have come in yet.
bool WorkspaceConversationTextBox::isLaidOut() const {
    return laidOutWidth_ >= 0 && laidOutWidth_ == layoutWidth() && !layoutScheduled_ &&
           requestedWidth_ == laidOutWidth_;
}

QStringList WorkspaceConversationTextBox::rowTexts() const {
    QStringList texts;
    for (const Row& row : rows_) {
        texts << paragraphs_[static_cast<std::size_t>(row.paragraph)].mid(row.start, row.length);
    }
    return texts;
}

QString WorkspaceConversationTextBox::selectedText() const {
    const int from = std::min(anchor_, position_);
    return plain_.mid(from, std::max(anchor_, position_) - from);
}

void WorkspaceConversationTextBox::selectAll() {
    anchor_ = 0;
    position_ = static_cast<int>(plain_.size());
    viewport()->update();
}

// The rows are as wide as the box less the room of its scroll bar, which shows only when the text
// is taller than the box: the rows never change with the bar.
int WorkspaceConversationTextBox::layoutWidth() const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return std::max(1, contentsRect().width() - bar - kMargin * 2);
}

void WorkspaceConversationTextBox::requestLayout() {
    if (!isVisible() && laidOutWidth_ < 0 && plain_.size() > kLongestInlineText) {
        return;  // laid out when first shown, at the width it shows at
    }
    const int width = layoutWidth();
    // A width already asked for needs no second break, whether its rows are in or still being
    // made.
    if (width == requestedWidth_ && !layoutScheduled_) {
        return;
    }
    // Recorded before the rows are applied: applyRows() sets the height, which can bring a resize
    // and call this method again, and the check above then ends that inner call.
    requestedWidth_ = width;
    if (plain_.size() <= kLongestInlineText) {
        applyRows(breakIntoRows(paragraphs_, font_, markFont_, hasEndMark_, width, nullptr), width);
        return;
    }
    // The width of a box being placed changes several times in one pass of the event loop: the
    // text is broken at the width it has when that pass is over.
    if (!layoutScheduled_) {
        layoutScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            layoutScheduled_ = false;
            startLayout();
        });
    }
}

void WorkspaceConversationTextBox::startLayout() {
    const int width = layoutWidth();
    requestedWidth_ = width;
    // The width may have gone away and come back, say 300, 340, 300, and the rows for 300 are
    // still in place. A break still running for 340 is dropped on arrival, because the requested
    // width is 300 again.
    if (width == laidOutWidth_) {
        return;
    }
    if (cancel_) {
        cancel_->store(true);
    }
    // Each run gets a new flag. Resetting the old one would revive the job that was just
    // cancelled.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel = cancel_;
    // The job works on copies of the paragraphs and fonts, so it reads no member of the box while
    // the box goes on changing.
    support::runInBackground(
        this,
        [paragraphs = paragraphs_, font = font_, markFont = markFont_, mark = hasEndMark_, width,
         cancel] { return breakIntoRows(paragraphs, font, markFont, mark, width, cancel.get()); },
        [this, width, cancel](support::Outcome<std::vector<Row>> outcome) {
            // A cancelled break returns no rows, and applying that would blank the box. A result
            // for a width no longer wanted is dropped too, so the old rows stay until the right
            // ones come.
            if (cancel->load() || !outcome.succeeded() || width != requestedWidth_) {
                return;
            }
            applyRows(outcome.get(), width);
        });
}

void WorkspaceConversationTextBox::applyRows(std::vector<Row> rows, int width) {
    rows_ = std::move(rows);
    laidOutWidth_ = width;
    ++layouts_;
    // The shaped rows are keyed by row index, and the same index now means other text.
    shaped_.clear();
    // The height comes first, since the scroll range is computed from the viewport's height. The
    // signal goes out last, when rows, height and range agree.
    fitHeight();
    updateScrollRange();
    viewport()->update();
    Q_EMIT laidOut();
}

// As tall as the rows up to `kMostRows` of them; before the rows are in, as tall as the text's
// paragraphs would be at the average width of a character.
void WorkspaceConversationTextBox::fitHeight() {
    int height = 0;
    if (!rows_.empty()) {
        const std::size_t shown = std::min<std::size_t>(rows_.size(), kMostRows);
        height = rows_[shown - 1].top + rows_[shown - 1].height;
    } else {
        const QFontMetrics metrics(font_);
        const int perRow = std::max(1, layoutWidth() / std::max(1, metrics.averageCharWidth()));
        int rows = 0;
        for (const QString& paragraph : paragraphs_) {
            // Division rounded up: at 40 characters a row, 81 characters give (81 + 39) / 40 = 3
            // rows. An empty paragraph counts as one.
            rows += std::max<int>(1, static_cast<int>((paragraph.size() + perRow - 1) / perRow));
            // The height is capped anyway, so the paragraphs of a very long text need not all be
            // counted.
            if (rows >= kMostRows) {
                break;
            }
        }
        height = std::min(rows, kMostRows) * metrics.lineSpacing();
    }
    setFixedHeight(height + kMargin * 2 + frameWidth() * 2);
}

void WorkspaceConversationTextBox::updateScrollRange() {
    const int total = rows_.empty() ? 0 : rows_.back().top + rows_.back().height + kMargin * 2;
    // With 500 pixels of rows and margins in a viewport of 300 the range is 0 to 200, so the
    // furthest scroll ends exactly at the lower margin.
    const int overflow = std::max(0, total - viewport()->height());
    setVerticalScrollBarPolicy(overflow > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setRange(0, overflow);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(QFontMetrics(font_).lineSpacing());
}

// The reference points into the cache and holds until the cache is cleared, which a later call for
// another row or applyRows() may do. Use one layout before asking for the next. The index must be
// that of an existing row.
const QTextLayout& WorkspaceConversationTextBox::rowLayout(int index) const {
    auto found = shaped_.find(index);
    if (found != shaped_.end()) {
        return *found->second;
    }
    // Only rows in sight are shaped; keep those of about two screens.
    if (shaped_.size() > kMostRows * 4) {
        shaped_.clear();
    }
    const Row& row = rows_[static_cast<std::size_t>(index)];
    const bool mark = hasEndMark_ && row.paragraph + 1 == static_cast<int>(paragraphs_.size());
    auto layout = std::make_unique<QTextLayout>(
        paragraphs_[static_cast<std::size_t>(row.paragraph)].mid(row.start, row.length),
        mark ? markFont_ : font_);
    // A row shaped alone would take the direction of its own first strong character: a row of a
    // left-to-right command starting with Hebrew would read right to left.
    QTextOption option;
    option.setTextDirection(paragraphRightToLeft_[static_cast<std::size_t>(row.paragraph)]
                                ? Qt::RightToLeft
                                : Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // Takes the row by its count of characters, not by pixels: shaped alone it may measure
        // slightly wider than it did within its paragraph, and a width limit could wrap it again.
        line.setNumColumns(row.length);
    }
    layout->endLayout();
    return *shaped_.emplace(index, std::move(layout)).first->second;
}

// Finds the first row starting below y and steps back one. With tops 0, 16 and 32, y = 20 gives
// row 1. Above the text it gives the first row, below it the last. It also gives 0 when there are
// no rows, so callers check for that first.
int WorkspaceConversationTextBox::rowAt(int y) const {
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), y,
                                        [](int value, const Row& row) { return value < row.top; });
    return std::max(0, static_cast<int>(after - rows_.begin()) - 1);
}

int WorkspaceConversationTextBox::rowStartOffset(int index) const {
    const Row& row = rows_[static_cast<std::size_t>(index)];
    return paragraphStarts_[static_cast<std::size_t>(row.paragraph)] + row.start;
}

// An offset on a newline belongs to the row before it: with "ab" and "cd" starting at 0 and 3,
// offset 2 gives row 0. Where a paragraph wraps, the shared offset belongs to the later row.
int WorkspaceConversationTextBox::rowOfOffset(int offset) const {
    if (rows_.empty()) {
        return -1;
    }
    // The last row starting at or before the offset.
    int low = 0;
    int high = static_cast<int>(rows_.size());
    // Throughout, the row at high, if there is one, starts after the offset. Row 0 is never
    // tested, so a negative offset also ends there.
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (rowStartOffset(middle) <= offset) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Takes a point in the viewport, adding the scroll and removing the margin to reach row
// coordinates. A point beside a row gives the row's nearer end, and before any rows are in the
// answer is 0.
int WorkspaceConversationTextBox::offsetAt(const QPoint& point) const {
    if (rows_.empty()) {
        return 0;
    }
    const int index = rowAt(point.y() + verticalScrollBar()->value() - kMargin);
    const Row& row = rows_[static_cast<std::size_t>(index)];
    int column = 0;
    if (const QTextLayout& layout = rowLayout(index); layout.lineCount() > 0) {
        column = layout.lineAt(0).xToCursor(point.x() - kMargin);
    }
    return paragraphStarts_[static_cast<std::size_t>(row.paragraph)] + row.start +
           std::clamp(column, 0, row.length);
}

void WorkspaceConversationTextBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    // The box has no caret: the ring shows where the keyboard is.
    widgets::paintFocusRing(painter, *this, QRectF(viewport()->rect()), 4);
    if (rows_.empty()) {
        return;
    }
    const int scroll = verticalScrollBar()->value();
    const int from = std::min(anchor_, position_);
    const int to = std::max(anchor_, position_);
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::HighlightedText));
    const int last = rowAt(scroll + viewport()->height());
    // Starts with the row under the top edge and ends with the one under the bottom edge, so rows
    // cut by either are drawn and the rest are not shaped.
    for (int index = rowAt(scroll - kMargin); index <= last; ++index) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        const bool mark = hasEndMark_ && row.paragraph + 1 == static_cast<int>(paragraphs_.size());
        painter.setPen(mark ? palette().color(QPalette::PlaceholderText)
                            : palette().color(QPalette::Text));
        const int start = paragraphStarts_[static_cast<std::size_t>(row.paragraph)] + row.start;
        QList<QTextLayout::FormatRange> selections;
        // Cuts the selection to this row, in the row's own columns. For a selection from 5 to 12
        // and a row from 10 to 20, begin is 10 and the range is column 0, length 2.
        if (from < to && from < start + row.length && to > start) {
            const int begin = std::max(from, start);
            selections.append({begin - start, std::min(to, start + row.length) - begin, selected});
        }
        rowLayout(index).draw(&painter, QPointF(kMargin, kMargin + row.top - scroll), selections);
    }
}

void WorkspaceConversationTextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    requestLayout();
    // Needed even when the width is unchanged and no new rows are made, because the range also
    // depends on the height.
    updateScrollRange();
}

// A long text that was skipped while hidden gets its first layout here.
void WorkspaceConversationTextBox::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    requestLayout();
}

void WorkspaceConversationTextBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring is painted on the viewport, so gaining or losing focus must repaint it.
    viewport()->update();
}

void WorkspaceConversationTextBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void WorkspaceConversationTextBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    anchor_ = offsetAt(event->position().toPoint());
    position_ = anchor_;
    selecting_ = true;
    viewport()->update();
}

void WorkspaceConversationTextBox::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past the top or the bottom scrolls on.
    if (point.y() < 0) {
        // One step, a line of text, for each move event; holding the pointer still outside the box
        // does not scroll further.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.y() > viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Read after scrolling, so the selection reaches the row now under the pointer.
    position_ = offsetAt(point);
    viewport()->update();
}

void WorkspaceConversationTextBox::mouseReleaseEvent(QMouseEvent* event) {
    // Ends only the drag; anchor_ and position_ stay, so the selection remains for copying.
    selecting_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void WorkspaceConversationTextBox::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        // With nothing selected the key is still consumed, and the clipboard keeps what it held.
        if (anchor_ != position_) {
            QGuiApplication::clipboard()->setText(selectedText());
        }
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // These keys move the view only; the selection stays as it is.
    if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    // Arrows and Page keys scroll; Return, Space and the rest go on to the card (which answers
    // nothing for them: only a focused button does).
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace mirel::conversation
