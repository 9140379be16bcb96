#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Reads the members of one JSON object into a typed record. Every failure is a
// JSONDecodingFailure carrying the coding path of the offending member:
// a missing required key is keyNotFound, a null required value valueNotFound and a value of the
// wrong type typeMismatch. Optional members are absent when missing or null.
class JSONRecordReader {
public:
    // Throws typeMismatch when `value` is not an object.
    explicit JSONRecordReader(const JSONValue& value, JSONCodingPath path = {});

    const JSONObject& members() const { return *object_; }
    const JSONCodingPath& path() const { return path_; }
    JSONCodingPath pathFor(std::string_view key) const;

    const JSONValue& value(std::string_view key) const;
    std::string string(std::string_view key) const;
    double number(std::string_view key) const;
    std::int64_t int64(std::string_view key) const;
    bool boolean(std::string_view key) const;
    JSONRecordReader object(std::string_view key) const;
    const JSONArray& array(std::string_view key) const;

    const JSONValue* optionalValue(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<std::int64_t> optionalInt64(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::optional<JSONRecordReader> optionalObject(std::string_view key) const;
    const JSONArray* optionalArray(std::string_view key) const;

    // Every member whose key is not one of `knownKeys`, for a record's extension fields.
    JSONObject extensionFields(std::initializer_list<std::string_view> knownKeys) const;

private:
    const JSONObject* object_;
    JSONCodingPath path_;
};

// Single values read with the same failures as JSONRecordReader. A double must be a finite
// number; an int64 must be an exact integral number within range.
std::string decodeJSONString(const JSONValue& value, const JSONCodingPath& path);
double decodeJSONDouble(const JSONValue& value, const JSONCodingPath& path);
std::int64_t decodeJSONInt64(const JSONValue& value, const JSONCodingPath& path);
bool decodeJSONBool(const JSONValue& value, const JSONCodingPath& path);
const JSONArray& decodeJSONArray(const JSONValue& value, const JSONCodingPath& path);
const JSONObject& decodeJSONObject(const JSONValue& value, const JSONCodingPath& path);

// A record's object: its extension fields without any known key, ready for the typed members.
JSONObject jsonObjectWithExtensionFields(const JSONObject& extensionFields,
                                         std::initializer_list<std::string_view> knownKeys);

// JSON text of an int64 as the parser would classify it (`number` within +-2^53).
inline JSONValue jsonInteger(std::int64_t value) {
    return JSONValue::integer(value);
}

}  // namespace mirel::scene
