#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"

#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"
#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

WorkspaceConversationMarkdownView::WorkspaceConversationMarkdownView(bool allowsTextSelection,
                                                                     QWidget* parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextInteractionFlags(allowsTextSelection
                                ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                      Qt::LinksAccessibleByMouse
                                : Qt::LinksAccessibleByMouse);
    setFont(widgets::Typography::conversationMessage());
    document()->setDocumentMargin(0);
    layout_ = new MarkdownDocumentLayout(document());
    document()->setDocumentLayout(layout_);
    // Text that cannot be selected is the streamed answer: its paragraphs grow at their end.
    layout_->setKeepsSettledLines(!allowsTextSelection);
    connect(layout_, &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        if (!heightHeld_) {
            updateGeometry();
            fitHeight();
        }
    });
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }")
                      .arg(widgets::Palette::textPrimary().name()));
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (MarkdownBlockParser::isOpenableLink(url.toString())) {
            QDesktopServices::openUrl(url);
        }
    });
}

WorkspaceConversationMarkdownView::~WorkspaceConversationMarkdownView() = default;

bool WorkspaceConversationMarkdownView::isMeasuring() const {
    return layout_->measuredBlockCount() < document()->blockCount();
}

namespace {

using BlockKind = MarkdownBlock::Kind;

// The character formats a block's text starts from, one per kind of block.
enum class Base { plain, heading, quote, code, count };

// How many combinations of inline styles a run may carry.
constexpr std::size_t kInlineStyles = 16;

// The colours and formats of one view's blocks, made once per source. Every run of one look
// shares one format object: the document files a format it already holds by its shared data
// without comparing properties, and fewer objects are built and destroyed.
struct BlockStyle {
    QColor secondary = widgets::Palette::textSecondary();
    QColor accent = widgets::Palette::workspaceAccentEmphasis();
    QColor quoteBar;
    QColor codeBackground;
    std::array<QTextCharFormat, static_cast<std::size_t>(Base::count)> bases;
    std::array<QTextCharFormat, static_cast<std::size_t>(Base::count)> markers;
    QTextCharFormat bar;

    BlockStyle() {
        const QColor panel = widgets::Palette::panel();
        quoteBar = over(widgets::Palette::workspaceAccentEmphasis(), 0.72, panel);
        codeBackground = over(widgets::Palette::control(), 0.72, panel);
        QTextCharFormat& heading = bases[static_cast<std::size_t>(Base::heading)];
        heading.setFontWeight(QFont::DemiBold);
        bases[static_cast<std::size_t>(Base::quote)].setForeground(secondary);
        QTextCharFormat& code = bases[static_cast<std::size_t>(Base::code)];
        code.setFontFamilies(QStringList{QStringLiteral("monospace")});
        code.setFontFixedPitch(true);
        code.setProperty(QTextFormat::FontPixelSize, 13);
        for (std::size_t index = 0; index < bases.size(); ++index) {
            markers[index] = bases[index];
            markers[index].setForeground(secondary);
        }
        bar = bases[static_cast<std::size_t>(Base::quote)];
        bar.setForeground(quoteBar);
    }
    // Opaque: the document draws block backgrounds without blending.
    static QColor over(const QColor& color, qreal alpha, const QColor& base) {
        const qreal a = color.alphaF() * alpha;
        return QColor::fromRgbF(color.redF() * a + base.redF() * (1 - a),
                                color.greenF() * a + base.greenF() * (1 - a),
                                color.blueF() * a + base.blueF() * (1 - a));
    }

    const QTextCharFormat& base(Base kind) const { return bases[static_cast<std::size_t>(kind)]; }

    // The format of text in `styles` (and inside the link to `href` unless it is empty).
    const QTextCharFormat& inlineFormat(Base kind, unsigned styles, const QString& href) {
        if (href.isEmpty()) {
            auto& slot = plainInline[static_cast<std::size_t>(kind)][styles];
            if (!slot) {
                slot = derived(kind, styles, href);
            }
            return *slot;
        }
        const auto key = std::make_tuple(static_cast<int>(kind), styles, href);
        auto found = linked.find(key);
        if (found == linked.end()) {
            found = linked.emplace(key, derived(kind, styles, href)).first;
        }
        return found->second;
    }

