#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

// The identifier of a JSON-RPC request: an integer or a string (7 and "7" differ).
using CodexRPCID = std::variant<std::int64_t, std::string>;

struct CodexRPCErrorPayload {
    std::int64_t code = 0;
    std::string message;
    std::optional<JSONValue> data;
    friend bool operator==(const CodexRPCErrorPayload&, const CodexRPCErrorPayload&) = default;
};

// Every line read from Codex; a member holding null counts as missing.
struct CodexRPCInboundMessage {
    std::optional<CodexRPCID> id;
    std::optional<std::string> method;
    std::optional<JSONValue> params;
    std::optional<JSONValue> result;
    std::optional<CodexRPCErrorPayload> error;
};

JSONValue toJSON(const CodexRPCID& id);
// Throws std::invalid_argument for a value that is neither a 64-bit integer nor a string.
CodexRPCID decodeCodexRPCID(const JSONValue& value);
// Reading an identifier from notification params (numbers with an integral value count).
std::optional<CodexRPCID> codexRPCID(const JSONValue& value);

// One line of compact JSON (without the line feed) for each outbound kind.
std::string encodeCodexRequest(std::string_view method, const CodexRPCID& id,
                               const JSONValue& params);
std::string encodeCodexNotification(std::string_view method, const JSONValue& params);
// The params of the "initialize" request: the client's name, title and version, and whether the
// experimental API is asked for.
JSONValue codexInitializeParams(const std::string& name, const std::string& title,
                                const std::string& version, bool experimentalApi);
std::string encodeCodexResult(const CodexRPCID& id, const JSONValue& result);
std::string encodeCodexError(const CodexRPCID& id, const CodexRPCErrorPayload& error);

// Decodes one line; throws std::invalid_argument when it is not a valid message.
CodexRPCInboundMessage decodeCodexInbound(std::string_view line);

// What can be read of a line too large to decode: its top-level "id" and "method" members, from
// the line's first bytes (`head`) and, for an identifier written last, its final bytes (`tail`);
// and of a notification's "params", where the head holds them, the thread and turn it names
// ("threadId", "turnId" or "turn"."id") and the "item"'s "type" and "id".
struct CodexRPCLineSketch {
    std::optional<CodexRPCID> id;
    std::optional<std::string> method;
    std::optional<std::string> threadID;
    std::optional<std::string> turnID;
    std::optional<std::string> itemType;
    std::optional<std::string> itemID;
};
CodexRPCLineSketch sketchCodexLine(std::string_view head, std::string_view tail);

// The integer view: any numeric value whose double is finite, integral and in [-2^63, 2^63).
std::optional<std::int64_t> codexIntegerValue(const JSONValue& value);

// Small readers of JSON trees.
const JSONValue* member(const JSONValue& object, std::string_view key);
const std::string* stringMember(const JSONValue& object, std::string_view key);
const JSONObject* objectMember(const JSONValue& object, std::string_view key);

}  // namespace mirel::runtimehost
