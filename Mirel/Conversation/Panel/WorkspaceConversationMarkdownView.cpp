#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <string_view>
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

using Kind = MarkdownBlock::Kind;

// The colours and fonts of one view's blocks, made once per source.
struct BlockStyle {
    QTextCharFormat base;
    QColor secondary = widgets::Palette::textSecondary();
    QColor accent = widgets::Palette::workspaceAccentEmphasis();
    QColor quoteBar;
    QColor codeBackground;

    BlockStyle() {
        const QColor panel = widgets::Palette::panel();
        quoteBar = over(widgets::Palette::workspaceAccentEmphasis(), 0.72, panel);
        codeBackground = over(widgets::Palette::control(), 0.72, panel);
    }
    // Opaque: the document draws block backgrounds without blending.
    static QColor over(const QColor& color, qreal alpha, const QColor& base) {
        const qreal a = color.alphaF() * alpha;
        return QColor::fromRgbF(color.redF() * a + base.redF() * (1 - a),
                                color.greenF() * a + base.greenF() * (1 - a),
                                color.blueF() * a + base.blueF() * (1 - a));
    }
};

QString unescaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'&') {
            static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
                {u"&lt;", u'<'},
                {u"&gt;", u'>'},
                {u"&amp;", u'&'},
                {u"&quot;", u'"'},
                {u"&#39;", u'\''}};
            bool matched = false;
            for (const auto& [entity, character] : kEntities) {
                if (text.mid(index).startsWith(QStringView(entity.data(), entity.size()))) {
                    out += QChar(character);
                    index += static_cast<qsizetype>(entity.size()) - 1;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                out += c;
            }
        } else if (c == u'\n') {
            out += QChar(QChar::LineSeparator);
        } else {
            out += c;
        }
    }
    return out;
}

// Writes a block's rich text (the parser's escaped text with <i>, <b>, <code>, <s>, <a href> and
// <br/>) at the cursor in formats derived from `base`.
void insertInline(QTextCursor& cursor, const QString& html, const QTextCharFormat& base,
                  const BlockStyle& style) {
    int italic = 0;
    int bold = 0;
    int code = 0;
    int strike = 0;
    std::vector<QString> links;
    const auto format = [&] {
        QTextCharFormat result = base;
        if (italic > 0) {
            result.setFontItalic(true);
        }
        if (bold > 0) {
            result.setFontWeight(QFont::Bold);
        }
        if (code > 0) {
            result.setFontFamilies(QStringList{QStringLiteral("monospace")});
            result.setFontFixedPitch(true);
        }
        if (strike > 0) {
            result.setFontStrikeOut(true);
        }
        if (!links.empty() && !links.back().isEmpty()) {
            result.setAnchor(true);
            result.setAnchorHref(links.back());
            result.setForeground(style.accent);
        }
        return result;
    };
    const QStringView text(html);
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart) {
            cursor.insertText(unescaped(text.mid(runStart, end - runStart)), format());
        }
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] != u'<') {
            continue;
        }
        const qsizetype close = text.indexOf(u'>', index);
        if (close < 0) {
            break;
        }
        const QStringView tag = text.mid(index + 1, close - index - 1);
        int* counter = nullptr;
        bool opening = !tag.startsWith(u'/');
        const QStringView name = opening ? tag : tag.mid(1);
        if (name == u"i") {
            counter = &italic;
        } else if (name == u"b") {
            counter = &bold;
        } else if (name == u"code") {
            counter = &code;
        } else if (name == u"s") {
            counter = &strike;
        } else if (name == u"br/" || name == u"br") {
            flush(index);
            cursor.insertText(QString(QChar(QChar::LineSeparator)), format());
            runStart = close + 1;
            index = close;
            continue;
        } else if (!opening && name == u"a") {
            flush(index);
            if (!links.empty()) {
                links.pop_back();
            }
            runStart = close + 1;
            index = close;
            continue;
        } else if (opening && name.startsWith(u"a ")) {
            flush(index);
            const qsizetype quote = name.indexOf(u'"');
            const qsizetype end = quote < 0 ? -1 : name.indexOf(u'"', quote + 1);
            links.push_back(end < 0 ? QString() : unescaped(name.mid(quote + 1, end - quote - 1)));
            runStart = close + 1;
            index = close;
            continue;
        } else {
            continue;  // not a tag of ours: stays text
        }
        flush(index);
        *counter = std::max(0, *counter + (opening ? 1 : -1));
        runStart = close + 1;
        index = close;
    }
    flush(text.size());
}