    // The format of a block; blocks of one kind, depth, place and marker width share one.
    // `markerWidth` is the width of a list item's marker with the space after it.
    // `column` is the width the markers hang in: at least 20, and room for a two-digit number.
    const QTextBlockFormat& blockFormat(const MarkdownBlock& block, bool first,
                                        qreal markerWidth = 0, qreal column = 20) {
        const bool list =
            block.kind == BlockKind::unorderedListItem || block.kind == BlockKind::orderedListItem;
        const int level = block.kind == BlockKind::heading && block.level <= 2 ? 1 : 0;
        // The marker hangs in the 20 points before the text, right-aligned against it, so that
        // "9." and "10." end at the same place and every item's text starts at the same place.
        const int columnQuarters =
            list ? static_cast<int>(std::lround(std::max<qreal>(column, 20) * 4)) : 0;
        const int markerQuarters =
            list ? std::min(static_cast<int>(std::lround(markerWidth * 4)), columnQuarters) : 0;
        const auto key =
            std::make_tuple(static_cast<int>(block.kind), first, level,
                            list ? std::min(block.depth, 4) : 0, markerQuarters, columnQuarters);
        auto found = blockFormats.find(key);
        if (found != blockFormats.end()) {
            return found->second;
        }
        QTextBlockFormat format;
        const qreal top = first ? 0 : 8;
        format.setTopMargin(top);
        switch (block.kind) {
            case BlockKind::paragraph:
                format.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
                break;
            case BlockKind::heading:
                format.setTopMargin(block.level <= 2 && !first ? 12 : top);
                break;
            case BlockKind::unorderedListItem:
            case BlockKind::orderedListItem:
                // A hanging indent: the marker in the column, the text after it.
                format.setLeftMargin(std::min(block.depth, 4) * 14 + columnQuarters / 4.0);
                format.setTextIndent(-markerQuarters / 4.0);
                break;
            case BlockKind::quote:
                format.setLeftMargin(10);
                break;
            case BlockKind::code:
                // A box 8 points around the code, which scrolls sideways inside it.
                format.setBackground(codeBackground);
                format.setNonBreakableLines(true);
                format.setLeftMargin(8);
                format.setRightMargin(8);
                format.setProperty(MarkdownDocumentLayout::kBoxInsetProperty, 8.0);
                break;
            case BlockKind::divider:
                format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                                   QTextLength(QTextLength::PercentageLength, 100));
                break;
        }
        return blockFormats.emplace(key, format).first->second;
    }

private:
    QTextCharFormat derived(Base kind, unsigned styles, const QString& href) const {
        QTextCharFormat result = base(kind);
        if ((styles & MarkdownSpan::italic) != 0) {
            result.setFontItalic(true);
        }
        if ((styles & MarkdownSpan::bold) != 0) {
            result.setFontWeight(QFont::Bold);
        }
        if ((styles & MarkdownSpan::code) != 0) {
            result.setFontFamilies(QStringList{QStringLiteral("monospace")});
            result.setFontFixedPitch(true);
        }
        if ((styles & MarkdownSpan::strike) != 0) {
            result.setFontStrikeOut(true);
        }
        if (!href.isEmpty()) {
            result.setAnchor(true);
            result.setAnchorHref(href);
            result.setForeground(accent);
        }
        return result;
    }

    std::array<std::array<std::optional<QTextCharFormat>, kInlineStyles>,
               static_cast<std::size_t>(Base::count)>
        plainInline;
    std::map<std::tuple<int, unsigned, QString>, QTextCharFormat> linked;
    std::map<std::tuple<int, bool, int, int, int, int>, QTextBlockFormat> blockFormats;
};

// A block's text as the document holds it: line breaks inside a block are line separators.
QString documentText(QStringView text) {
    QString out = text.toString();
    out.replace(QChar(u'\n'), QChar(QChar::LineSeparator));
    return out;
}

Base baseOf(MarkdownBlock::Kind kind) {
    switch (kind) {
        case BlockKind::heading:
            return Base::heading;
        case BlockKind::quote:
            return Base::quote;
        case BlockKind::code:
            return Base::code;
        default:
            return Base::plain;
    }
}

