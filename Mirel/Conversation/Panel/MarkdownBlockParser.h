#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mirel::conversation {

// A run of a block's text in one inline style: emphasis, strong, code span and strike-through,
// inside a link whose scheme may be opened (`href`) or not (empty). Offsets are in `value`.
struct MarkdownSpan {
    enum Style : unsigned { italic = 1, bold = 2, code = 4, strike = 8 };
    int start = 0;
    int length = 0;
    unsigned styles = 0;
    QString href;
    friend bool operator==(const MarkdownSpan&, const MarkdownSpan&) = default;
};

// One block of an assistant message. There is no nesting: list items, quotes and code are single
// blocks and a list item's depth is only an indentation. `value` is the block's text with its
// inline Markdown resolved to plain text (line breaks as line feeds); `spans` cover it end to end
// with its inline styles, neighbouring runs of one style joined. Code and dividers have none.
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
    std::vector<MarkdownSpan> spans;
    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// Splits Markdown into the flat block list of the transcript, line by line: fenced code, blank
// lines between paragraphs, breaks, "#" headings, bulleted and numbered items (their depth from
// their indentation, their own number kept), one quote block per quoted line, and paragraphs of
// the other lines. The text inside each block (except code) is read as inline Markdown (md4c):
// emphasis, strong, code spans, strike-through, links; raw HTML stays text. A source that yields
// no block but is not empty becomes one paragraph holding it unchanged. Pure.
namespace MarkdownBlockParser {

std::vector<MarkdownBlock> parse(std::string_view source);
// Whether a link may be opened from the transcript: http, https and mailto only.
bool isOpenableLink(const QString& url);

}  // namespace MarkdownBlockParser

}  // namespace mirel::conversation
