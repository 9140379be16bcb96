/*
 * Looks up, merges and splits the members of label JSON objects, holding no state between calls.
 * Storage keeps unknown members beside the known ones, so unknownMembers separates them on read
 * and layered puts them under the known keys on write. The in-transit form nests them under one
 * key instead, which extensionFields reads through a JSONRecordReader.
 */
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

#include <algorithm>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {}

std::optional<double> DirectionalLabelJSON::number(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    if (member == nullptr) {
        return std::nullopt;
    }
    return member->doubleValue();
}

// The pointer leads into the object's own member, so it must not outlive the object or a change to
// that member.
const std::string* DirectionalLabelJSON::string(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? nullptr : member->string();
}

std::optional<JSONValue> DirectionalLabelJSON::memberCopy(const JSONObject& object,
                                                          std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? std::nullopt : std::optional<JSONValue>(*member);
}

JSONObject DirectionalLabelJSON::layered(const JSONValue* stored,
                                         const JSONObject& extensionFields) {
    JSONObject result;
    if (stored != nullptr && stored->object() != nullptr) {
        result = *stored->object();
    }
    // Extension fields win over stored members of the same name: stored {a: 1, b: 2} with
    // extension {b: 3} gives {a: 1, b: 3}. A stored member that the extension fields lack stays.
    for (const auto& [key, value] : extensionFields) {
        result.set(key, value);
    }
    return result;
}

JSONObject DirectionalLabelJSON::unknownMembers(const JSONObject& object,
                                                std::span<const std::string_view> knownKeys) {
    std::vector<JSONObject::Member> members;
    for (const auto& member : object) {
        if (std::find(knownKeys.begin(), knownKeys.end(), member.first) == knownKeys.end()) {
            members.push_back(member);
        }
    }
    // Filtering keeps the object's own order and adds no key, which is what lets the members be
    // handed over as already sorted and unique.
    return JSONObject::fromSortedUniqueMembers(std::move(members));
}

bool DirectionalLabelJSON::usesKnownKey(const JSONObject& fields,
                                        std::span<const std::string_view> knownKeys) {
    return std::any_of(knownKeys.begin(), knownKeys.end(),
                       [&](std::string_view key) { return fields.contains(key); });
}

JSONObject DirectionalLabelJSON::extensionFields(const JSONRecordReader& reader, bool required) {
    // With `required` set this probe is skipped, so a missing member meets the reader's own
    // failure.
    if (!required && reader.optionalValue(kExtensionFieldsKey) == nullptr) {
        return {};
    }
    return reader.object(kExtensionFieldsKey).members();
}

JSONDecodingFailure DirectionalLabelJSON::unknownCase(const JSONRecordReader& reader,
                                                      std::string_view key,
                                                      const std::string& text) {
    return JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                               "Cannot initialize from invalid String value " + text);
}

}  // namespace mirel::scene
