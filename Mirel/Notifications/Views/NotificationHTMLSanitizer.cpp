#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace mirel::notifications {

namespace {

// Sorted, so that the names with one first letter sit together; an element's index here is its
// id on the stack of open elements.
constexpr std::array<std::string_view, 41> kAllowedElements{
    "a",     "abbr",       "b",      "blockquote", "br",   "caption", "code",  "del", "div",
    "em",    "figcaption", "figure", "h1",         "h2",   "h3",      "h4",    "h5",  "h6",
    "hr",    "i",          "img",    "li",         "mark", "ol",      "p",     "pre", "s",
    "small", "span",       "strong", "sub",        "sup",  "table",   "tbody", "td",  "tfoot",
    "th",    "thead",      "tr",     "u",          "ul"};
static_assert(std::is_sorted(kAllowedElements.begin(), kAllowedElements.end()));

// Removed together with everything inside them.
constexpr std::array<std::string_view, 22> kRemovedWithContent{
    "script", "style",    "iframe",  "frame",    "frameset",  "object", "video",    "applet",
    "form",   "textarea", "select",  "button",   "svg",       "math",   "noscript", "template",
    "title",  "xmp",      "noembed", "noframes", "plaintext", "audio"};

// No element or attribute name that matters is longer; longer names are simply not ours.
constexpr std::size_t kLongestName = 16;

using ElementID = std::uint8_t;

// For each letter, the index of the first allowed name starting with it.
constexpr std::array<std::uint8_t, 27> kFirstOfLetter = [] {
    std::array<std::uint8_t, 27> first{};
    std::size_t index = 0;
    for (std::size_t letter = 0; letter <= 26; ++letter) {
        while (index < kAllowedElements.size() &&
               static_cast<std::size_t>(kAllowedElements[index][0] - 'a') < letter) {
            ++index;
        }
        first[letter] = static_cast<std::uint8_t>(index);
    }
    return first;
}();

// The id of an allowed element from its lower-cased name, looking only at the few names with
// the same first letter.
std::optional<ElementID> allowedElementID(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') {
        return std::nullopt;
    }
    const auto letter = static_cast<std::size_t>(name[0] - 'a');
    for (std::size_t index = kFirstOfLetter[letter]; index < kFirstOfLetter[letter + 1]; ++index) {
        if (kAllowedElements[index] == name) {
            return static_cast<ElementID>(index);
        }
    }
    return std::nullopt;
}

bool isVoidElement(std::string_view name) {
    return name == "br" || name == "hr" || name == "img";
}

bool isRemovedWithContent(std::string_view name) {
    return std::find(kRemovedWithContent.begin(), kRemovedWithContent.end(), name) !=
           kRemovedWithContent.end();
}

// Character classes of ASCII, whatever the process's locale: markup is read byte by byte.
constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAlnum(char c) {
    return isAlpha(c) || (c >= '0' && c <= '9');
}

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A short name lower-cased into a fixed buffer, without allocating; a name too long for it has
// no view, since no name the sanitiser looks for is that long.
class ShortName {
public:
    void assign(std::string_view text) {
        fits_ = text.size() <= kLongestName;
        size_ = fits_ ? text.size() : 0;
        std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size_),
                       buffer_.begin(), lower);
    }
    bool fits() const { return fits_; }
    std::string_view view() const { return {buffer_.data(), size_}; }

private:
    std::array<char, kLongestName> buffer_{};
    std::size_t size_ = 0;
    bool fits_ = false;
};

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(),
                      [](char a, char b) { return lower(a) == b; });
}

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

void appendScalar(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        scalar = 0xFFFD;
    }
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

