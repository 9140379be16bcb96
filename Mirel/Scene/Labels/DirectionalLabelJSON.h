#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class JSONRecordReader;

// Small readers and writers shared by the stored and in-transit forms of the label records.
class DirectionalLabelJSON {
public:
    // The member's numeric value; nothing when missing, not a number or not finite.
    static std::optional<double> number(const JSONObject& object, std::string_view key);
    // The member's text; null when missing or not a string.
    static const std::string* string(const JSONObject& object, std::string_view key);
    // A copy of the member, for writing a nested record over it in the same object.
    static std::optional<JSONValue> memberCopy(const JSONObject& object, std::string_view key);
    // The first two layers of a rewrite: the stored members (none when `stored` is absent or not
    // an object), then `extensionFields` over them. The caller sets the known members last.
    static JSONObject layered(const JSONValue* stored, const JSONObject& extensionFields);
    // The members whose key is not one of `knownKeys`.
    static JSONObject unknownMembers(const JSONObject& object,
                                     std::span<const std::string_view> knownKeys);
    // Whether any key of `fields` is one of `knownKeys`.
    static bool usesKnownKey(const JSONObject& fields, std::span<const std::string_view> knownKeys);

    // In-transit form: the nested "extensionFields" object (absent gives an empty map unless
    // required). Throws JSONDecodingFailure.
    static JSONObject extensionFields(const JSONRecordReader& reader, bool required);
    // The data-corrupted failure of an enumeration member whose text names no case.
    static JSONDecodingFailure unknownCase(const JSONRecordReader& reader, std::string_view key,
                                           const std::string& text);
};

}  // namespace mirel::scene
