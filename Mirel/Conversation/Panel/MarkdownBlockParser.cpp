#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"

#include <md4c.h>

#include <QUrl>
#include <algorithm>

namespace mirel::conversation::MarkdownBlockParser {

namespace {

struct ListFrame {
    bool ordered = false;
    std::int64_t next = 1;
};

// Appends UTF-8 text: ASCII (most of it) is widened in place, the rest decoded.
void appendUtf8(QString& out, const char* text, qsizetype size) {
    qsizetype index = 0;
    while (index < size && static_cast<unsigned char>(text[index]) < 0x80) {
        ++index;
    }
    if (index == size) {
        out.append(QLatin1StringView(text, size));
    } else {
        out.append(QString::fromUtf8(text, size));
    }
}

bool isHorizontalSpace(QChar c) {
    return c != u'\n' && c.isSpace();
}

// Collects blocks while md4c walks the document.
struct Builder {
    std::vector<MarkdownBlock> blocks;
    std::vector<ListFrame> lists;
    int quoteDepth = 0;
    // The block being filled (text of a paragraph, heading, item or code block).
    bool open = false;
    MarkdownBlock current;
    QString text;
    std::vector<MarkdownSpan> spans;
    // The inline style text takes now: how many of each style are open, and the open links
    // (an empty address for a link that may not be opened).
    int italic = 0;
    int bold = 0;
    int code = 0;
    int strike = 0;
    std::vector<QString> links;

    void begin(MarkdownBlock block) {
        current = std::move(block);
        text.clear();
        spans.clear();
        open = true;
    }

    unsigned styles() const {
        return (italic > 0 ? MarkdownSpan::italic : 0u) | (bold > 0 ? MarkdownSpan::bold : 0u) |
               (code > 0 ? MarkdownSpan::code : 0u) | (strike > 0 ? MarkdownSpan::strike : 0u);
    }

    // Marks the text added since `from` with the current style.
    void styleFrom(qsizetype from) {
        const int length = static_cast<int>(text.size() - from);
        if (length <= 0) {
            return;
        }
        const unsigned now = styles();
        static const QString noLink;
        const QString& href = links.empty() ? noLink : links.back();
        if (!spans.empty() && spans.back().styles == now && spans.back().href == href) {
            spans.back().length += length;
        } else {
            spans.push_back({static_cast<int>(from), length, now, href});
        }
    }

    void appendText(const char* fragment, qsizetype size) {
        const qsizetype from = text.size();
        appendUtf8(text, fragment, size);
        styleFrom(from);
    }

    void appendText(QChar c) {
        const qsizetype from = text.size();
        text.append(c);
        styleFrom(from);
    }