std::optional<char32_t> namedReference(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, char32_t>, 9> kNamed{{{"amp", U'&'},
                                                                           {"lt", U'<'},
                                                                           {"gt", U'>'},
                                                                           {"quot", U'"'},
                                                                           {"apos", U'\''},
                                                                           {"colon", U':'},
                                                                           {"tab", U'\t'},
                                                                           {"newline", U'\n'},
                                                                           {"nbsp", U'\u00A0'}}};
    for (const auto& [text, scalar] : kNamed) {
        if (equalsIgnoringCase(name, text)) {
            return scalar;
        }
    }
    return std::nullopt;
}

std::optional<char32_t> numericReference(std::string_view name) {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digitText = name.substr(hex ? 2 : 1);
    // A reference name is at most 11 characters, so its digits fit.
    std::array<char, 16> digits{};
    if (digitText.empty() || digitText.size() >= digits.size()) {
        return std::nullopt;
    }
    std::copy(digitText.begin(), digitText.end(), digits.begin());
    char* parsedEnd = nullptr;
    const unsigned long value = std::strtoul(digits.data(), &parsedEnd, hex ? 16 : 10);
    if (parsedEnd == nullptr || *parsedEnd != '\0' || value > 0x10FFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value == 0 ? 0xFFFD : value);
}

// Character references decoded, so that checks see what the browser would. Text without any is
// returned as it is; otherwise the decoded text is written to `buffer`.
std::string_view decodeReferences(std::string_view text, std::string& buffer) {
    std::size_t i = text.find('&');
    if (i == std::string_view::npos) {
        return text;
    }
    buffer.assign(text.substr(0, i));
    while (i < text.size()) {
        // At a "&": a reference, or the "&" as it is.
        std::size_t end = i + 1;
        while (end < text.size() && end - i < 12 && (isAlnum(text[end]) || text[end] == '#')) {
            ++end;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        const std::optional<char32_t> scalar =
            name.size() > 1 && name[0] == '#' ? numericReference(name)
            : !name.empty() && name[0] == '#' ? std::nullopt
                                              : namedReference(name);
        if (scalar) {
            appendScalar(buffer, *scalar);
            i = end < text.size() && text[end] == ';' ? end + 1 : end;
        } else {
            buffer += '&';
            ++i;
        }
        const std::size_t next = std::min(text.find('&', i), text.size());
        buffer.append(text, i, next - i);
        i = next;
    }
    return buffer;
}

enum class Scheme { none, http, https, mailto, other };

// The scheme of a URL as a browser reads it: leading controls and spaces skipped, tabs and line
// breaks inside ignored, lower-cased; none when the URL has no scheme (a "/" or "?" before the
// first colon makes it a relative reference).
Scheme schemeOf(std::string_view url) {
    std::array<char, 6> scheme{};
    std::size_t length = 0;
    bool started = false;
    for (const char c : url) {
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (!started && static_cast<unsigned char>(c) <= 0x20) {
            continue;
        }
        started = true;
        if (c == ':') {
            if (length == 0) {
                return Scheme::none;
            }
            const std::string_view name(scheme.data(), std::min(length, scheme.size()));
            if (length > scheme.size()) {
                return Scheme::other;
            }
            return name == "http"     ? Scheme::http
                   : name == "https"  ? Scheme::https
                   : name == "mailto" ? Scheme::mailto
                                      : Scheme::other;
        }
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.') {
            return Scheme::none;
        }
        if (length < scheme.size()) {
            scheme[length] = lower(c);
        }
        ++length;
    }
    return Scheme::none;
}

// The CSS functions that can load a resource (or, in old engines, run script); the search is by
// substring, so the prefixed forms ("-webkit-image-set(", "-moz-element(") are caught too.
constexpr std::array<std::string_view, 7> kStyleLoadingFunctions{
    "url(", "image-set(", "cross-fade(", "src(", "image(", "element(", "expression("};

