#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mirel::conversation {

// One block of an assistant message. There is no nesting: list items, quotes and code are single
// blocks and a list item's depth is only an indentation. `value` is the block's text with its
// inline Markdown resolved to plain text; `html` the same text as rich text (emphasis, strong,
// code spans and links whose scheme may be opened), escaped.
struct MarkdownBlock {
    enum class Kind {
        paragraph,
        heading,
        unorderedListItem,
        orderedListItem,
        quote,
        code,
        divider
    };
    Kind kind = Kind::paragraph;
    int level = 0;            // heading: 1 to 6
    int depth = 0;            // list items: nesting, from 0
    std::int64_t number = 0;  // ordered items
    QString value;
    QString html;
    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// Splits Markdown into the flat block list of the transcript with a CommonMark parser (md4c):
// paragraphs, headings, list items with their depth and number, one quote block per quoted line,
// fenced and indented code, thematic breaks. Raw HTML is shown as text. A source that yields no
// block but is not empty becomes one paragraph holding it unchanged. Pure.
namespace MarkdownBlockParser {

std::vector<MarkdownBlock> parse(std::string_view source);
// Whether a link may be opened from the transcript: http, https and mailto only.
bool isOpenableLink(const QString& url);

}  // namespace MarkdownBlockParser

}  // namespace mirel::conversation
