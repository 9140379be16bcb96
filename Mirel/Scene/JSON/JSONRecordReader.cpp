/*
 * Reads typed values out of a parsed JSON tree and turns each misfit into a JSONDecodingFailure
 * with its coding path. The free decode functions and the reader's methods share the same
 * templated reads, so both fail alike. A required read first finds the member through value(),
 * while an optional one goes through optionalValue() and reads only what is present and not null.
 * Readers and returned arrays point into the tree, which must outlive them.
 */
#include "Mirel/Scene/JSON/JSONRecordReader.h"

#include <algorithm>

namespace mirel::scene {
namespace {

const char* typeName(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::object:
            return "a dictionary";
        case JSONValue::Kind::array:
            return "an array";
        case JSONValue::Kind::string:
            return "a string";
        case JSONValue::Kind::number:
        case JSONValue::Kind::signedInteger:
        case JSONValue::Kind::unsignedInteger:
        case JSONValue::Kind::rawNumber:
            return "a number";
        case JSONValue::Kind::boolean:
            return "bool";
        case JSONValue::Kind::null:
            return "null";
    }
    // Reached only if the kind matches none of the cases above; the switch has no default, so
    // compilers can warn when a new kind is left out.
    return "a value";
}

// Null is told apart from other wrong types here, so the reads need no null check of their own.
// Being noreturn, it also lets them end without a return statement.
[[noreturn]] void mismatch(const char* expected, const JSONValue& value,
                           const JSONCodingPath& path) {
    if (value.isNull()) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::valueNotFound, path,
            std::string("Expected ") + expected + " value but found null instead.");
    }
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, path,
                              std::string("Expected to decode ") + expected + " but found " +
                                  typeName(value) + " instead.");
}

// Prefers the number's original token, then exact integer digits. Only a plain double goes through
// std::to_string, which prints six decimals, so 0.5 reads "0.500000".
std::string numberText(const JSONValue& value) {
    if (const std::string* token = value.rawNumberToken()) {
        return *token;
    }
    if (auto payload = value.signedIntegerPayload()) {
        return std::to_string(*payload);
    }
    if (auto payload = value.unsignedIntegerPayload()) {
        return std::to_string(*payload);
    }
    return std::to_string(value.doubleValue().value_or(0));
}

// The single-value reads below take the coding path as a function that makes it, so that a
// successful read, by far the common case, never builds the path.
template <typename MakePath>
std::string readString(const JSONValue& value, const MakePath& makePath) {
    if (const std::string* text = value.string()) {
        return *text;
    }
    mismatch("String", value, makePath());
}

template <typename MakePath>
double readDouble(const JSONValue& value, const MakePath& makePath) {
    // The kind is tested before the conversion, so a string is reported as a wrong type, while a
    // number that cannot be held as a double is reported as corrupted data.
    if (!value.isNumeric()) {
        mismatch("Double", value, makePath());
    }
    const std::optional<double> number = value.doubleValue();
    if (!number) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, makePath(),
            "Parsed JSON number <" + numberText(value) + "> does not fit in Double.");
    }
    return *number;
}

template <typename MakePath>
std::int64_t readInt64(const JSONValue& value, const MakePath& makePath) {
    if (!value.isNumeric()) {
        mismatch("Int64", value, makePath());
    }
    const std::optional<std::int64_t> integer = value.int64Value();
    // A fraction such as 1.5 ends here too: it is numeric, so it counts as corrupted data and not
    // as a type mismatch.
    if (!integer) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, makePath(),
            "Parsed JSON number <" + numberText(value) + "> does not fit in Int64.");
    }
    return *integer;
}

template <typename MakePath>
bool readBool(const JSONValue& value, const MakePath& makePath) {
    if (const std::optional<bool> flag = value.boolean()) {
        return *flag;
    }
    mismatch("Bool", value, makePath());
}

template <typename MakePath>
const JSONArray& readArray(const JSONValue& value, const MakePath& makePath) {
    if (const JSONArray* elements = value.array()) {
        return *elements;
    }
    mismatch("Array", value, makePath());
}

}  // namespace

std::string decodeJSONString(const JSONValue& value, const JSONCodingPath& path) {
    // The lambda returns by value, so the path is copied only when a read fails.
    return readString(value, [&] { return path; });
}

double decodeJSONDouble(const JSONValue& value, const JSONCodingPath& path) {
    return readDouble(value, [&] { return path; });
}

std::int64_t decodeJSONInt64(const JSONValue& value, const JSONCodingPath& path) {
    return readInt64(value, [&] { return path; });
}

bool decodeJSONBool(const JSONValue& value, const JSONCodingPath& path) {
    return readBool(value, [&] { return path; });
}

const JSONArray& decodeJSONArray(const JSONValue& value, const JSONCodingPath& path) {
    return readArray(value, [&] { return path; });
}

const JSONObject& decodeJSONObject(const JSONValue& value, const JSONCodingPath& path) {
    if (const JSONObject* members = value.object()) {
        return *members;
    }
    mismatch("Dictionary", value, path);
}