// The formats and text of one Markdown block, written into the cursor's current (empty) block.
void writeBlock(QTextCursor& cursor, const MarkdownBlock& block, bool first,
                const BlockStyle& style) {
    QTextBlockFormat format;
    QTextCharFormat base = style.base;
    const qreal top = first ? 0 : 8;
    format.setTopMargin(top);
    switch (block.kind) {
        case Kind::paragraph:
            format.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
            break;
        case Kind::heading:
            format.setTopMargin(block.level <= 2 && !first ? 12 : top);
            base.setFontWeight(QFont::DemiBold);
            break;
        case Kind::unorderedListItem:
        case Kind::orderedListItem:
            // A hanging indent: the marker in the first 20 points, the text after it.
            format.setLeftMargin(std::min(block.depth, 4) * 14 + 20);
            format.setTextIndent(-20);
            break;
        case Kind::quote:
            format.setLeftMargin(10);
            base.setForeground(style.secondary);
            break;
        case Kind::code:
            format.setBackground(style.codeBackground);
            format.setNonBreakableLines(true);
            base.setFontFamilies(QStringList{QStringLiteral("monospace")});
            base.setFontFixedPitch(true);
            base.setProperty(QTextFormat::FontPixelSize, 13);
            break;
        case Kind::divider:
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            break;
    }
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(base);
    if (block.kind == Kind::unorderedListItem || block.kind == Kind::orderedListItem) {
        QTextCharFormat marker = base;
        marker.setForeground(style.secondary);
        cursor.insertText(block.kind == Kind::unorderedListItem
                              ? QStringLiteral("\u2022")
                              : QString::number(block.number) + QStringLiteral("."),
                          marker);
        cursor.insertText(QStringLiteral("\u00A0\u00A0"), base);
    } else if (block.kind == Kind::quote) {
        QTextCharFormat bar = base;
        bar.setForeground(style.quoteBar);
        cursor.insertText(QStringLiteral("\u258E"), bar);
    }
    if (block.kind == Kind::code) {
        cursor.insertText(unescaped(block.html), base);
    } else if (block.kind != Kind::divider) {
        insertInline(cursor, block.html, base, style);
    }
}

}  // namespace

void WorkspaceConversationMarkdownView::setSource(const QString& markdown) {
    if (markdown == markdown_) {
        return;
    }
    markdown_ = markdown;
    const QByteArray utf8 = markdown.toUtf8();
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
        if (index > 0) {
            cursor.insertBlock();
        }
        writeBlock(cursor, blocks[index], index == 0, style);
    }
    if (blocks.empty()) {
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(style.base);
    }
    cursor.endEditBlock();
    blocks_ = std::move(blocks);
    keptBlocks_ = kept;
    if (!heightHeld_) {
        updateGeometry();
    }
}

void WorkspaceConversationMarkdownView::fitHeight() {
    // At the width the text is laid out at: asking at another one would start over.
    const int width = static_cast<int>(document()->textWidth());
    if (width > 0 && width == viewport()->width()) {
        const int wanted = heightForWidth(width);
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

int WorkspaceConversationMarkdownView::fittingHeight() const {
    const int width = static_cast<int>(document()->textWidth());
    return width > 0 && width == viewport()->width() ? heightForWidth(width) : height();
}

int WorkspaceConversationMarkdownView::heightForWidth(int width) const {
    QTextDocument* doc = document();
    if (doc->textWidth() != width) {
        doc->setTextWidth(width);
    }
    return static_cast<int>(std::ceil(doc->size().height())) + 2;
}

QSize WorkspaceConversationMarkdownView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 280;
    return {width, heightForWidth(width)};
}

QSize WorkspaceConversationMarkdownView::minimumSizeHint() const {
    return {40, heightForWidth(std::max(40, width()))};
}

void WorkspaceConversationMarkdownView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int wanted = heightForWidth(viewport()->width());
    if (height() != wanted) {
        setFixedHeight(wanted);
    }
}

}  // namespace mirel::conversation
