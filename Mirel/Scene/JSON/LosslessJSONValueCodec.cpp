#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

constexpr double kMaximumExactInteger = 9007199254740992.0;  // 2^53
constexpr std::size_t kLinearKeySearchLimit = 16;

[[noreturn]] void corrupted(const char* message) {
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, {}, message);
}

[[noreturn]] void invalidValue() {
    throw JSONEncodingFailure("Invalid JSON value.");
}

bool isDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Length of the valid UTF-8 sequence starting at `text[index]`, or 0 when it is invalid
// (overlong forms, surrogates and code points above U+10FFFF are refused).
std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(text[index + offset]);
    };
    const unsigned char lead = byte(0);
    const std::size_t remaining = text.size() - index;
    const auto continuation = [&](std::size_t offset) { return (byte(offset) & 0xC0) == 0x80; };
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return remaining >= 2 && continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (remaining < 3 || !continuation(1) || !continuation(2)) {
            return 0;
        }
        if (lead == 0xE0 && byte(1) < 0xA0) {
            return 0;  // overlong
        }
        if (lead == 0xED && byte(1) >= 0xA0) {
            return 0;  // UTF-16 surrogate
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (remaining < 4 || !continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if (lead == 0xF0 && byte(1) < 0x90) {
            return 0;  // overlong
        }
        if (lead == 0xF4 && byte(1) >= 0x90) {
            return 0;  // above U+10FFFF
        }
        return 4;
    }
    return 0;
}

