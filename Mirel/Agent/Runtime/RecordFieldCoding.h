#pragma once

// The field coding both JSON coders of the agent records share (the runtime contract and the
// conversation side store): wire tables for enumerations, a reader over one object's members,
// scalar and array decoders that throw scene::JSONDecodingFailure at the failing path, and the
// matching encoders.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::agent::fieldcoding {

// An enumeration's cases and their wire strings.
template <typename Enum, std::size_t N>
using WireTable = std::array<std::pair<Enum, std::string_view>, N>;

inline constexpr WireTable<ProjectConversationTurnState, 7> kTurnStates{{
    {ProjectConversationTurnState::starting, "starting"},
    {ProjectConversationTurnState::running, "running"},
    {ProjectConversationTurnState::awaitingApproval, "awaiting_approval"},
    {ProjectConversationTurnState::completed, "completed"},
    {ProjectConversationTurnState::failed, "failed"},
    {ProjectConversationTurnState::cancelled, "cancelled"},
    {ProjectConversationTurnState::disconnected, "disconnected"},
}};
inline constexpr WireTable<RuntimeTurnEndWait, 3> kTurnEndWaits{{
    {RuntimeTurnEndWait::projectSave, "project_save"},
    {RuntimeTurnEndWait::projectLock, "project_lock"},
    {RuntimeTurnEndWait::hostReport, "host_report"},
}};
inline constexpr WireTable<AgentRuntimeID, 1> kRuntimeIDs{{{AgentRuntimeID::codex, "codex"}}};

// The wire string of `value`; the first case's for a value the table does not hold.
template <typename Enum, std::size_t N>
std::string_view wire(const WireTable<Enum, N>& table, Enum value) {
    for (const auto& [entry, text] : table) {
        if (entry == value) {
            return text;
        }
    }
    return table[0].second;
}

[[noreturn]] void fail(scene::JSONDecodingFailure::Kind kind, const scene::JSONCodingPath& path,
                       std::string description);
scene::JSONCodingPath child(const scene::JSONCodingPath& path, std::string_view key);

// A reader over one object: required members must be present and non-null, optionals treat
// null as absent.
class Members {
public:
    // Throws when `value` is not an object.
    Members(const scene::JSONValue& value, scene::JSONCodingPath path);
    const scene::JSONCodingPath& path() const { return path_; }
    scene::JSONCodingPath at(std::string_view key) const { return child(path_, key); }
    const scene::JSONValue* optional(std::string_view key) const;
    const scene::JSONValue& required(std::string_view key) const;
    const scene::JSONObject& object() const { return *object_; }

private:
    const scene::JSONObject* object_ = nullptr;
    scene::JSONCodingPath path_;
};

std::string decodeString(const scene::JSONValue& value, const scene::JSONCodingPath& path);
bool decodeBool(const scene::JSONValue& value, const scene::JSONCodingPath& path);
std::int64_t decodeInt64(const scene::JSONValue& value, const scene::JSONCodingPath& path);
// Also reads integers above the signed range.
std::uint64_t decodeUInt64(const scene::JSONValue& value, const scene::JSONCodingPath& path);
double decodeDouble(const scene::JSONValue& value, const scene::JSONCodingPath& path);

template <typename Enum, std::size_t N>
Enum decodeEnum(const WireTable<Enum, N>& table, const scene::JSONValue& value,
                const scene::JSONCodingPath& path) {
    const std::string text = decodeString(value, path);
    for (const auto& [entry, wireText] : table) {
        if (wireText == text) {
            return entry;
        }
    }
    fail(scene::JSONDecodingFailure::Kind::dataCorrupted, path, "Unknown value " + text + ".");
}

// `decode(element, path)` for each element of an array.
template <typename T, typename Decode>
std::vector<T> decodeArray(const scene::JSONValue& json, const scene::JSONCodingPath& path,
                           Decode decode) {
    const scene::JSONArray* array = json.array();
    if (array == nullptr) {
        fail(scene::JSONDecodingFailure::Kind::typeMismatch, path, "Expected an array.");
    }
    std::vector<T> result;
    result.reserve(array->size());
    for (std::size_t index = 0; index < array->size(); ++index) {
        result.push_back(decode((*array)[index], child(path, std::to_string(index))));
    }
    return result;
}

std::optional<std::string> optionalString(const Members& members, std::string_view key);
std::optional<std::int64_t> optionalInt64(const Members& members, std::string_view key);
std::string requiredString(const Members& members, std::string_view key);
bool requiredBool(const Members& members, std::string_view key);
std::int64_t requiredInt64(const Members& members, std::string_view key);

// A signed integer where it fits, so that readers of either kind accept it.
scene::JSONValue uint64JSON(std::uint64_t value);
// Sets `key` only when `value` is present.
void setOptional(scene::JSONObject& object, std::string key,
                 const std::optional<std::string>& value);

// `encode(element)` for each element.
template <typename T, typename Encode>
scene::JSONValue arrayJSON(const std::vector<T>& values, Encode encode) {
    scene::JSONArray array;
    array.reserve(values.size());
    for (const T& value : values) {
        array.push_back(encode(value));
    }
    return scene::JSONValue(std::move(array));
}

}  // namespace mirel::agent::fieldcoding
