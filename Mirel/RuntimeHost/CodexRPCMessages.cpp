/*
 * Turns Codex app-server messages into JSON text and back. Outgoing requests, notifications,
 * results and errors are assembled as objects and serialised by one shared helper. Incoming text
 * takes one of two paths: decodeCodexInbound parses a complete message and throws
 * std::invalid_argument on a malformed one, while sketchCodexLine picks identifiers and names out
 * of the head and tail of a text that may be cut, leaving unread fields empty. The functions keep
 * no state between calls; the scanner behind the sketch holds only a cursor into the caller's
 * text.
 */
#include "Mirel/RuntimeHost/CodexRPCMessages.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::runtimehost {

// Keeps the identifier's type, so 7 and "7" stay different and a reply carries the same form as
// the request it answers.
JSONValue toJSON(const CodexRPCID& id) {
    if (const auto* integer = std::get_if<std::int64_t>(&id)) {
        return JSONValue::integer(*integer);
    }
    return JSONValue(std::get<std::string>(id));
}

// The strict reading used for inbound messages: a string is taken as it is, a number must be
// whole, and anything else throws.
CodexRPCID decodeCodexRPCID(const JSONValue& value) {
    if (const std::string* text = value.string()) {
        return *text;
    }
    if (value.isNumeric()) {
        if (value.kind() == JSONValue::Kind::number) {
            // Up to 2^53 a double holds every whole number exactly; beyond it neighbouring
            // identifiers could merge into one. So 7.0 becomes 7, while 7.5 falls through to the
            // throw.
            const double number = *value.number();
            if (std::floor(number) == number && std::abs(number) <= 9007199254740992.0) {
                return static_cast<std::int64_t>(number);
            }
        } else if (const auto integer = value.signedIntegerPayload()) {
            return *integer;
        } else if (const std::string* token = value.rawNumberToken()) {
            // A number kept as its source text counts only when written as a plain integer: "12"
            // can pass, "1e3" and "12.0" are refused.
            if (token->find_first_of(".eE") == std::string::npos) {
                if (const auto integer = value.int64Value()) {
                    return *integer;
                }
            }
        }
    }
    throw std::invalid_argument("invalid identifier");
}

// The lenient counterpart of decodeCodexRPCID: it returns nothing instead of throwing, and takes
// whole doubles over the full signed 64-bit range, for example 1e18, which the strict version
// rejects.
std::optional<CodexRPCID> codexRPCID(const JSONValue& value) {
    if (const std::string* text = value.string()) {
        return CodexRPCID(*text);
    }
    if (const auto unsignedValue = value.unsignedIntegerPayload()) {
        (void)unsignedValue;
        return std::nullopt;  // above the largest signed value
    }
    if (const auto integer = value.signedIntegerPayload()) {
        return CodexRPCID(*integer);
    }
    // The upper bound is exclusive because 2^63 is one more than the largest int64, while -2^63
    // fits exactly. Casting a double outside this range would be undefined behaviour.
    if (const auto number = value.doubleValue(); number && value.isNumeric()) {
        if (std::isfinite(*number) && std::floor(*number) == *number &&
            *number >= -9223372036854775808.0 && *number < 9223372036854775808.0) {
            return CodexRPCID(static_cast<std::int64_t>(*number));
        }
    }
    return std::nullopt;
}

namespace {
// Returns the encoded object as it is; no line ending is added here.
std::string line(const JSONObject& object) {
    return scene::LosslessJSONValueCodec::encode(JSONValue(object));
}
}  // namespace

std::string encodeCodexRequest(std::string_view method, const CodexRPCID& id,
                               const JSONValue& params) {
    return line(JSONObject{{"method", JSONValue(method)}, {"id", toJSON(id)}, {"params", params}});
}

// Differs from a request only by having no "id", so there is nothing a response could refer to.
std::string encodeCodexNotification(std::string_view method, const JSONValue& params) {
    return line(JSONObject{{"method", JSONValue(method)}, {"params", params}});
}

// Builds just the "params" value; the method and identifier are added when the request is encoded.
JSONValue codexInitializeParams(const std::string& name, const std::string& title,
                                const std::string& version, bool experimentalApi) {
    return JSONValue(JSONObject{
        {"clientInfo", JSONValue(JSONObject{{"name", JSONValue(name)},
                                            {"title", JSONValue(title)},
                                            {"version", JSONValue(version)}})},
        {"capabilities", JSONValue(JSONObject{{"experimentalApi", JSONValue(experimentalApi)}})},
    });
}

std::string encodeCodexResult(const CodexRPCID& id, const JSONValue& result) {
    return line(JSONObject{{"id", toJSON(id)}, {"result", result}});
}