    void end() {
        if (!open) {
            return;
        }
        open = false;
        if (current.kind == MarkdownBlock::Kind::code) {
            if (text.endsWith(u'\n')) {
                text.chop(1);
            }
            current.value = text;
            blocks.push_back(current);
            return;
        }
        if (current.kind == MarkdownBlock::Kind::quote) {
            // Each quoted line is a block of its own, trimmed, with the spans that fall in it.
            qsizetype lineStart = 0;
            while (lineStart <= text.size()) {
                qsizetype lineEnd = text.indexOf(u'\n', lineStart);
                if (lineEnd < 0) {
                    lineEnd = text.size();
                }
                qsizetype from = lineStart;
                qsizetype to = lineEnd;
                while (from < to && isHorizontalSpace(text[from])) {
                    ++from;
                }
                while (to > from && isHorizontalSpace(text[to - 1])) {
                    --to;
                }
                MarkdownBlock quote;
                quote.kind = MarkdownBlock::Kind::quote;
                quote.value = text.mid(from, to - from);
                for (const MarkdownSpan& span : spans) {
                    const qsizetype spanFrom = std::max<qsizetype>(span.start, from);
                    const qsizetype spanTo = std::min<qsizetype>(span.start + span.length, to);
                    if (spanTo > spanFrom) {
                        quote.spans.push_back({static_cast<int>(spanFrom - from),
                                               static_cast<int>(spanTo - spanFrom), span.styles,
                                               span.href});
                    }
                }
                blocks.push_back(std::move(quote));
                lineStart = lineEnd + 1;
            }
            return;
        }
        current.value = text;
        current.spans = spans;
        blocks.push_back(current);
    }
};

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    switch (type) {
        case MD_BLOCK_UL:
            b.lists.push_back({false, 1});
            break;
        case MD_BLOCK_OL:
            b.lists.push_back(
                {true, static_cast<std::int64_t>(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start)});
            break;
        case MD_BLOCK_LI: {
            MarkdownBlock item;
            item.depth = std::max(0, static_cast<int>(b.lists.size()) - 1);
            if (!b.lists.empty() && b.lists.back().ordered) {
                item.kind = MarkdownBlock::Kind::orderedListItem;
                item.number = b.lists.back().next++;
            } else {
                item.kind = MarkdownBlock::Kind::unorderedListItem;
            }
            b.end();
            // Tight items carry their text directly; a loose item's first paragraph joins it.
            b.begin(item);
            break;
        }
        case MD_BLOCK_QUOTE:
            b.end();
            ++b.quoteDepth;
            break;
        case MD_BLOCK_HR: {
            b.end();
            MarkdownBlock divider;
            divider.kind = MarkdownBlock::Kind::divider;
            b.blocks.push_back(divider);
            break;
        }
        case MD_BLOCK_H: {
            b.end();
            MarkdownBlock heading;
            heading.kind = MarkdownBlock::Kind::heading;
            heading.level = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            b.begin(heading);
            break;
        }
        case MD_BLOCK_CODE: {
            b.end();
            MarkdownBlock code;
            code.kind = MarkdownBlock::Kind::code;
            b.begin(code);
            break;
        }
        case MD_BLOCK_P: {
            // The first paragraph of a list item is the item's own text.
            if (b.open &&
                (b.current.kind == MarkdownBlock::Kind::unorderedListItem ||
                 b.current.kind == MarkdownBlock::Kind::orderedListItem) &&
                b.text.isEmpty()) {
                break;
            }
            b.end();
            MarkdownBlock paragraph;
            paragraph.kind =
                b.quoteDepth > 0 ? MarkdownBlock::Kind::quote : MarkdownBlock::Kind::paragraph;
            b.begin(paragraph);
            break;
        }
        default:
            // Tables, raw HTML blocks: their text becomes a paragraph.
            if (type == MD_BLOCK_HTML || type == MD_BLOCK_TABLE) {
                b.end();
                MarkdownBlock paragraph;
                b.begin(paragraph);
            }
            break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    switch (type) {
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            b.end();
            if (!b.lists.empty()) {
                b.lists.pop_back();
            }
            break;
        case MD_BLOCK_QUOTE:
            b.end();
            b.quoteDepth = std::max(0, b.quoteDepth - 1);
            break;
        case MD_BLOCK_P:
        case MD_BLOCK_H:
        case MD_BLOCK_CODE:
        case MD_BLOCK_LI:
        case MD_BLOCK_HTML:
        case MD_BLOCK_TABLE:
            b.end();
            break;
        case MD_BLOCK_TR:
            if (b.open) {
                b.appendText(QChar(u'\n'));
            }
            break;
        default:
            break;
    }
    return 0;
}

// The counter of an inline style, or none for spans that carry no style.
int* styleCounter(Builder& b, MD_SPANTYPE type) {
    switch (type) {
        case MD_SPAN_EM:
            return &b.italic;
        case MD_SPAN_STRONG:
            return &b.bold;
        case MD_SPAN_CODE:
            return &b.code;
        case MD_SPAN_DEL:
            return &b.strike;
        default:
            return nullptr;
    }
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    if (int* counter = styleCounter(b, type)) {
        ++*counter;
    } else if (type == MD_SPAN_A) {
        const auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
        const QString href = QString::fromUtf8(link->href.text, static_cast<int>(link->href.size));
        b.links.push_back(isOpenableLink(href) ? href : QString());
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    if (int* counter = styleCounter(b, type)) {
        *counter = std::max(0, *counter - 1);
    } else if (type == MD_SPAN_A && !b.links.empty()) {
        b.links.pop_back();
    }
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    if (!b.open) {
        MarkdownBlock paragraph;
        paragraph.kind =
            b.quoteDepth > 0 ? MarkdownBlock::Kind::quote : MarkdownBlock::Kind::paragraph;
        b.begin(paragraph);
    }
    switch (type) {
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            b.appendText(QChar(u'\n'));
            break;
        case MD_TEXT_NULLCHAR:
            b.appendText(QChar(0xFFFD));
            break;
        default:
            b.appendText(text, static_cast<qsizetype>(size));
            break;
    }
    return 0;
}

}  // namespace

bool isOpenableLink(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("mailto");
}

std::vector<MarkdownBlock> parse(std::string_view source) {
    if (source.empty()) {
        return {};
    }
    Builder builder;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS |
                   MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    md_parse(source.data(), static_cast<MD_SIZE>(source.size()), &parser, &builder);
    builder.end();
    if (builder.blocks.empty()) {
        MarkdownBlock whole;
        whole.value = QString::fromUtf8(source.data(), static_cast<int>(source.size()));
        whole.spans.push_back({0, static_cast<int>(whole.value.size()), 0, QString()});
        builder.blocks.push_back(whole);
    }
    return builder.blocks;
}

}  // namespace mirel::conversation::MarkdownBlockParser
