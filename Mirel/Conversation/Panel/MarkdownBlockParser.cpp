#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"

#include <md4c.h>

#include <QUrl>

namespace mirel::conversation::MarkdownBlockParser {

namespace {

struct ListFrame {
    bool ordered = false;
    std::int64_t next = 1;
};

// Collects blocks while md4c walks the document.
struct Builder {
    std::vector<MarkdownBlock> blocks;
    std::vector<ListFrame> lists;
    int quoteDepth = 0;
    // The block being filled (text of a paragraph, heading, item or code block).
    bool open = false;
    MarkdownBlock current;
    QString text;
    QString html;
    // A list item whose first text has not been placed yet.
    bool itemPending = false;
    MarkdownBlock pendingItem;
    int linkDepth = 0;
    std::vector<bool> linkOpenable;

    void begin(MarkdownBlock block) {
        current = std::move(block);
        text.clear();
        html.clear();
        open = true;
    }

    void end() {
        if (!open) {
            return;
        }
        open = false;
        if (current.kind == MarkdownBlock::Kind::code) {
            if (text.endsWith('\n')) {
                text.chop(1);
            }
            current.value = text;
            current.html = text.toHtmlEscaped();
            blocks.push_back(current);
            return;
        }
        if (current.kind == MarkdownBlock::Kind::quote) {
            // Each quoted line is a block of its own.
            const QStringList lines = text.split('\n');
            const QStringList htmlLines = html.split(QStringLiteral("<br/>"));
            for (int index = 0; index < lines.size(); ++index) {
                MarkdownBlock quote;
                quote.kind = MarkdownBlock::Kind::quote;
                quote.value = lines[index].trimmed();
                quote.html = index < htmlLines.size() ? htmlLines[index].trimmed()
                                                      : lines[index].toHtmlEscaped();
                blocks.push_back(quote);
            }
            return;
        }
        current.value = text;
        current.html = html;
        blocks.push_back(current);
    }

    void appendText(const QString& fragment, bool escape = true) {
        text += fragment;
        html += escape ? fragment.toHtmlEscaped() : fragment;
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
            b.itemPending = true;
            b.pendingItem = item;
            // Tight items carry their text directly.
            b.begin(item);
            b.itemPending = false;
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
                b.appendText(QStringLiteral("\n"), false);
            }
            break;
        default:
            break;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    switch (type) {
        case MD_SPAN_EM:
            b.html += QStringLiteral("<i>");
            break;
        case MD_SPAN_STRONG:
            b.html += QStringLiteral("<b>");
            break;
        case MD_SPAN_CODE:
            b.html += QStringLiteral("<code>");
            break;
        case MD_SPAN_DEL:
            b.html += QStringLiteral("<s>");
            break;
        case MD_SPAN_A: {
            const auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
            const QString href =
                QString::fromUtf8(link->href.text, static_cast<int>(link->href.size));
            const bool openable = isOpenableLink(href);
            b.linkOpenable.push_back(openable);
            if (openable) {
                b.html +=
                    QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">");
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
    auto& b = *static_cast<Builder*>(userdata);
    switch (type) {
        case MD_SPAN_EM:
            b.html += QStringLiteral("</i>");
            break;
        case MD_SPAN_STRONG:
            b.html += QStringLiteral("</b>");
            break;
        case MD_SPAN_CODE:
            b.html += QStringLiteral("</code>");
            break;
        case MD_SPAN_DEL:
            b.html += QStringLiteral("</s>");
            break;
        case MD_SPAN_A:
            if (!b.linkOpenable.empty()) {
                if (b.linkOpenable.back()) {
                    b.html += QStringLiteral("</a>");
                }
                b.linkOpenable.pop_back();
            }
            break;
        default:
            break;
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
    const QString fragment = QString::fromUtf8(text, static_cast<int>(size));
    switch (type) {
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            b.text += '\n';
            b.html += QStringLiteral("<br/>");
            break;
        case MD_TEXT_NULLCHAR:
            b.appendText(QString(QChar(0xFFFD)));
            break;
        default:
            b.appendText(fragment);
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
        whole.html = whole.value.toHtmlEscaped();
        builder.blocks.push_back(whole);
    }
    return builder.blocks;
}

}  // namespace mirel::conversation::MarkdownBlockParser