std::string encodeCodexError(const CodexRPCID& id, const CodexRPCErrorPayload& error) {
    JSONObject payload{{"code", JSONValue::integer(error.code)},
                       {"message", JSONValue(error.message)}};
    // "data" is left out entirely when there is none, rather than written as null.
    if (error.data) {
        payload.set("data", *error.data);
    }
    return line(JSONObject{{"id", toJSON(id)}, {"error", JSONValue(std::move(payload))}});
}

// Checks each known member's type but not their combination: a message with both "method" and
// "id", or with neither, is returned as read, and the caller decides what it is. Unknown members
// are ignored.
CodexRPCInboundMessage decodeCodexInbound(std::string_view text) {
    JSONValue value;
    // Whatever the codec throws becomes one exception type with a fixed text, so callers need to
    // handle only std::invalid_argument.
    try {
        value = scene::LosslessJSONValueCodec::decode(text);
    } catch (const std::exception&) {
        throw std::invalid_argument("not JSON");
    }
    const JSONObject* object = value.object();
    if (object == nullptr) {
        throw std::invalid_argument("not an object");
    }
    CodexRPCInboundMessage message;
    // A member set to null counts as absent. {"id":3,"result":null} therefore yields an identifier
    // but neither a result nor an error.
    auto present = [&](std::string_view key) -> const JSONValue* {
        const JSONValue* found = object->find(key);
        return found == nullptr || found->isNull() ? nullptr : found;
    };
    if (const JSONValue* id = present("id")) {
        message.id = decodeCodexRPCID(*id);
    }
    if (const JSONValue* method = present("method")) {
        if (!method->isString()) {
            throw std::invalid_argument("method");
        }
        message.method = *method->string();
    }
    if (const JSONValue* params = present("params")) {
        message.params = *params;
    }
    if (const JSONValue* result = present("result")) {
        message.result = *result;
    }
    if (const JSONValue* error = present("error")) {
        const JSONObject* errorObject = error->object();
        if (errorObject == nullptr) {
            throw std::invalid_argument("error");
        }
        // An error object needs an integer "code" and a string "message"; if either is missing or
        // of another type the whole message is rejected. "data" is optional and null means none.
        const JSONValue* code = errorObject->find("code");
        const JSONValue* errorMessage = errorObject->find("message");
        if (code == nullptr || !code->isNumeric() || !code->int64Value() ||
            errorMessage == nullptr || !errorMessage->isString()) {
            throw std::invalid_argument("error");
        }
        CodexRPCErrorPayload payload{*code->int64Value(), *errorMessage->string(), std::nullopt};
        if (const JSONValue* data = errorObject->find("data"); data != nullptr && !data->isNull()) {
            payload.data = *data;
        }
        message.error = std::move(payload);
    }
    return message;
}

namespace {

// Exactly the four characters JSON allows between tokens; std::isspace accepts more and depends on
// the locale.
bool isJSONSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks the members of a top-level object as far as a cut-off text allows; every read fails
// (returns false or nothing) when the text ends first.
class LineHeadScanner {
public:
    // Keeps a view, not a copy, so the text must outlive the scanner.
    explicit LineHeadScanner(std::string_view text) : text_(text) {}