// The style as a CSS parser reads it, in `buffer`: escapes decoded ("\75 rl(" is "url("),
// comments, white space and line continuations dropped, ASCII lower-cased; strings are read as
// CSS reads them (a "/*" inside a string opens no comment, and a string ends at its quote or at
// a line break that no backslash escapes) and keep their contents, so that what a string holds is
// searched too. Then the buffer is searched for anything that loads, runs or breaks out. Linear in
// the style's length.
bool isSafeStyle(std::string_view style, std::string& buffer) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    const auto append = [&buffer](char32_t scalar) {
        if (scalar < 0x80) {
            const char c = static_cast<char>(scalar);
            if (!isSpace(c)) {
                buffer += lower(c);
            }
        } else {
            // Only ASCII spells what is searched for; anything else stands as one mark.
            buffer += '\x7f';
        }
    };
    // CSS reads CR LF as one line break, like a lone CR, LF or FF: the length of the break at
    // `at`, else 0.
    const auto lineBreakLength = [style](std::size_t at) -> std::size_t {
        if (at >= style.size()) {
            return 0;
        }
        if (style[at] == '\r') {
            return at + 1 < style.size() && style[at + 1] == '\n' ? 2 : 1;
        }
        return style[at] == '\n' || style[at] == '\f' ? 1 : 0;
    };
    buffer.clear();
    char quote = 0;  // the quote of the string being read, else none
    for (std::size_t index = 0; index < style.size(); ++index) {
        const char c = style[index];
        if (quote != 0) {
            if (c == '\\' && lineBreakLength(index + 1) > 0) {
                // An escaped line break inside a string continues the string and stands for
                // nothing.
                index += lineBreakLength(index + 1);
                continue;
            }
            if (c == quote || c == '\n' || c == '\r' || c == '\f') {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && index + 1 < style.size() && style[index + 1] == '*') {
            const std::size_t end = style.find("*/", index + 2);
            index = end == std::string_view::npos ? style.size() : end + 1;
            continue;
        }
        if (c != '\\') {
            append(static_cast<unsigned char>(c));
            continue;
        }
        if (index + 1 >= style.size()) {
            break;
        }
        std::size_t digits = 0;
        char32_t scalar = 0;
        while (digits < 6 && index + 1 + digits < style.size() &&
               hexValue(style[index + 1 + digits]) >= 0) {
            scalar = scalar * 16 + static_cast<char32_t>(hexValue(style[index + 1 + digits]));
            ++digits;
        }
        if (digits > 0) {
            index += digits;
            // One white space character after a hexadecimal escape belongs to it (CR LF is one).
            if (const std::size_t lineBreak = lineBreakLength(index + 1); lineBreak > 0) {
                index += lineBreak;
            } else if (index + 1 < style.size() && isSpace(style[index + 1])) {
                ++index;
            }
            append(scalar == 0 || scalar > 0x10FFFF ? 0xFFFD : scalar);
        } else {
            // A backslash before any other character stands for that character; before a line
            // break it continues the line.
            ++index;
            append(static_cast<unsigned char>(style[index]));
        }
    }
    for (const std::string_view function : kStyleLoadingFunctions) {
        if (buffer.find(function) != std::string::npos) {
            return false;
        }
    }
    return buffer.find("@import") == std::string::npos &&
           buffer.find("javascript:") == std::string::npos && buffer.find('<') == std::string::npos;
}

// An attribute as written in the tag: name in its own case, value with its references.
struct RawAttribute {
    std::string_view name;
    std::string_view value;
};

class Sanitizer {
public:
    explicit Sanitizer(std::string_view html) : html_(html) { out_.reserve(html.size()); }

