/*
 * Turns Markdown into a flat list of blocks in two stages. parse sorts the source line by line
 * into code, dividers, headings, list items, quotes and paragraphs by its own rules. The text of
 * each block other than code and dividers then goes through md4c on its own, and the callbacks
 * collect plain text and styled spans in an InlineBuilder. Since md4c would look for block syntax
 * in that text again, line starts that resemble it are escaped first. Span positions count UTF-16
 * units in the finished text, not in the source.
 */
#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"

#include <md4c.h>

#include <QUrl>
#include <algorithm>
#include <limits>

namespace mirel::conversation::MarkdownBlockParser {

namespace {

// Appends UTF-8 text: ASCII (most of it) is widened in place, the rest decoded.
void appendUtf8(QString& out, const char* text, qsizetype size) {
    qsizetype index = 0;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be negative
    // and pass for ASCII.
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

// Returns a copy, so the result does not depend on the viewed string. Line breaks at either end
// are kept, and text made of spaces alone becomes empty.
QString trimmedHorizontally(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text[from])) {
        ++from;
    }
    while (to > from && isHorizontalSpace(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from).toString();
}

// ---- line rules ----

// Three or more of one of "-", "*" or "_", whitespace between them ignored.
bool isDivider(const QString& trimmed) {
    // Dropping the spaces makes "- - -" into "---", which counts, while "--" is too short and
    // "--*" mixes characters. The size test also guards the access to the first character.
    QString rest;
    for (const QChar c : trimmed) {
        if (!c.isSpace()) {
            rest.append(c);
        }
    }
    if (rest.size() < 3 || (rest[0] != u'-' && rest[0] != u'*' && rest[0] != u'_')) {
        return false;
    }
    return std::all_of(rest.begin(), rest.end(), [&](QChar c) { return c == rest[0]; });
}

// One to six "#" and a space; the rest, trimmed, is the title (closing "#" stay in it).
std::optional<MarkdownBlock> heading(const QString& trimmed) {
    qsizetype count = 0;
    while (count < trimmed.size() && trimmed[count] == u'#') {
        ++count;
    }
    // "#tag" has no space and seven "#" are too many, so both stay text. A lone "##" fails as
    // well, because the caller has already trimmed the space behind it.
    if (count < 1 || count > 6 || count >= trimmed.size() || trimmed[count] != u' ') {
        return std::nullopt;
    }
    MarkdownBlock block;
    block.kind = MarkdownBlock::Kind::heading;
    block.level = static_cast<int>(count);
    block.value = trimmedHorizontally(QStringView(trimmed).mid(count + 1));
    return block;
}

// Columns of the leading spaces (one each) and tabs (two each).
int indentation(const QString& line) {
    int columns = 0;
    for (const QChar c : line) {
        if (c == u' ') {
            columns += 1;
        } else if (c == u'\t') {
            columns += 2;
        } else {
            break;
        }
    }
    return columns;
}

// A bulleted ("-", "*", "+") or numbered ("1." or "1)") line, the marker followed by a space.
std::optional<MarkdownBlock> listItem(const QString& line) {
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t')) {
        ++start;
    }
    MarkdownBlock block;
    // Two columns make one level: "  - x" has depth 1, and so has an item behind one tab. An odd
    // column is rounded down.
    block.depth = indentation(line) / 2;
    const auto valueAfter = [&](qsizetype marker) {
        return trimmedHorizontally(QStringView(line).mid(marker));
    };
    if (start + 1 < line.size() &&
        (line[start] == u'-' || line[start] == u'*' || line[start] == u'+') &&
        line[start + 1] == u' ') {
        block.kind = MarkdownBlock::Kind::unorderedListItem;
        block.value = valueAfter(start + 2);
        return block;
    }
    qsizetype end = start;
    while (end < line.size() && line[end].isDigit()) {
        ++end;
    }
    // For "12) x" the digits end at 2, the bracket stands there and the space at 3, so the text
    // begins at end + 2, which is 4.
    if (end == start || end + 1 >= line.size() || (line[end] != u'.' && line[end] != u')') ||
        line[end + 1] != u' ') {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (qsizetype index = start; index < end; ++index) {
        const char16_t digit = line[index].unicode();
        if (digit < u'0' || digit > u'9') {
            return std::nullopt;  // other numeric characters name no number
        }
        const int value = digit - u'0';
        // Tests for overflow before multiplying. With 922337203685477580 so far, a 7 still fits
        // and gives the largest 64-bit value, while an 8 is refused and the line becomes ordinary
        // text.
        if (number > (std::numeric_limits<std::int64_t>::max() - value) / 10) {
            return std::nullopt;
        }
        number = number * 10 + value;
    }
    block.kind = MarkdownBlock::Kind::orderedListItem;
    block.number = number;
    block.value = valueAfter(end + 2);
    return block;
}

// ---- inline text ----

// Where a line of a block's text would start a block of its own for a CommonMark parser (a
// heading, quote, list, break, fence, underline or link definition), the escape that keeps it
// text: the position before which a backslash goes, or none.
std::optional<qsizetype> blockStartEscape(QStringView line) {
    if (line.isEmpty()) {
        return std::nullopt;
    }
    const QChar first = line[0];
    // The end of the line counts as a space, since a marker standing alone also starts a block in
    // CommonMark.
    const auto followedBySpace = [&](qsizetype at) {
        return at >= line.size() || line[at] == u' ' || line[at] == u'\t';
    };
    if (first == u'>' || line.startsWith(u"```") || line.startsWith(u"~~~")) {
        return 0;
    }
    // A lone "##", which heading has turned down, would be an empty heading for md4c and is
    // escaped here; "#tag" needs nothing.
    if (first == u'#') {
        qsizetype count = 0;
        while (count < line.size() && line[count] == u'#') {
            ++count;
        }
        return count <= 6 && followedBySpace(count) ? std::optional<qsizetype>(0) : std::nullopt;
    }
    if ((first == u'-' || first == u'*' || first == u'+') && followedBySpace(1)) {
        return 0;
    }
    // Matters for lines that isDivider lets through: "--" below a line of text would turn that
    // text into a heading. "**bold**" holds other characters and keeps its meaning.
    if (first == u'-' || first == u'*' || first == u'_' || first == u'=') {
        // A break or an underline: one character repeated, perhaps with spaces.
        const bool same = std::all_of(line.begin(), line.end(), [&](QChar c) {
            return c == first || c == u' ' || c == u'\t';
        });
        return same ? std::optional<qsizetype>(0) : std::nullopt;
    }
    if (first.isDigit()) {
        qsizetype end = 0;
        while (end < line.size() && end < 10 && line[end] >= u'0' && line[end] <= u'9') {
            ++end;
        }
        if (end < line.size() && (line[end] == u'.' || line[end] == u')') &&
            followedBySpace(end + 1)) {
            // The backslash goes before the dot or bracket, as in "1\. Setup", because in front of
            // a digit it would stay visible.
            return end;
        }
        return std::nullopt;
    }
    if (first == u'[') {
        // Looks for the first unescaped closing bracket, stepping over each backslash together
        // with the character after it. "[a]: x" would vanish as a link definition, while "[a](x)"
        // is left to be a link.
        for (qsizetype index = 1; index < line.size(); ++index) {
            if (line[index] == u'\\') {
                ++index;
            } else if (line[index] == u']') {
                return index + 1 < line.size() && line[index + 1] == u':'
                           ? std::optional<qsizetype>(0)
                           : std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Collects a block's inline text and its styled runs while md4c walks it.
struct InlineBuilder {
    // Text grows only through appendText, which styles each piece at once, so the spans follow one
    // another without gaps and cover the whole text.
    QString text;
    std::vector<MarkdownSpan> spans;
    // How many of each style are open, and the open links (an empty address for a link that may
    // not be opened).
    int italic = 0;
    // Counters and not flags, because emphasis can be nested in emphasis and the inner end must
    // not switch off the outer style.
    int bold = 0;
    int code = 0;
    int strike = 0;
    std::vector<QString> links;
    int paragraphs = 0;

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
        // md4c hands over text in pieces, so a piece with the same style and link extends the last
        // span. "a **b** c" gives spans at 0, 2 and 3 with lengths 2, 1 and 2.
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
};

int enterBlock(MD_BLOCKTYPE type, void*, void* userdata) {
    auto& b = *static_cast<InlineBuilder*>(userdata);
    // A further paragraph in the same block starts on a new line; the first one adds nothing.
    if (type == MD_BLOCK_P && b.paragraphs++ > 0) {
        b.appendText(QChar(u'\n'));
    }
    // Zero lets md4c go on; any other value from a callback would end the parse.
    return 0;
}

int leaveBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}

// The counter of an inline style, or none for spans that carry no style.
int* styleCounter(InlineBuilder& b, MD_SPANTYPE type) {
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
    auto& b = *static_cast<InlineBuilder*>(userdata);
    if (int* counter = styleCounter(b, type)) {
        ++*counter;
    } else if (type == MD_SPAN_A) {
        const auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
        const QString href = QString::fromUtf8(link->href.text, static_cast<int>(link->href.size));
        // A refused link is still pushed, as an empty address, so that leaveSpan has one entry to
        // remove for each link it closes.
        b.links.push_back(isOpenableLink(href) ? href : QString());
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
    auto& b = *static_cast<InlineBuilder*>(userdata);
    if (int* counter = styleCounter(b, type)) {
        *counter = std::max(0, *counter - 1);
    } else if (type == MD_SPAN_A && !b.links.empty()) {
        b.links.pop_back();
    }
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    auto& b = *static_cast<InlineBuilder*>(userdata);
    switch (type) {
        // Soft and hard breaks both become a line break, so the lines of a paragraph stay apart as
        // in the source.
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

// Fills a block's text and spans from its inline Markdown: emphasis, strong, code spans,
// strike-through and links are resolved; the text's line breaks stay.
void withInlineContent(MarkdownBlock& block, const QString& markdown) {
    QString escaped;
    escaped.reserve(markdown.size() + 8);
    qsizetype lineStart = 0;
    // The bound is inclusive so that an empty last line is visited too; afterwards lineStart is
    // one past the size and the loop ends.
    while (lineStart <= markdown.size()) {
        qsizetype lineEnd = markdown.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = markdown.size();
        }
        const QStringView line = QStringView(markdown).mid(lineStart, lineEnd - lineStart);
        // "Total" followed by "--" is passed on with "\--" as its second line and so stays two
        // lines of text.
        if (const auto at = blockStartEscape(line)) {
            escaped.append(line.left(*at));
            escaped.append(u'\\');
            escaped.append(line.mid(*at));
        } else {
            escaped.append(line);
        }
        if (lineEnd < markdown.size()) {
            escaped.append(u'\n');
        }
        lineStart = lineEnd + 1;
    }
    const QByteArray utf8 = escaped.toUtf8();
    InlineBuilder builder;
    // Zero-initialised because md4c also has optional callbacks, which must be null when unused.
    MD_PARSER parser{};
    parser.abi_version = 0;
    // With HTML switched off, tags stay in the text as typed. The autolink flags turn bare web and
    // mail addresses into links without angle brackets.
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS |
                   MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    if (md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &builder) != 0) {
        // Text that cannot be parsed is shown as it stands.
        block.value = markdown;
        // One span without style or link covers the text, so even this result keeps the rule that
        // spans cover the value.
        block.spans = {{0, static_cast<int>(markdown.size()), 0, QString()}};
        return;
    }
    block.value = std::move(builder.text);
    block.spans = std::move(builder.spans);
}

}  // namespace

// Only complete http, https and mailto addresses pass. A relative address has an empty scheme and
// is refused, just like "javascript:" or "file:".
bool isOpenableLink(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("mailto");
}

// Empty input gives no blocks, and other input gives at least one. The order of the tests below
// decides what a line becomes when several rules would fit.
std::vector<MarkdownBlock> parse(std::string_view source) {
    if (source.empty()) {
        return {};
    }
    const QString whole = QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()));
    QString normalized = whole;
    // Pairs are replaced before single carriage returns; the other way round, each Windows line
    // end would count as two breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');

    std::vector<MarkdownBlock> blocks;
    QStringList paragraph;
    QStringList codeLines;
    QString fence;
    // The block is taken by value and the text by reference, so the text must not lie inside a
    // block that the caller moves in.
    const auto emitInline = [&](MarkdownBlock block, const QString& text) {
        withInlineContent(block, text);
        blocks.push_back(std::move(block));
    };
    const auto flushParagraph = [&] {
        if (!paragraph.isEmpty()) {
            emitInline(MarkdownBlock{}, paragraph.join(u'\n'));
            paragraph.clear();
        }
    };
    const auto emitCode = [&] {
        MarkdownBlock code;
        code.kind = MarkdownBlock::Kind::code;
        code.value = codeLines.join(u'\n');
        blocks.push_back(std::move(code));
        codeLines.clear();
    };
    for (const QString& line : lines) {
        const QString trimmed = trimmedHorizontally(line);
        // Inside a fence no other rule applies, so blank lines, "#" and indentation go into the
        // code unchanged. A "~~~" line does not close a block opened with backticks.
        if (!fence.isEmpty()) {
            if (trimmed.startsWith(fence)) {
                emitCode();
                fence.clear();
            } else {
                codeLines.append(line);
            }
            continue;
        }
        if (trimmed.startsWith(QStringLiteral("```")) ||
            trimmed.startsWith(QStringLiteral("~~~"))) {
            flushParagraph();
            // Only the three fence characters are kept for finding the end; a language name after
            // them is dropped.
            fence = trimmed.left(3);
            continue;
        }
        if (trimmed.isEmpty()) {
            flushParagraph();
            continue;
        }
        // Must come before the list rule, which would read "* * *" as an item with the text "* *".
        if (isDivider(trimmed)) {
            flushParagraph();
            MarkdownBlock divider;
            divider.kind = MarkdownBlock::Kind::divider;
            blocks.push_back(std::move(divider));
            continue;
        }
        if (auto block = heading(trimmed)) {
            flushParagraph();
            // Copied first, because the call moves the block and its value would be gone when the
            // text is read.
            const QString value = block->value;
            emitInline(std::move(*block), value);
            continue;
        }
        if (auto block = listItem(line)) {
            flushParagraph();
            const QString value = block->value;
            emitInline(std::move(*block), value);
            continue;
        }
        // Each quoted line becomes a block of its own and loses one ">". From ">> x" the text ">
        // x" remains, and its marker is then escaped and shown.
        if (trimmed.startsWith(u'>')) {
            flushParagraph();
            MarkdownBlock quote;
            quote.kind = MarkdownBlock::Kind::quote;
            emitInline(std::move(quote), trimmedHorizontally(trimmed.mid(1)));
            continue;
        }
        paragraph.append(trimmed);
    }
    // The last paragraph has no blank line after it to end it. A fence still open at the end gives
    // up its collected lines as code in the same way.
    flushParagraph();
    if (!fence.isEmpty()) {
        emitCode();
    }
    // Reached when the source holds nothing but blank lines. The text is then kept exactly as
    // given, with its original line ends and spaces.
    if (blocks.empty()) {
        MarkdownBlock paragraphBlock;
        paragraphBlock.value = whole;
        paragraphBlock.spans.push_back({0, static_cast<int>(whole.size()), 0, QString()});
        blocks.push_back(std::move(paragraphBlock));
    }
    return blocks;
}

}  // namespace mirel::conversation::MarkdownBlockParser
