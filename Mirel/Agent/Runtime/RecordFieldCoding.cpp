/*
 * Turns JSON values into typed fields and back, throwing a JSONDecodingFailure that carries the
 * path of the value that could not be read. A Members reader wraps one object and looks its
 * members up by key; the required and optional helpers pass what it finds to the scalar decoders,
 * together with the member's own path. The scalar decoders take a bare value, so they serve array
 * elements as well. No state is shared between calls.
 */
#include "Mirel/Agent/Runtime/RecordFieldCoding.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace mirel::agent::fieldcoding {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONValue;

void fail(JSONDecodingFailure::Kind kind, const JSONCodingPath& path, std::string description) {
    throw JSONDecodingFailure(kind, path, std::move(description));
}

JSONCodingPath child(const JSONCodingPath& path, std::string_view key) {
    JSONCodingPath result = path;
    result.emplace_back(key);
    return result;
}

// Keeps a pointer to the object rather than a copy, so the JSON value must outlive this reader.
Members::Members(const JSONValue& value, JSONCodingPath path) : path_(std::move(path)) {
    object_ = value.object();
    if (object_ == nullptr) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path_, "Expected an object.");
    }
}

const JSONValue* Members::optional(std::string_view key) const {
    const JSONValue* value = object_->find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

// An absent key and an explicit null fail with different kinds, keyNotFound and valueNotFound, so
// a caller can tell them apart.
const JSONValue& Members::required(std::string_view key) const {
    const JSONValue* value = object_->find(key);
    if (value == nullptr) {
        fail(JSONDecodingFailure::Kind::keyNotFound, at(key),
             "Missing key " + std::string(key) + ".");
    }
    if (value->isNull()) {
        fail(JSONDecodingFailure::Kind::valueNotFound, at(key),
             "Null value for " + std::string(key) + ".");
    }
    return *value;
}

std::string decodeString(const JSONValue& value, const JSONCodingPath& path) {
    const std::string* text = value.string();
    if (text == nullptr) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path, "Expected a string.");
    }
    return *text;
}

bool decodeBool(const JSONValue& value, const JSONCodingPath& path) {
    const auto flag = value.boolean();
    if (!flag) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path, "Expected a boolean.");
    }
    return *flag;
}

std::int64_t decodeInt64(const JSONValue& value, const JSONCodingPath& path) {
    if (!value.isNumeric()) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path, "Expected an integer.");
    }
    const auto integer = value.int64Value();
    // A non-number was refused above as typeMismatch; a number that has no signed 64-bit value is
    // dataCorrupted instead.
    if (!integer) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Expected an integer.");
    }
    return *integer;
}

std::uint64_t decodeUInt64(const JSONValue& value, const JSONCodingPath& path) {
    if (const auto payload = value.unsignedIntegerPayload()) {
        return *payload;
    }
    // The token must be consumed to its end: 18446744073709551615 parses here, while "12.5" stops
    // at the dot and "-5" fails at the sign. Both then fall through to the signed decoder, as does
    // a token too large for 64 bits.
    if (const std::string* token = value.rawNumberToken()) {
        std::uint64_t parsed = 0;
        const auto [end, error] =
            std::from_chars(token->data(), token->data() + token->size(), parsed);
        if (error == std::errc() && end == token->data() + token->size()) {
            return parsed;
        }
    }
    const std::int64_t integer = decodeInt64(value, path);
    // Without this check the cast below would wrap -1 to 18446744073709551615.
    if (integer < 0) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Expected an unsigned integer.");
    }
    return static_cast<std::uint64_t>(integer);
}

double decodeDouble(const JSONValue& value, const JSONCodingPath& path) {
    const auto number = value.doubleValue();
    if (!value.isNumeric() || !number) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path, "Expected a number.");
    }
    return *number;
}

std::optional<std::string> optionalString(const Members& members, std::string_view key) {
    const JSONValue* value = members.optional(key);
    // Only an absent or null member gives nullopt; one of the wrong type still throws.
    return value ? std::optional(decodeString(*value, members.at(key))) : std::nullopt;
}

std::optional<std::int64_t> optionalInt64(const Members& members, std::string_view key) {
    const JSONValue* value = members.optional(key);
    return value ? std::optional(decodeInt64(*value, members.at(key))) : std::nullopt;
}

std::string requiredString(const Members& members, std::string_view key) {
    return decodeString(members.required(key), members.at(key));
}

bool requiredBool(const Members& members, std::string_view key) {
    return decodeBool(members.required(key), members.at(key));
}

std::int64_t requiredInt64(const Members& members, std::string_view key) {
    return decodeInt64(members.required(key), members.at(key));
}

JSONValue uint64JSON(std::uint64_t value) {
    // 9223372036854775807 is still written as signed, 9223372036854775808 is the first unsigned
    // one; decodeUInt64 reads both forms.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return JSONValue::integer(static_cast<std::int64_t>(value));
    }
    return JSONValue::unsignedInteger(value);
}

void setOptional(JSONObject& object, std::string key, const std::optional<std::string>& value) {
    // An empty optional leaves the object untouched, so no null is written and optionalString
    // reads the missing key back as nullopt.
    if (value) {
        object.set(std::move(key), JSONValue(*value));
    }
}

}  // namespace mirel::agent::fieldcoding