void appendUTF8(std::string& output, char32_t codePoint) {
    if (codePoint < 0x80) {
        output += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        output += static_cast<char>(0xC0 | (codePoint >> 6));
        output += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        output += static_cast<char>(0xE0 | (codePoint >> 12));
        output += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        output += static_cast<char>(0xF0 | (codePoint >> 18));
        output += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        output += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

int hexValue(unsigned char byte) {
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// What the grammar saw of one number token, so that classification need not scan it again.
struct NumberShape {
    bool negative = false;
    bool hasFraction = false;
    bool hasExponent = false;
    std::size_t integerDigits = 0;
};

// Runs the number grammar from `position`. Returns the end of the token or throws the grammar's
// failure.
std::size_t scanNumber(std::string_view bytes, std::size_t position, NumberShape& shape) {
    const std::size_t size = bytes.size();
    shape = NumberShape{};
    if (position < size && bytes[position] == '-') {
        shape.negative = true;
        ++position;
    }
    const std::size_t integerStart = position;
    if (position >= size) {
        corrupted("Invalid JSON number.");
    }
    const auto at = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    if (at(position) == '0') {
        ++position;
        if (position < size && isDigit(at(position))) {
            corrupted("Invalid leading zero.");
        }
    } else if (at(position) >= '1' && at(position) <= '9') {
        while (position < size && isDigit(at(position))) {
            ++position;
        }
    } else {
        corrupted("Invalid JSON number.");
    }
    shape.integerDigits = position - integerStart;
    if (position < size && at(position) == '.') {
        shape.hasFraction = true;
        ++position;
        if (position >= size || !isDigit(at(position))) {
            corrupted("Missing fractional digits.");
        }
        while (position < size && isDigit(at(position))) {
            ++position;
        }
    }
    if (position < size && (at(position) == 'e' || at(position) == 'E')) {
        shape.hasExponent = true;
        ++position;
        if (position < size && (at(position) == '+' || at(position) == '-')) {
            ++position;
        }
        if (position >= size || !isDigit(at(position))) {
            corrupted("Missing exponent digits.");
        }
        while (position < size && isDigit(at(position))) {
            ++position;
        }
    }
    return position;
}

// Writes the shortest rendering of a finite double into `buffer`; returns its length.
std::size_t renderDoubleInto(double value, char (&buffer)[64]) {
    if (value == 0) {
        if (std::signbit(value)) {
            buffer[0] = '-';
            buffer[1] = '0';
            return 2;
        }
        buffer[0] = '0';
        return 1;
    }
    if (std::trunc(value) == value && std::fabs(value) <= kMaximumExactInteger) {
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        return static_cast<std::size_t>(result.ptr - buffer);
    }
    // Beyond 2^53 every double is integral; the exponent form keeps such values apart from the
    // exact integer literals, which the parser classifies as integers or raw numbers.
    const auto result =
        std::fabs(value) > kMaximumExactInteger
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return static_cast<std::size_t>(result.ptr - buffer);
}

// Whether a token with a fraction and no exponent is certainly the writer's own rendering of the
// double it reads as, without rendering it: up to 15 significant digits always read back to a
// double whose shortest digits are exactly those, and the fixed notation is the shorter one (a
// value below 1 with at most two or three zeros after the point). The fraction must not end in 0.
bool isOwnRenderingOfAShortDecimal(std::string_view token, const NumberShape& shape) {
    if (!shape.hasFraction || shape.hasExponent || token.back() == '0') {
        return false;
    }
    const std::size_t integerStart = shape.negative ? 1 : 0;
    const std::size_t fractionStart = integerStart + shape.integerDigits + 1;
    const std::size_t fractionDigits = token.size() - fractionStart;
    if (shape.integerDigits != 1 || token[integerStart] != '0') {
        return shape.integerDigits + fractionDigits <= 15;
    }
    std::size_t leadingZeros = 0;
    while (token[fractionStart + leadingZeros] == '0') {
        ++leadingZeros;
    }
    const std::size_t significantDigits = fractionDigits - leadingZeros;
    return significantDigits <= 15 && leadingZeros <= (significantDigits > 1 ? 3U : 2U);
}

JSONValue classifyNumber(std::string_view token, const NumberShape& shape) {
    const bool negative = shape.negative;
    const bool hasFractionOrExponent = shape.hasFraction || shape.hasExponent;
    const std::size_t digitCount = token.size() - (negative ? 1 : 0);
    // Integer literals of up to 15 digits are below 2^53 and render as themselves.
    if (!hasFractionOrExponent && digitCount <= 15) {
        std::int64_t value = 0;
        std::from_chars(token.data() + (negative ? 1 : 0), token.data() + token.size(), value);
        if (value == 0 && negative) {
            return JSONValue(-0.0);
        }
        return JSONValue(static_cast<double>(negative ? -value : value));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && isOwnRenderingOfAShortDecimal(token, shape)) {
        return JSONValue(value);
    }
    if (error == std::errc() && end == token.data() + token.size() && std::isfinite(value)) {
        char buffer[64];
        const std::size_t length = renderDoubleInto(value, buffer);
        if (std::string_view(buffer, length) == token) {
            return JSONValue(value);
        }
    }
    if (hasFractionOrExponent) {
        return JSONValue::rawNumber(std::string(token));
    }
    std::int64_t signedValue = 0;
    const auto signedResult =
        std::from_chars(token.data(), token.data() + token.size(), signedValue);
    if (signedResult.ec == std::errc() && signedResult.ptr == token.data() + token.size()) {
        return JSONValue::integer(signedValue);
    }
    if (!negative) {
        std::uint64_t unsignedValue = 0;
        const auto unsignedResult =
            std::from_chars(token.data(), token.data() + token.size(), unsignedValue);
        if (unsignedResult.ec == std::errc() && unsignedResult.ptr == token.data() + token.size()) {
            return JSONValue::unsignedInteger(unsignedValue);
        }
    }
    return JSONValue::rawNumber(std::string(token));
}

class Parser {
public:
    explicit Parser(std::string_view bytes) : bytes_(bytes) {}

    JSONValue parseDocument() {
        skipWhitespace();
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (position_ != bytes_.size()) {
            corrupted("Trailing JSON data.");
        }
        return value;
    }

private:
    bool atEnd() const { return position_ >= bytes_.size(); }
    unsigned char current() const { return static_cast<unsigned char>(bytes_[position_]); }

    void skipWhitespace() {
        while (position_ < bytes_.size()) {
            const unsigned char byte = current();
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
                return;
            }
            ++position_;
        }
    }

    JSONValue parseValue(int depth) {
        if (depth > LosslessJSONValueCodec::kMaximumDepth) {
            corrupted("JSON nesting is too deep.");
        }
        if (atEnd()) {
            corrupted("Missing JSON value.");
        }
        switch (current()) {
            case '"':
                return JSONValue(parseString());
            case '[':
                return parseArray(depth);
            case '{':
                return parseObject(depth);
            case 't':
                expectLiteral("true");
                return JSONValue(true);
            case 'f':
                expectLiteral("false");
                return JSONValue(false);
            case 'n':
                expectLiteral("null");
                return JSONValue();
            default:
                if (current() == '-' || isDigit(current())) {
                    return parseNumber();
                }
                corrupted("Invalid JSON value.");
        }
    }

    void expectLiteral(std::string_view literal) {
        if (bytes_.substr(position_, literal.size()) != literal) {
            corrupted("Invalid JSON literal.");
        }
        position_ += literal.size();
    }

    JSONValue parseNumber() {
        NumberShape shape;
        const std::size_t start = position_;
        position_ = scanNumber(bytes_, position_, shape);
        return classifyNumber(bytes_.substr(start, position_ - start), shape);
    }

    // Elements and members of open containers collect on two scratch stacks and move into an
    // exactly sized container when it closes, so no container grows by reallocation.
    JSONValue parseArray(int depth) {
        ++position_;
        skipWhitespace();
        if (!atEnd() && current() == ']') {
            ++position_;
            return JSONValue(JSONArray());
        }
        const std::size_t base = values_.size();
        while (true) {
            JSONValue element = parseValue(depth + 1);
            values_.push_back(std::move(element));
            skipWhitespace();
            if (!atEnd() && current() == ']') {
                ++position_;
                break;
            }
            if (atEnd() || current() != ',') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
        }
        JSONArray elements(
            std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(values_.end()));
        values_.resize(base);
        return JSONValue(std::move(elements));
    }

    JSONValue parseObject(int depth) {
        ++position_;
        skipWhitespace();
        if (atEnd()) {
            corrupted("Missing object key.");
        }
        if (current() == '}') {
            ++position_;
            return JSONValue(JSONObject());
        }
        const std::size_t base = members_.size();
        std::unordered_set<std::string> largeObjectKeys;
        bool ascending = true;
        while (true) {
            if (atEnd() || current() != '"') {
                corrupted("Missing object key.");
            }
            std::string key = parseString();
            rememberKey(base, largeObjectKeys, key, ascending);
            skipWhitespace();
            if (atEnd() || current() != ':') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
            JSONValue member = parseValue(depth + 1);
            members_.emplace_back(std::move(key), std::move(member));
            skipWhitespace();
            if (!atEnd() && current() == '}') {
                ++position_;
                break;
            }
            if (atEnd() || current() != ',') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
            if (atEnd()) {
                corrupted("Missing object key.");
            }
        }
        std::vector<JSONObject::Member> members(
            std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(members_.end()));
        members_.resize(base);
        const auto byKey = [](const JSONObject::Member& lhs, const JSONObject::Member& rhs) {
            return lhs.first < rhs.first;
        };
        if (!ascending) {
            std::sort(members.begin(), members.end(), byKey);
        }
        return JSONValue(JSONObject::fromSortedUniqueMembers(std::move(members)));
    }

    // Refuses a key the open object (members from `base` on) already holds; small objects are
    // searched linearly, larger ones through a set so that hostile input cannot make parsing
    // quadratic.
    // Keys that arrive in ascending order (as this writer produces them) are unique by that alone.
    void rememberKey(std::size_t base, std::unordered_set<std::string>& largeObjectKeys,
                     const std::string& key, bool& ascending) const {
        const std::size_t count = members_.size() - base;
        if (ascending && (count == 0 || members_.back().first < key)) {
            return;
        }
        ascending = false;
        if (count < kLinearKeySearchLimit) {
            for (std::size_t index = base; index < members_.size(); ++index) {
                if (members_[index].first == key) {
                    corrupted("Duplicate object key.");
                }
            }
            return;
        }
        if (largeObjectKeys.empty()) {
            for (std::size_t index = base; index < members_.size(); ++index) {
                largeObjectKeys.insert(members_[index].first);
            }
        }
        if (!largeObjectKeys.insert(key).second) {
            corrupted("Duplicate object key.");
        }
    }

    std::string parseString() {
        const std::size_t contentStart = position_ + 1;
        std::size_t scan = contentStart;
        bool plain = true;
        while (true) {
            if (scan >= bytes_.size()) {
                corrupted("Unterminated JSON string.");
            }
            const auto byte = static_cast<unsigned char>(bytes_[scan]);
            if (byte == '"') {
                break;
            }
            if (byte == '\\') {
                plain = false;
                scan += 2;
                continue;
            }
            if (byte < 0x20 || byte >= 0x80) {
                plain = false;
            }
            ++scan;
        }
        position_ = scan + 1;
        const std::string_view content = bytes_.substr(contentStart, scan - contentStart);
        if (plain) {
            return std::string(content);
        }
        return unescape(content);
    }

    static std::string unescape(std::string_view content) {
        std::string text;
        text.reserve(content.size());
        std::size_t index = 0;
        while (index < content.size()) {
            const auto byte = static_cast<unsigned char>(content[index]);
            if (byte == '\\') {
                index = unescapeSequence(content, index, text);
                continue;
            }
            if (byte < 0x20) {
                corrupted("Unescaped control character in JSON string.");
            }
            const std::size_t length = utf8SequenceLength(content, index);
            if (length == 0) {
                corrupted("Invalid UTF-8 in JSON string.");
            }
            text.append(content.substr(index, length));
            index += length;
        }
        return text;
    }

    static char32_t readHexQuad(std::string_view content, std::size_t index) {
        if (index + 4 > content.size()) {
            corrupted("Invalid unicode escape in JSON string.");
        }
        char32_t value = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const int digit = hexValue(static_cast<unsigned char>(content[index + offset]));
            if (digit < 0) {
                corrupted("Invalid unicode escape in JSON string.");
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // Decodes the escape at `index` (a backslash) into `text`; returns the index after it.
    static std::size_t unescapeSequence(std::string_view content, std::size_t index,
                                        std::string& text) {
        if (index + 1 >= content.size()) {
            corrupted("Invalid escape sequence in JSON string.");
        }
        const char marker = content[index + 1];
        switch (marker) {
            case '"':
                text += '"';
                return index + 2;
            case '\\':
                text += '\\';
                return index + 2;
            case '/':
                text += '/';
                return index + 2;
            case 'b':
                text += '\b';
                return index + 2;
            case 'f':
                text += '\f';
                return index + 2;
            case 'n':
                text += '\n';
                return index + 2;
            case 'r':
                text += '\r';
                return index + 2;
            case 't':
                text += '\t';
                return index + 2;
            case 'u':
                break;
            default:
                corrupted("Invalid escape sequence in JSON string.");
        }
        char32_t unit = readHexQuad(content, index + 2);
        std::size_t next = index + 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            corrupted("Unpaired surrogate in JSON string.");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (next + 1 >= content.size() || content[next] != '\\' || content[next + 1] != 'u') {
                corrupted("Unpaired surrogate in JSON string.");
            }
            const char32_t low = readHexQuad(content, next + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                corrupted("Unpaired surrogate in JSON string.");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            next += 6;
        }
        appendUTF8(text, unit);
        return next;
    }

    std::string_view bytes_;
    std::size_t position_ = 0;
    std::vector<JSONValue> values_;
    std::vector<JSONObject::Member> members_;
};

class Writer {
public:
    explicit Writer(bool prettyPrinted) : pretty_(prettyPrinted) {}

    std::string take() { return std::move(output_); }

    void write(const JSONValue& value, int depth) {
        if (depth > LosslessJSONValueCodec::kMaximumDepth) {
            invalidValue();
        }
        switch (value.kind()) {
            case JSONValue::Kind::object:
                writeObject(*value.object(), depth);
                return;
            case JSONValue::Kind::array:
                writeArray(*value.array(), depth);
                return;
            case JSONValue::Kind::string:
                writeString(*value.string());
                return;
            case JSONValue::Kind::number: {
                const double number = *value.number();
                if (!std::isfinite(number)) {
                    invalidValue();
                }
                char buffer[64];
                output_.append(buffer, renderDoubleInto(number, buffer));
                return;
            }
            case JSONValue::Kind::signedInteger: {
                char buffer[32];
                const auto result =
                    std::to_chars(buffer, buffer + sizeof buffer, *value.signedIntegerPayload());
                output_.append(buffer, result.ptr);
                return;
            }
            case JSONValue::Kind::unsignedInteger: {
                char buffer[32];
                const auto result =
                    std::to_chars(buffer, buffer + sizeof buffer, *value.unsignedIntegerPayload());
                output_.append(buffer, result.ptr);
                return;
            }
            case JSONValue::Kind::rawNumber: {
                const std::string& token = *value.rawNumberToken();
                if (!LosslessJSONValueCodec::isValidNumberToken(token)) {
                    invalidValue();
                }
                output_ += token;
                return;
            }
            case JSONValue::Kind::boolean:
                output_ += *value.boolean() ? "true" : "false";
                return;
            case JSONValue::Kind::null:
                output_ += "null";
                return;
        }
    }

private:
    void newline(int depth) {
        if (pretty_) {
            output_ += '\n';
            output_.append(static_cast<std::size_t>(2 * depth), ' ');
        }
    }

    void writeObject(const JSONObject& object, int depth) {
        output_ += '{';
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first) {
                output_ += ',';
            }
            first = false;
            newline(depth + 1);
            writeString(key);
            output_ += pretty_ ? ": " : ":";
            write(member, depth + 1);
        }
        if (!object.empty()) {
            newline(depth);
        }
        output_ += '}';
    }

    void writeArray(const JSONArray& array, int depth) {
        output_ += '[';
        bool first = true;
        for (const JSONValue& element : array) {
            if (!first) {
                output_ += ',';
            }
            first = false;
            newline(depth + 1);
            write(element, depth + 1);
        }
        if (!array.empty()) {
            newline(depth);
        }
        output_ += ']';
    }

    // Escapes the quotation mark, the backslash and control characters; everything else is written
    // as UTF-8. Text that is not valid UTF-8 cannot be written as JSON and fails.
    void writeString(const std::string& text) {
        static constexpr char kHex[] = "0123456789abcdef";
        output_ += '"';
        std::size_t index = 0;
        std::size_t runStart = 0;
        while (index < text.size()) {
            const auto byte = static_cast<unsigned char>(text[index]);
            if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
                ++index;
                continue;
            }
            if (byte >= 0x80) {
                const std::size_t length = utf8SequenceLength(text, index);
                if (length == 0) {
                    invalidValue();
                }
                index += length;
                continue;
            }
            output_.append(text, runStart, index - runStart);
            switch (byte) {
                case '"':
                    output_ += "\\\"";
                    break;
                case '\\':
                    output_ += "\\\\";
                    break;
                case '\b':
                    output_ += "\\b";
                    break;
                case '\f':
                    output_ += "\\f";
                    break;
                case '\n':
                    output_ += "\\n";
                    break;
                case '\r':
                    output_ += "\\r";
                    break;
                case '\t':
                    output_ += "\\t";
                    break;
                default:
                    output_ += "\\u00";
                    output_ += kHex[byte >> 4];
                    output_ += kHex[byte & 0xF];
            }
            ++index;
            runStart = index;
        }
        output_.append(text, runStart, index - runStart);
        output_ += '"';
    }

    bool pretty_;
    std::string output_;
};

}  // namespace

JSONValue LosslessJSONValueCodec::decode(std::string_view bytes) {
    return Parser(bytes).parseDocument();
}

std::string LosslessJSONValueCodec::encode(const JSONValue& value, bool prettyPrinted) {
    Writer writer(prettyPrinted);
    writer.write(value, 0);
    return writer.take();
}

bool LosslessJSONValueCodec::isValidNumberToken(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    try {
        NumberShape shape;
        return scanNumber(text, 0, shape) == text.size();
    } catch (const JSONDecodingFailure&) {
        return false;
    }
}

std::string LosslessJSONValueCodec::renderDouble(double value) {
    if (!std::isfinite(value)) {
        return {};
    }
    char buffer[64];
    return std::string(buffer, renderDoubleInto(value, buffer));
}

}  // namespace mirel::scene