// The formats and text of one Markdown block: a new block after the cursor's one, or (for the
// document's first) the cursor's current empty block.
void writeBlock(QTextCursor& cursor, const MarkdownBlock& block, bool first, bool newBlock,
                BlockStyle& style) {
    const Base kind = baseOf(block.kind);
    const bool list =
        block.kind == BlockKind::unorderedListItem || block.kind == BlockKind::orderedListItem;
    // The marker with the fixed space after it (the space's colour shows nowhere).
    const QString marker = !list ? QString()
                           : block.kind == BlockKind::unorderedListItem
                               ? QStringLiteral("\u2022\u00A0")
                               : QString::number(block.number) + QStringLiteral(".\u00A0");
    qreal markerWidth = 0;
    qreal column = 20;
    if (list) {
        const QTextCharFormat& markerFormat = style.markers[static_cast<std::size_t>(kind)];
        const QFontMetricsF metrics(markerFormat.font().resolve(cursor.document()->defaultFont()));
        markerWidth = metrics.horizontalAdvance(marker);
        column = std::max<qreal>(20, metrics.horizontalAdvance(QStringLiteral("00.\u00A0")));
    }
    const QTextBlockFormat& format = style.blockFormat(block, first, markerWidth, column);
    const QTextCharFormat& base = style.base(kind);
    if (newBlock) {
        cursor.insertBlock(format, base);
    } else {
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(base);
    }
    if (list) {
        cursor.insertText(marker, style.markers[static_cast<std::size_t>(kind)]);
    } else if (block.kind == BlockKind::quote) {
        cursor.insertText(QStringLiteral("\u258E"), style.bar);
    }
    if (block.kind == BlockKind::code) {
        cursor.insertText(documentText(block.value), base);
        return;
    }
    const QStringView value(block.value);
    for (const MarkdownSpan& span : block.spans) {
        cursor.insertText(documentText(value.mid(span.start, span.length)),
                          style.inlineFormat(kind, span.styles, span.href));
    }
}

}  // namespace

void WorkspaceConversationMarkdownView::setSource(const QString& markdown) {
    if (markdown == markdown_) {
        return;
    }
    markdown_ = markdown;
    forgetHeights();
    const QByteArray utf8 = visibleTextControls(markdown).toUtf8();
    std::vector<MarkdownBlock> blocks =
        MarkdownBlockParser::parse(std::string_view(utf8.constData(), utf8.size()));

    // The leading blocks that are unchanged stay, with their layout.
    std::size_t kept = 0;
    while (kept < blocks.size() && kept < blocks_.size() && blocks[kept] == blocks_[kept]) {
        ++kept;
    }
    QTextDocument* doc = document();
    if (kept == blocks.size() && kept == blocks_.size()) {
        keptBlocks_ = kept;
        return;
    }
    doc->setUndoRedoEnabled(false);
    BlockStyle style;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (kept == 0) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    } else {
        const QTextBlock last = doc->findBlockByNumber(static_cast<int>(kept) - 1);
        cursor.setPosition(last.position() + last.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (std::size_t index = kept; index < blocks.size(); ++index) {
        writeBlock(cursor, blocks[index], index == 0, index > 0, style);
    }
    if (blocks.empty()) {
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(style.base(Base::plain));
    }
    cursor.endEditBlock();
    blocks_ = std::move(blocks);
    keptBlocks_ = kept;
    if (!heightHeld_) {
        updateGeometry();
    }
}

int WorkspaceConversationMarkdownView::textWidthFor(int width) const {
    return std::max(1, width - 2 * frameWidth());
}

bool WorkspaceConversationMarkdownView::isLaidOutAtViewWidth() const {
    const int width = static_cast<int>(document()->textWidth());
    return width > 0 && width == viewport()->width();
}

void WorkspaceConversationMarkdownView::fitHeight() {
    // At the width the text is laid out at: asking at another one would start over.
    if (isLaidOutAtViewWidth()) {
        const int wanted = fittingHeight();
        if (height() != wanted) {
            setFixedHeight(wanted);
        }
    }
}

void WorkspaceConversationMarkdownView::setHeightHeld(bool held) {
    if (heightHeld_ == held) {
        return;
    }
    heightHeld_ = held;
    if (!held) {
        updateGeometry();
        fitHeight();
    }
}

int WorkspaceConversationMarkdownView::laidOutHeight() const {
    return static_cast<int>(std::ceil(layout_->documentSize().height())) + 2 * frameWidth() + 2;
}

int WorkspaceConversationMarkdownView::fittingHeight() const {
    return isLaidOutAtViewWidth() ? laidOutHeight() : height();
}

void WorkspaceConversationMarkdownView::forgetHeights() {
    heights_.clear();
}

int WorkspaceConversationMarkdownView::heightForWidth(int width) const {
    QTextDocument* doc = document();
    const int textWidth = textWidthFor(width);
    if (!isVisible() && static_cast<int>(doc->textWidth()) != textWidth) {
        // Nothing shows the text (and no layout of a hidden window asks again): it is laid out
        // at the width asked for. Once shown, only a resize lays it out at another width.
        doc->setTextWidth(textWidth);
    }
    if (static_cast<int>(doc->textWidth()) == textWidth) {
        return laidOutHeight();
    }
    // Another width: what the text took when it was last laid out there, or an estimate from
    // the laid-out one. Either is kept for the text, so a chain of layouts that asks at two
    // widths in turn gets one answer per width and the document is not laid out again.
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [&](const auto& entry) { return entry.first == width; });
    if (known != heights_.end()) {
        return known->second;
    }
    const int height =
        static_cast<int>(std::ceil(layout_->heightAt(textWidth))) + 2 * frameWidth() + 2;
    rememberHeight(width, height);
    return height;
}