    std::string run() {
        while (position_ < html_.size()) {
            const std::size_t open = html_.find('<', position_);
            if (open == std::string_view::npos) {
                appendText(html_.substr(position_));
                break;
            }
            appendText(html_.substr(position_, open - position_));
            position_ = open;
            if (!readMarkup()) {
                out_ += "&lt;";
                ++position_;
            }
        }
        while (!open_.empty()) {
            appendClosingTag(open_.back());
            open_.pop_back();
        }
        return std::move(out_);
    }

private:
    // Text keeps its character references but no raw "<" or ">".
    void appendText(std::string_view text) {
        std::size_t chunk = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '<' || text[i] == '>') {
                out_.append(text, chunk, i - chunk);
                out_ += text[i] == '<' ? "&lt;" : "&gt;";
                chunk = i + 1;
            }
        }
        out_.append(text, chunk);
    }

    void appendClosingTag(ElementID element) {
        out_ += "</";
        out_ += kAllowedElements[element];
        out_ += '>';
    }

    bool readMarkup() {
        const std::string_view rest = html_.substr(position_);
        const char second = rest.size() > 1 ? rest[1] : '\0';
        if (second == '!' && rest.size() >= 4 && rest[2] == '-' && rest[3] == '-') {
            const std::size_t end = rest.find("-->", 4);
            position_ = end == std::string_view::npos ? html_.size() : position_ + end + 3;
            return true;
        }
        if (second == '!' || second == '?') {
            const std::size_t end = rest.find('>');
            position_ = end == std::string_view::npos ? html_.size() : position_ + end + 1;
            return true;
        }
        const bool closing = second == '/';
        std::size_t cursor = closing ? 2 : 1;
        if (cursor >= rest.size() || !isAlpha(rest[cursor])) {
            return false;
        }
        const std::size_t nameStart = cursor;
        while (cursor < rest.size() && !isSpace(rest[cursor]) && rest[cursor] != '>' &&
               rest[cursor] != '/') {
            ++cursor;
        }
        name_.assign(rest.substr(nameStart, cursor - nameStart));
        attributes_.clear();
        const std::optional<std::size_t> end = readAttributes(rest, cursor, attributes_);
        position_ = end ? position_ + *end : html_.size();
        if (!name_.fits()) {
            return true;  // no element we keep or remove has so long a name
        }
        const std::string_view name = name_.view();
        const std::optional<ElementID> element = allowedElementID(name);
        if (closing) {
            if (element) {
                closeElement(*element);
            }
            return true;
        }
        if (!element) {
            if (isRemovedWithContent(name)) {
                skipContent(name);
            }
            return true;  // an unknown tag goes, its content stays
        }
        if (!appendOpeningTag(name)) {
            return true;
        }
        if (!isVoidElement(name)) {
            open_.push_back(*element);
            ++openCounts_[*element];
        }
        return true;
    }

    // Writes the element's tag with the attributes it may keep, each rewritten quoted and
    // escaped; false, with nothing written, when the element itself must go (an image without
    // an https source).
    bool appendOpeningTag(std::string_view element) {
        const std::size_t tagStart = out_.size();
        out_ += '<';
        out_ += element;
        bool hasImageSource = false;
        ShortName name;
        for (const RawAttribute& attribute : attributes_) {
            name.assign(attribute.name);
            if (!name.fits()) {
                continue;
            }
            const std::string_view key = name.view();
            bool keep = false;
            std::string_view value;
            if (key == "title" || key == "alt" || key == "dir" || key == "lang") {
                value = decodeReferences(attribute.value, decoded_);
                keep = true;
            } else if (key == "align" || key == "colspan" || key == "rowspan" || key == "width" ||
                       key == "height" || key == "start") {
                value = decodeReferences(attribute.value, decoded_);
                keep = std::all_of(value.begin(), value.end(),
                                   [](char c) { return isAlnum(c) || c == '%'; });
            } else if (key == "style") {
                value = decodeReferences(attribute.value, decoded_);
                keep = isSafeStyle(value, scratch_);
            } else if (key == "href" && element == "a") {
                value = decodeReferences(attribute.value, decoded_);
                const Scheme scheme = schemeOf(value);
                keep =
                    scheme == Scheme::http || scheme == Scheme::https || scheme == Scheme::mailto;
            } else if (key == "src" && element == "img") {
                value = decodeReferences(attribute.value, decoded_);
                keep = schemeOf(value) == Scheme::https;
                hasImageSource = hasImageSource || keep;
            }
            if (keep) {
                out_ += ' ';
                out_ += key;
                out_ += "=\"";
                appendEscaped(out_, value);
                out_ += '"';
            }
        }
        if (element == "img" && !hasImageSource) {
            out_.resize(tagStart);
            return false;
        }
        if (element == "a") {
            out_ += " rel=\"noopener noreferrer\"";
        }
        out_ += '>';
        return true;
    }

    // Reads attributes up to the tag's ">"; the offset just after it, or none when unclosed.
    static std::optional<std::size_t> readAttributes(std::string_view tag, std::size_t cursor,
                                                     std::vector<RawAttribute>& attributes) {
        while (cursor < tag.size()) {
            const char c = tag[cursor];
            if (c == '>') {
                return cursor + 1;
            }
            if (isSpace(c) || c == '/') {
                ++cursor;
                continue;
            }
            const std::size_t nameStart = cursor;
            while (cursor < tag.size() && !isSpace(tag[cursor]) && tag[cursor] != '=' &&
                   tag[cursor] != '>' && tag[cursor] != '/') {
                ++cursor;
            }
            RawAttribute attribute{tag.substr(nameStart, cursor - nameStart), {}};
            while (cursor < tag.size() && isSpace(tag[cursor])) {
                ++cursor;
            }
            if (cursor < tag.size() && tag[cursor] == '=') {
                ++cursor;
                while (cursor < tag.size() && isSpace(tag[cursor])) {
                    ++cursor;
                }
                if (cursor < tag.size() && (tag[cursor] == '"' || tag[cursor] == '\'')) {
                    const char quote = tag[cursor++];
                    const std::size_t close = tag.find(quote, cursor);
                    if (close == std::string_view::npos) {
                        return std::nullopt;
                    }
                    attribute.value = tag.substr(cursor, close - cursor);
                    cursor = close + 1;
                } else {
                    const std::size_t valueStart = cursor;
                    while (cursor < tag.size() && !isSpace(tag[cursor]) && tag[cursor] != '>') {
                        ++cursor;
                    }
                    attribute.value = tag.substr(valueStart, cursor - valueStart);
                }
            }
            attributes.push_back(attribute);
        }
        return std::nullopt;
    }

    // Skips to just after the element's closing tag, matched without regard to case, scanning
    // from the current position only: every byte is looked at a bounded number of times.
    void skipContent(std::string_view name) {
        std::size_t cursor = position_;
        while (true) {
            const std::size_t close = html_.find("</", cursor);
            if (close == std::string_view::npos) {
                position_ = html_.size();
                return;
            }
            if (equalsIgnoringCase(html_.substr(close + 2, name.size()), name)) {
                const std::size_t end = html_.find('>', close + 2 + name.size());
                position_ = end == std::string_view::npos ? html_.size() : end + 1;
                return;
            }
            cursor = close + 2;
        }
    }

    // Closes the element and whatever was left open inside it, so the output stays balanced; a
    // closing tag for an element that is not open is dropped. The count of open elements by id
    // answers "is it open" without walking the stack.
    void closeElement(ElementID element) {
        if (openCounts_[element] == 0) {
            return;
        }
        while (!open_.empty()) {
            const ElementID last = open_.back();
            open_.pop_back();
            --openCounts_[last];
            appendClosingTag(last);
            if (last == element) {
                break;
            }
        }
    }

    std::string_view html_;
    std::size_t position_ = 0;
    std::string out_;
    std::vector<ElementID> open_;
    std::array<std::size_t, kAllowedElements.size()> openCounts_{};
    // Reused from tag to tag, so that a tag costs no allocation of its own.
    ShortName name_;
    std::vector<RawAttribute> attributes_;
    std::string decoded_;
    std::string scratch_;
};

}  // namespace

std::string NotificationHTMLSanitizer::sanitize(std::string_view html) {
    return Sanitizer(html).run();
}

}  // namespace mirel::notifications
