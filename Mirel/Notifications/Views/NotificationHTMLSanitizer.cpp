#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::notifications {

namespace {

constexpr std::array<std::string_view, 37> kAllowedElements{
    "a",     "abbr",  "b",          "blockquote", "br",   "caption", "code", "del",
    "div",   "em",    "figcaption", "figure",     "h1",   "h2",      "h3",   "h4",
    "h5",    "h6",    "hr",         "i",          "img",  "li",      "mark", "ol",
    "p",     "pre",   "s",          "small",      "span", "strong",  "sub",  "sup",
    "table", "tbody", "td",         "th",         "tr"};

constexpr std::array<std::string_view, 4> kAllowedElementsMore{"thead", "tfoot", "u", "ul"};

// Removed together with everything inside them.
constexpr std::array<std::string_view, 22> kRemovedWithContent{
    "script", "style",    "iframe",  "frame",    "frameset",  "object", "video",    "applet",
    "form",   "textarea", "select",  "button",   "svg",       "math",   "noscript", "template",
    "title",  "xmp",      "noembed", "noframes", "plaintext", "audio"};

constexpr std::array<std::string_view, 8> kVoidElements{"br",   "hr",   "img",  "input",
                                                        "meta", "link", "base", "wbr"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool isAllowedElement(std::string_view name) {
    return contains(kAllowedElements, name) || contains(kAllowedElementsMore, name);
}

std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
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

// Character references decoded, so that checks see what the browser would.
std::string decodeReferences(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && end - i < 12 &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '#')) {
            ++end;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        std::optional<char32_t> scalar;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (!digits.empty()) {
                char* parsedEnd = nullptr;
                const unsigned long value = std::strtoul(digits.c_str(), &parsedEnd, hex ? 16 : 10);
                if (parsedEnd != nullptr && *parsedEnd == '\0' && value <= 0x10FFFF) {
                    scalar = static_cast<char32_t>(value == 0 ? 0xFFFD : value);
                }
            }
        } else {
            const std::string lower = lowercase(name);
            if (lower == "amp")
                scalar = U'&';
            if (lower == "lt")
                scalar = U'<';
            if (lower == "gt")
                scalar = U'>';
            if (lower == "quot")
                scalar = U'"';
            if (lower == "apos")
                scalar = U'\'';
            if (lower == "colon")
                scalar = U':';
            if (lower == "tab")
                scalar = U'\t';
            if (lower == "newline")
                scalar = U'\n';
            if (lower == "nbsp")
                scalar = U'\u00A0';
        }
        if (!scalar) {
            out += '&';
            continue;
        }
        out += support::encodeUTF8(std::u32string(1, *scalar));
        i = end - 1;
        if (end < text.size() && text[end] == ';') {
            i = end;
        }
    }
    return out;
}

// The scheme of a URL as a browser reads it: leading controls and spaces skipped, tabs and line
// breaks inside ignored, lower-cased; none when the URL has no scheme.
std::optional<std::string> schemeOf(std::string_view url) {
    std::string cleaned;
    for (const char c : url) {
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (cleaned.empty() && static_cast<unsigned char>(c) <= 0x20) {
            continue;
        }
        cleaned += c;
    }
    const std::size_t colon = cleaned.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view scheme = std::string_view(cleaned).substr(0, colon);
    if (scheme.empty() || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        })) {
        // A "/" or "?" before the colon: a relative reference.
        return std::nullopt;
    }
    return lowercase(scheme);
}

bool isSafeStyle(std::string_view style) {
    std::string compact;
    for (const char c : lowercase(style)) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '\\') {
            compact += c;
        }
    }
    return compact.find("url(") == std::string::npos &&
           compact.find("expression(") == std::string::npos &&
           compact.find("@import") == std::string::npos &&
           compact.find("javascript:") == std::string::npos &&
           compact.find('<') == std::string::npos;
}

struct Attribute {
    std::string name;
    std::string value;
};

// The attributes kept for an element, or none when the element itself must go (an image
// without an https source).
std::optional<std::vector<Attribute>> allowedAttributes(std::string_view element,
                                                        const std::vector<Attribute>& attributes) {
    std::vector<Attribute> kept;
    bool hasImageSource = false;
    for (const Attribute& attribute : attributes) {
        const std::string& name = attribute.name;
        const std::string value = decodeReferences(attribute.value);
        if (name == "title" || name == "alt" || name == "dir" || name == "lang") {
            kept.push_back({name, value});
        } else if (name == "align" || name == "colspan" || name == "rowspan" || name == "width" ||
                   name == "height" || name == "start") {
            if (std::all_of(value.begin(), value.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '%';
                })) {
                kept.push_back({name, value});
            }
        } else if (name == "style") {
            if (isSafeStyle(value)) {
                kept.push_back({name, value});
            }
        } else if (name == "href" && element == "a") {
            const std::optional<std::string> scheme = schemeOf(value);
            if (scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto")) {
                kept.push_back({name, value});
            }
        } else if (name == "src" && element == "img") {
            if (schemeOf(value) == "https") {
                kept.push_back({name, value});
                hasImageSource = true;
            }
        }
    }
    if (element == "img" && !hasImageSource) {
        return std::nullopt;
    }
    return kept;
}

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
            out_ += "</" + open_.back() + ">";
            open_.pop_back();
        }
        return out_;
    }