void WorkspaceConversationMarkdownView::rememberHeight(int width, int height) const {
    // A few widths are enough: a column asks at its width with and without its scroll bar.
    static constexpr std::size_t kKeptWidths = 6;
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [&](const auto& entry) { return entry.first == width; });
    if (known != heights_.end()) {
        known->second = height;
        return;
    }
    if (heights_.size() >= kKeptWidths) {
        heights_.erase(heights_.begin());
    }
    heights_.emplace_back(width, height);
}

QSize WorkspaceConversationMarkdownView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 280;
    return {width, heightForWidth(width)};
}

QSize WorkspaceConversationMarkdownView::minimumSizeHint() const {
    return {40, heightForWidth(std::max(40, width()))};
}

void WorkspaceConversationMarkdownView::resizeEvent(QResizeEvent* event) {
    // The text is laid out at the viewport's width, here only. Leaving a width keeps the height
    // the text had there, for a layout that asks at it again.
    const int before = static_cast<int>(document()->textWidth());
    const int after = textWidthFor(event->size().width());
    if (before > 0 && before != after) {
        rememberHeight(before + 2 * frameWidth(), laidOutHeight());
    }
    QTextBrowser::resizeEvent(event);
    if (static_cast<int>(document()->textWidth()) != viewport()->width()) {
        document()->setTextWidth(viewport()->width());
    }
    fitHeight();
}

void WorkspaceConversationMarkdownView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetHeights();
    }
}

qreal WorkspaceConversationMarkdownView::codeBlockOffset(int blockNumber) const {
    return layout_->horizontalOffset(blockNumber);
}

void WorkspaceConversationMarkdownView::wheelEvent(QWheelEvent* event) {
    // One wheel notch (120 eighths of a degree) moves as far as three lines of text.
    static constexpr qreal kNotchPixels = 40;
    const QPointF delta = event->pixelDelta().isNull()
                              ? QPointF(event->angleDelta()) / 120.0 * kNotchPixels
                              : QPointF(event->pixelDelta());
    qreal sideways = delta.x();
    if (sideways == 0 && event->modifiers().testFlag(Qt::ShiftModifier)) {
        sideways = delta.y();
    }
    if (sideways != 0) {
        const QPointF point = event->position() +
                              QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // A positive delta turns towards the start of the line.
        if (layout_->scrollHorizontally(point, -sideways)) {
            event->accept();
            return;
        }
    }
    QTextBrowser::wheelEvent(event);
}

}  // namespace mirel::conversation