    bool done() const { return at_ >= text_.size(); }
    // Reads without a bounds check; call it only after done() has returned false.
    char peek() const { return text_[at_]; }
    void skipSpace() {
        while (!done() && isJSONSpace(peek())) {
            ++at_;
        }
    }
    // On a mismatch only white space is passed, so the caller can try another delimiter at the
    // same place, as with '}' and then ','.
    bool consume(char c) {
        skipSpace();
        if (done() || peek() != c) {
            return false;
        }
        ++at_;
        return true;
    }
    // A string at the cursor, with its simple escapes resolved; `limit` bounds what is kept.
    std::optional<std::string> readString(std::size_t limit) {
        skipSpace();
        if (done() || peek() != '"') {
            return std::nullopt;
        }
        ++at_;
        std::string out;
        while (!done()) {
            const char c = text_[at_++];
            if (c == '"') {
                return out;
            }
            if (c == '\\') {
                if (done()) {
                    return std::nullopt;
                }
                const char escaped = text_[at_++];
                // \n and \t are translated; for any other escape the character after the backslash
                // is kept, so \" gives a plain quote.
                out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                out += c;
            }
            // Too long a string fails instead of being shortened: with a limit of 64, the 65th
            // byte returns nothing. The cursor is then inside the string, so the caller has to
            // stop scanning.
            if (out.size() > limit) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // A number, true, false or null: the characters up to the next delimiter.
    std::optional<std::string_view> readScalar() {
        skipSpace();
        const std::size_t start = at_;
        while (!done() && !isJSONSpace(peek()) && peek() != ',' && peek() != '}' && peek() != ']') {
            ++at_;
        }
        // A scalar that runs up to the end of the text is refused, because it may be cut: 12 could
        // be the start of 1234. It counts only once a delimiter follows.
        if (done() || at_ == start) {
            return std::nullopt;
        }
        return text_.substr(start, at_ - start);
    }
    // Skips one value of any kind.
    bool skipValue() {
        skipSpace();
        if (done()) {
            return false;
        }
        if (peek() == '"') {
            return skipString();
        }
        if (peek() != '{' && peek() != '[') {
            return readScalar().has_value();
        }
        // Braces and brackets share one counter and are not matched by kind. The first character
        // is always an opener, so depth is at least 1 before the first decrement. Strings are
        // skipped whole, which keeps the brace in {"a":"}"} from closing the object early.
        std::size_t depth = 0;
        while (!done()) {
            const char c = peek();
            if (c == '"') {
                if (!skipString()) {
                    return false;
                }
                continue;
            }
            ++at_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

private:
    bool skipString() {
        ++at_;
        while (!done()) {
            const char c = text_[at_++];
            // Steps over the escaped character, so \" does not end the string. If the text ends on
            // the backslash the cursor lands one past the end, which done() still recognises.
            if (c == '\\') {
                ++at_;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Reads the members of the object at the cursor, handing each key to `member`, which reads or
// skips its value and returns false to stop. False when the object could not be read to its end
// (a cut head): what was read stays.
template <typename MemberReader>
bool readSketchObjectMembers(LineHeadScanner& scanner, MemberReader&& member) {
    if (!scanner.consume('{')) {
        return false;
    }
    if (scanner.consume('}')) {
        return true;
    }
    for (;;) {
        // Keys are limited to 64 bytes; a longer one ends the walk, even if its value would only
        // have been skipped.
        const auto key = scanner.readString(64);
        if (!key || !scanner.consume(':')) {
            return false;
        }
        scanner.skipSpace();
        if (!member(*key)) {
            return false;
        }
        // Relies on `member` having left the cursor directly after its value, where only '}' or
        // ',' may follow.
        if (scanner.consume('}')) {
            return true;
        }
        if (!scanner.consume(',')) {
            return false;
        }
    }
}

// Overwrites `into` even on failure, so a value that is not a string, or exceeds 1024 bytes,
// clears what an earlier member had stored.
bool readSketchString(LineHeadScanner& scanner, std::optional<std::string>& into) {
    into = scanner.readString(1024);
    return into.has_value();
}

// Takes one or two string members from a nested object and skips the rest; a value that is not an
// object is skipped whole. A wanted member that is not a string returns false, which also stops
// the enclosing walk.
bool readSketchNested(LineHeadScanner& scanner, const std::string& wanted,
                      std::optional<std::string>& into, const std::string& secondWanted = {},
                      std::optional<std::string>* secondInto = nullptr) {
    if (scanner.done() || scanner.peek() != '{') {
        return scanner.skipValue();
    }
    return readSketchObjectMembers(scanner, [&](const std::string& key) {
        if (key == wanted) {
            return readSketchString(scanner, into);
        }
        if (secondInto != nullptr && key == secondWanted) {
            return readSketchString(scanner, *secondInto);
        }
        return scanner.skipValue();
    });
}

// The members of "params" that say what a dropped notification was about.
bool readSketchParams(LineHeadScanner& scanner, CodexRPCLineSketch& sketch) {
    if (scanner.done() || scanner.peek() != '{') {
        return scanner.skipValue();
    }
    return readSketchObjectMembers(scanner, [&](const std::string& key) {
        // "turnId" and the "id" inside "turn" fill the same field, so either form of notification
        // identifies its turn; if both occur, the later one wins.
        if (key == "turnId") {
            return readSketchString(scanner, sketch.turnID);
        }
        if (key == "threadId") {
            return readSketchString(scanner, sketch.threadID);
        }
        if (key == "turn") {
            return readSketchNested(scanner, "id", sketch.turnID);
        }
        if (key == "item") {
            return readSketchNested(scanner, "type", sketch.itemType, "id", &sketch.itemID);
        }
        return scanner.skipValue();
    });
}

// The whole token must be a signed 64-bit integer. "7.0", "null", an empty token and an
// overflowing number all return nothing.
std::optional<CodexRPCID> integerIdentifier(std::string_view token) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && end == token.data() + token.size()) {
        return CodexRPCID(value);
    }
    return std::nullopt;
}

// `,"id":7}` closing the line: an identifier written as the object's last member.
std::optional<CodexRPCID> trailingIdentifier(std::string_view tail) {
    // Reads backwards. For ,"id":42} it drops the brace, collects 42, then expects the colon, the
    // key and a comma or opening brace before it, allowing white space between the parts. Only
    // integers are found this way, not string identifiers.
    std::size_t end = tail.size();
    const auto trim = [&] {
        while (end > 0 && isJSONSpace(tail[end - 1])) {
            --end;
        }
    };
    trim();
    if (end == 0 || tail[end - 1] != '}') {
        return std::nullopt;
    }
    --end;
    trim();
    const std::size_t tokenEnd = end;
    // Collects digits and minus signs in any order; integerIdentifier then rejects something like
    // 4-2. In {"params":{"id":7}} the character before the last brace is another brace, so the
    // token is empty and the nested identifier is not mistaken for the message's own.
    while (end > 0 &&
           (std::isdigit(static_cast<unsigned char>(tail[end - 1])) != 0 || tail[end - 1] == '-')) {
        --end;
    }
    const auto identifier = integerIdentifier(tail.substr(end, tokenEnd - end));
    trim();
    if (!identifier || end == 0 || tail[end - 1] != ':') {
        return std::nullopt;
    }
    --end;
    trim();
    constexpr std::string_view key = "\"id\"";
    if (end < key.size() || tail.substr(end - key.size(), key.size()) != key) {
        return std::nullopt;
    }
    end -= key.size();
    trim();
    // The character before the key proves that the key starts there. In "my\"id":7 the last four
    // characters of the key also read "id" in quotes, but a backslash precedes them.
    if (end == 0 || (tail[end - 1] != ',' && tail[end - 1] != '{')) {
        return std::nullopt;
    }
    return identifier;
}

}  // namespace

// Walks the head member by member and keeps whatever was read before the first failure. A break is
// therefore not an error but the end of what the head can tell.
CodexRPCLineSketch sketchCodexLine(std::string_view head, std::string_view tail) {
    CodexRPCLineSketch sketch;
    LineHeadScanner scanner(head);
    if (scanner.consume('{')) {
        for (;;) {
            const auto key = scanner.readString(64);
            if (!key || !scanner.consume(':')) {
                break;
            }
            scanner.skipSpace();
            if (*key == "id" && !scanner.done() && scanner.peek() == '"') {
                const auto text = scanner.readString(1024);
                if (!text) {
                    break;
                }
                sketch.id = CodexRPCID(*text);
            } else if (*key == "id") {
                const auto token = scanner.readScalar();
                if (!token) {
                    break;
                }
                // A scalar that is not an integer, such as null or 1.5, leaves the identifier
                // empty but the walk goes on, since the cursor is already past the value.
                sketch.id = integerIdentifier(*token);
            } else if (*key == "method") {
                sketch.method = scanner.readString(1024);
                if (!sketch.method) {
                    break;
                }
            } else if (*key == "params") {
                if (!readSketchParams(scanner, sketch)) {
                    break;
                }
            } else if (!scanner.skipValue()) {
                break;
            }
            // No comma means either the closing brace or damaged text; the walk ends the same way
            // for both.
            if (!scanner.consume(',')) {
                break;
            }
        }
    }
    // Covers a long value that precedes the identifier: with {"result":{... cut in the head and
    // },"id":7} closing the tail, the head yields no identifier and the tail gives 7. An
    // identifier found in the head takes precedence.
    if (!sketch.id) {
        sketch.id = trailingIdentifier(tail);
    }
    return sketch;
}

// Accepts whole numbers however they are written, so 3.0 gives 3, while 3.5 and the string "3"
// give nothing. The range test comes before the cast, which is undefined for values that do not
// fit.
std::optional<std::int64_t> codexIntegerValue(const JSONValue& value) {
    if (!value.isNumeric()) {
        return std::nullopt;
    }
    const auto number = value.doubleValue();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number ||
        *number < -9223372036854775808.0 || *number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// Returns null when `object` is not an object or lacks the key. A member that is JSON null still
// gives a valid pointer, to a null value. The pointer refers into `object`, so it must not be used
// after that value is changed or destroyed.
const JSONValue* member(const JSONValue& object, std::string_view key) {
    const JSONObject* members = object.object();
    return members == nullptr ? nullptr : members->find(key);
}

// Null stands both for a missing member and for one of another type; an empty string still gives a
// pointer.
const std::string* stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value == nullptr ? nullptr : value->string();
}

const JSONObject* objectMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value == nullptr ? nullptr : value->object();
}

}  // namespace mirel::runtimehost