private:
    // Text keeps its character references but no raw "<" or ">".
    void appendText(std::string_view text) {
        for (const char c : text) {
            if (c == '<') {
                out_ += "&lt;";
            } else if (c == '>') {
                out_ += "&gt;";
            } else {
                out_ += c;
            }
        }
    }

    bool readMarkup() {
        const std::string_view rest = html_.substr(position_);
        if (rest.starts_with("<!--")) {
            const std::size_t end = rest.find("-->", 4);
            position_ = end == std::string_view::npos ? html_.size() : position_ + end + 3;
            return true;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            const std::size_t end = rest.find('>');
            position_ = end == std::string_view::npos ? html_.size() : position_ + end + 1;
            return true;
        }
        const bool closing = rest.starts_with("</");
        std::size_t cursor = closing ? 2 : 1;
        if (cursor >= rest.size() || !std::isalpha(static_cast<unsigned char>(rest[cursor]))) {
            return false;
        }
        const std::size_t nameStart = cursor;
        while (cursor < rest.size() && !std::isspace(static_cast<unsigned char>(rest[cursor])) &&
               rest[cursor] != '>' && rest[cursor] != '/') {
            ++cursor;
        }
        const std::string name = lowercase(rest.substr(nameStart, cursor - nameStart));
        std::vector<Attribute> attributes;
        const std::optional<std::size_t> end = readAttributes(rest, cursor, attributes);
        position_ = end ? position_ + *end : html_.size();
        if (closing) {
            closeElement(name);
            return true;
        }
        if (contains(kRemovedWithContent, name)) {
            skipContent(name);
            return true;
        }
        if (!isAllowedElement(name)) {
            return true;  // the tag goes, its content stays
        }
        const std::optional<std::vector<Attribute>> kept = allowedAttributes(name, attributes);
        if (!kept) {
            return true;
        }
        out_ += '<';
        out_ += name;
        for (const Attribute& attribute : *kept) {
            out_ += ' ';
            out_ += attribute.name;
            out_ += "=\"";
            appendEscaped(out_, attribute.value);
            out_ += '"';
        }
        if (name == "a") {
            out_ += " rel=\"noopener noreferrer\"";
        }
        out_ += ">";
        if (!contains(kVoidElements, name)) {
            open_.push_back(name);
            ++openCounts_[name];
        }
        return true;
    }

    // Reads attributes up to the tag's ">"; the offset just after it, or none when unclosed.
    static std::optional<std::size_t> readAttributes(std::string_view tag, std::size_t cursor,
                                                     std::vector<Attribute>& attributes) {
        while (cursor < tag.size()) {
            const char c = tag[cursor];
            if (c == '>') {
                return cursor + 1;
            }
            if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
                ++cursor;
                continue;
            }
            const std::size_t nameStart = cursor;
            while (cursor < tag.size() && !std::isspace(static_cast<unsigned char>(tag[cursor])) &&
                   tag[cursor] != '=' && tag[cursor] != '>' && tag[cursor] != '/') {
                ++cursor;
            }
            Attribute attribute{lowercase(tag.substr(nameStart, cursor - nameStart)), {}};
            while (cursor < tag.size() && std::isspace(static_cast<unsigned char>(tag[cursor]))) {
                ++cursor;
            }
            if (cursor < tag.size() && tag[cursor] == '=') {
                ++cursor;
                while (cursor < tag.size() &&
                       std::isspace(static_cast<unsigned char>(tag[cursor]))) {
                    ++cursor;
                }
                if (cursor < tag.size() && (tag[cursor] == '"' || tag[cursor] == '\'')) {
                    const char quote = tag[cursor++];
                    const std::size_t close = tag.find(quote, cursor);
                    if (close == std::string_view::npos) {
                        return std::nullopt;
                    }
                    attribute.value = std::string(tag.substr(cursor, close - cursor));
                    cursor = close + 1;
                } else {
                    const std::size_t valueStart = cursor;
                    while (cursor < tag.size() &&
                           !std::isspace(static_cast<unsigned char>(tag[cursor])) &&
                           tag[cursor] != '>') {
                        ++cursor;
                    }
                    attribute.value = std::string(tag.substr(valueStart, cursor - valueStart));
                }
            }
            attributes.push_back(std::move(attribute));
        }
        return std::nullopt;
    }

    // Skips to just after the element's closing tag, matched without regard to case, scanning
    // from the current position only: every byte is looked at a bounded number of times.
    void skipContent(const std::string& name) {
        std::size_t cursor = position_;
        while (true) {
            const std::size_t close = html_.find("</", cursor);
            if (close == std::string_view::npos) {
                position_ = html_.size();
                return;
            }
            const std::string_view candidate = html_.substr(close + 2, name.size());
            if (candidate.size() == name.size() &&
                std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                })) {
                const std::size_t end = html_.find('>', close + 2 + name.size());
                position_ = end == std::string_view::npos ? html_.size() : end + 1;
                return;
            }
            cursor = close + 2;
        }
    }

    void closeElement(const std::string& name) {
        // The count of open elements by name answers "is it open" without walking the stack,
        // which stray closing tags would otherwise do once each.
        const auto found = openCounts_.find(name);
        if (found == openCounts_.end() || found->second == 0) {
            return;
        }
        // Closes what was left open inside it too, so the output stays balanced.
        while (!open_.empty()) {
            const std::string last = std::move(open_.back());
            open_.pop_back();
            --openCounts_[last];
            out_ += "</";
            out_ += last;
            out_ += '>';
            if (last == name) {
                break;
            }
        }
    }

    std::string_view html_;
    std::size_t position_ = 0;
    std::string out_;
    std::vector<std::string> open_;
    std::unordered_map<std::string, std::size_t> openCounts_;
};

}  // namespace

std::string NotificationHTMLSanitizer::sanitize(std::string_view html) {
    return Sanitizer(html).run();
}

}  // namespace mirel::notifications