// The members are initialised in the order the class declares them, object_ before path_, so a
// failure can still use the path before it is moved away. Declaring them the other way round would
// report an emptied path.
JSONRecordReader::JSONRecordReader(const JSONValue& value, JSONCodingPath path)
    : object_(&decodeJSONObject(value, path)), path_(std::move(path)) {}

// Works on a copy, so the reader's own path stays at its record: a reader at "devices.0" asked for
// "transform" yields "devices.0.transform".
JSONCodingPath JSONRecordReader::pathFor(std::string_view key) const {
    JSONCodingPath path = path_;
    path.emplace_back(key);
    return path;
}

// Only a missing key fails here. A null member is returned as it is, and the typed read that
// follows reports it as valueNotFound.
const JSONValue& JSONRecordReader::value(std::string_view key) const {
    const JSONValue* member = object_->find(key);
    if (member == nullptr) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::keyNotFound, pathFor(key),
                                  "No value associated with key \"" + std::string(key) + "\".");
    }
    return *member;
}

std::string JSONRecordReader::string(std::string_view key) const {
    return readString(value(key), [&] { return pathFor(key); });
}

double JSONRecordReader::number(std::string_view key) const {
    return readDouble(value(key), [&] { return pathFor(key); });
}

std::int64_t JSONRecordReader::int64(std::string_view key) const {
    return readInt64(value(key), [&] { return pathFor(key); });
}

bool JSONRecordReader::boolean(std::string_view key) const {
    return readBool(value(key), [&] { return pathFor(key); });
}

// The child keeps its path for its own later failures, so it is built here even when the read
// succeeds.
JSONRecordReader JSONRecordReader::object(std::string_view key) const {
    return JSONRecordReader(value(key), pathFor(key));
}

const JSONArray& JSONRecordReader::array(std::string_view key) const {
    return readArray(value(key), [&] { return pathFor(key); });
}

// Folds a missing key and an explicit null into one answer; a caller that must tell them apart has
// to look at members() itself.
const JSONValue* JSONRecordReader::optionalValue(std::string_view key) const {
    const JSONValue* member = object_->find(key);
    if (member == nullptr || member->isNull()) {
        return nullptr;
    }
    return member;
}

std::optional<std::string> JSONRecordReader::optionalString(std::string_view key) const {
    // Optional covers absence only: a member that is present with the wrong type still throws
    // instead of reading as empty.
    if (const JSONValue* member = optionalValue(key)) {
        return readString(*member, [&] { return pathFor(key); });
    }
    return std::nullopt;
}

std::optional<double> JSONRecordReader::optionalNumber(std::string_view key) const {
    if (const JSONValue* member = optionalValue(key)) {
        return readDouble(*member, [&] { return pathFor(key); });
    }
    return std::nullopt;
}

std::optional<std::int64_t> JSONRecordReader::optionalInt64(std::string_view key) const {
    if (const JSONValue* member = optionalValue(key)) {
        return readInt64(*member, [&] { return pathFor(key); });
    }
    return std::nullopt;
}

std::optional<bool> JSONRecordReader::optionalBoolean(std::string_view key) const {
    if (const JSONValue* member = optionalValue(key)) {
        return readBool(*member, [&] { return pathFor(key); });
    }
    return std::nullopt;
}

std::optional<JSONRecordReader> JSONRecordReader::optionalObject(std::string_view key) const {
    if (const JSONValue* member = optionalValue(key)) {
        return JSONRecordReader(*member, pathFor(key));
    }
    return std::nullopt;
}

const JSONArray* JSONRecordReader::optionalArray(std::string_view key) const {
    if (const JSONValue* member = optionalValue(key)) {
        // Points at the array inside the tree without copying it, so an empty array gives a
        // non-null pointer and only a missing or null member gives nullptr.
        return &readArray(*member, [&] { return pathFor(key); });
    }
    return nullptr;
}

JSONObject JSONRecordReader::extensionFields(
    std::initializer_list<std::string_view> knownKeys) const {
    std::vector<JSONObject::Member> unknown;
    for (const auto& [key, member] : *object_) {
        if (std::find(knownKeys.begin(), knownKeys.end(), key) == knownKeys.end()) {
            unknown.emplace_back(key, member);
        }
    }
    // Filtering keeps the source's order and adds no keys, so the result is as sorted and unique
    // as the object it came from, which the factory's name asks for.
    return JSONObject::fromSortedUniqueMembers(std::move(unknown));
}

// Applies the same filter to extension fields held apart from their record, so that a stray known
// key among them cannot clash with a typed member added later. With known key "id", fields "color"
// and "id" leave only "color".
JSONObject jsonObjectWithExtensionFields(const JSONObject& extensionFields,
                                         std::initializer_list<std::string_view> knownKeys) {
    std::vector<JSONObject::Member> kept;
    for (const auto& [key, member] : extensionFields) {
        if (std::find(knownKeys.begin(), knownKeys.end(), key) == knownKeys.end()) {
            kept.emplace_back(key, member);
        }
    }
    return JSONObject::fromSortedUniqueMembers(std::move(kept));
}

}  // namespace mirel::scene
