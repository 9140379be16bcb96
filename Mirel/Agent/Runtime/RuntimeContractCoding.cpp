/*
 * Turns the records exchanged with a runtime host into JSON values and reads them back, refusing
 * input that breaks the expected shape. Encoding runs through toJSON overloads; decoding runs
 * mostly through decodeRuntimeRecord overloads that decodeAs picks by output type, so nested
 * records and arrays find their own decoder. The request and response envelopes sit outermost and
 * carry a variant written as an object with one case key, which taggedCase and
 * decodeUnlabelledAlternative map back to the right alternative. A coding path travels down beside
 * the JSON value so that a failure can name the spot it concerns. Apart from constant tables, the
 * functions share no state.
 */
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"

#include <QUrl>

#include <array>
#include <type_traits>
#include <utility>

#include "Mirel/Agent/Runtime/RecordFieldCoding.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/UUID.h"

namespace mirel::agent {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONValue;

namespace {

using namespace fieldcoding;

// ---- wire tables ----

constexpr WireTable<ProjectConversationEventKind, 12> kEventKinds{{
    {ProjectConversationEventKind::runtimeConnected, "runtime_connected"},
    {ProjectConversationEventKind::runtimeDisconnected, "runtime_disconnected"},
    {ProjectConversationEventKind::turnStarted, "turn_started"},
    {ProjectConversationEventKind::assistantTextDelta, "assistant_text_delta"},
    {ProjectConversationEventKind::assistantMessageCompleted, "assistant_message_completed"},
    {ProjectConversationEventKind::toolStarted, "tool_started"},
    {ProjectConversationEventKind::toolCompleted, "tool_completed"},
    {ProjectConversationEventKind::approvalRequested, "approval_requested"},
    {ProjectConversationEventKind::approvalResolved, "approval_resolved"},
    {ProjectConversationEventKind::turnCompleted, "turn_completed"},
    {ProjectConversationEventKind::warning, "warning"},
    {ProjectConversationEventKind::failed, "failed"},
}};
// Rows in these tables serve both directions: wire looks up the text when encoding and decodeEnum
// matches it when decoding. Renaming a string therefore changes both sides at once, and JSON
// written with the old text no longer matches a row.
constexpr WireTable<RuntimeApprovalKind, 5> kApprovalKinds{{
    {RuntimeApprovalKind::commandExecution, "command_execution"},
    {RuntimeApprovalKind::fileChange, "file_change"},
    {RuntimeApprovalKind::mcpTool, "mcp_tool"},
    {RuntimeApprovalKind::choice, "choice"},
    {RuntimeApprovalKind::permissions, "permissions"},
}};
// Used in two places that must agree: the list of decisions a prompt offers, and the single
// decision sent back in an approval response.
constexpr WireTable<RuntimeApprovalDecision, 4> kDecisions{{
    {RuntimeApprovalDecision::accept, "accept"},
    {RuntimeApprovalDecision::acceptForSession, "accept_for_session"},
    {RuntimeApprovalDecision::decline, "decline"},
    {RuntimeApprovalDecision::cancel, "cancel"},
}};
// The encoder and decoder of the tool summary use this table directly, as they do kToolStates;
// neither enum has a wireValue overload here.
constexpr WireTable<ProjectConversationToolKind, 5> kToolKinds{{
    {ProjectConversationToolKind::mcp, "mcp"},
    {ProjectConversationToolKind::command, "command"},
    {ProjectConversationToolKind::fileChange, "file_change"},
    {ProjectConversationToolKind::webSearch, "web_search"},
    {ProjectConversationToolKind::other, "other"},
}};
constexpr WireTable<ProjectConversationToolState, 5> kToolStates{{
    {ProjectConversationToolState::running, "running"},
    {ProjectConversationToolState::completed, "completed"},
    {ProjectConversationToolState::failed, "failed"},
    {ProjectConversationToolState::declined, "declined"},
    {ProjectConversationToolState::cancelled, "cancelled"},
}};
constexpr WireTable<ProjectConversationArtifactKind, 3> kArtifactKinds{{
    {ProjectConversationArtifactKind::image, "image"},
    {ProjectConversationArtifactKind::video, "video"},
    {ProjectConversationArtifactKind::audio, "audio"},
}};
// Multi-word values use snake_case, while object keys and case names elsewhere in the format use
// camelCase. A new row should keep to that split.
constexpr WireTable<AgentRuntimeAccountStatus, 3> kAccountStatuses{{
    {AgentRuntimeAccountStatus::authenticated, "authenticated"},
    {AgentRuntimeAccountStatus::authenticationRequired, "authentication_required"},
    {AgentRuntimeAccountStatus::authenticationNotRequired, "authentication_not_required"},
}};
// This enum is itself an alternative of the payload variant, so it has no record decoder and
// decodeUnlabelledAlternative reads it through this table.
constexpr WireTable<LocalCodexInstallationStatus, 2> kInstallationStatuses{{
    {LocalCodexInstallationStatus::installed, "installed"},
    {LocalCodexInstallationStatus::notInstalled, "not_installed"},
}};

// ---- primitive helpers ----

RuntimeDate decodeDate(const JSONValue& value, const JSONCodingPath& path) {
    // Reads the text first, so a value that is not a string is handled by decodeString before any
    // date parsing.
    const std::string text = decodeString(value, path);
    const auto time = support::parseISO8601(text);
    // Only UTC times written with a trailing Z are accepted: a text ending in +02:00 is refused
    // even if it parses. The empty test must stay ahead of back(), which is undefined on an empty
    // string. The dereference below relies on fail not returning.
    if (!time || text.empty() || text.back() != 'Z') {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Expected an ISO 8601 date.");
    }
    return *time;
}
std::string decodeURL(const JSONValue& value, const JSONCodingPath& path) {
    std::string text = decodeString(value, path);
    // StrictMode makes QUrl reject malformed text instead of repairing it, which its default
    // tolerant mode would try to do.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Expected a URL.");
    }
    // Hands back the text exactly as received rather than QUrl's rendering of it, so decoding and
    // encoding again does not alter the URL.
    return text;
}
JSONValue int64JSON(std::int64_t value) {
    return JSONValue::integer(value);
}
JSONValue dateJSON(RuntimeDate date) {
    return JSONValue(support::formatISO8601(date));
}

// Decoders of each record, found by overload on the output type.
template <typename T>
T decodeAs(const JSONValue& json, const JSONCodingPath& path) {
    // Strings have no decodeRuntimeRecord overload, so they take their own branch. This is what
    // lets decodeArray<std::string> share the code path of record arrays.
    if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(json, path);
    } else {
        // The record is value-initialised and local, so a record type has to be default
        // constructible. Several decoders assign field by field, and a half-filled record is never
        // returned from here when one of the fields fails.
        T record{};
        decodeRuntimeRecord(json, path, record);
        return record;
    }
}

// Supplies decodeAs<T> as the element decoder, so an array needs no code of its own once its
// element type has a decodeRuntimeRecord overload.
template <typename T>
std::vector<T> decodeArray(const JSONValue& json, const JSONCodingPath& path) {
    return fieldcoding::decodeArray<T>(json, path, decodeAs<T>);
}

// The counterpart of decodeArray: strings are wrapped directly, and other element types need a
// toJSON overload. Enums have wireValue instead, which is why the approval prompt builds its
// decision list by hand.
template <typename T>
JSONValue arrayJSON(const std::vector<T>& values) {
    return fieldcoding::arrayJSON(values, [](const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            return JSONValue(value);
        } else {
            return toJSON(value);
        }
    });
}

// Restricts the identifier to the rows of kRuntimeIDs, so text that merely is a string is not
// enough. The key defaults to the name that the records here use.
AgentRuntimeID requiredRuntimeID(const Members& members, std::string_view key = "runtimeID") {
    return decodeEnum(kRuntimeIDs, members.required(key), members.at(key));
}

// ---- tagged unions ----

// Finds the single case key among `names` in `json`; unknown keys do not count.
std::pair<std::size_t, Members> taggedCase(const JSONValue& json, const JSONCodingPath& path,
                                           const std::vector<std::string_view>& names) {
    // The index returned is the position in names, so the order of that list is part of the
    // contract with the caller. With names decision and choices, the object {"choices":{"_0":[]}}
    // gives index 1, and an additional key such as "note" would not change that.
    const Members outer(json, path);
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (outer.object().contains(names[index])) {
            // A second match means the case is ambiguous, so it fails instead of letting the first
            // name win. An object holding both "decision" and "choices" is refused here.
            if (found) {
                fail(JSONDecodingFailure::Kind::dataCorrupted, path,
                     "Invalid number of keys found, expected one.");
            }
            found = index;
        }
    }
    // Reached with nothing found when the object is empty or holds only unknown keys, such as a
    // case name this table does not list. Past this check found can be dereferenced.
    if (!found) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path,
             "Invalid number of keys found, expected one.");
    }
    // The lookup can be dereferenced because contains has already confirmed this key. The value
    // under it must be an object even for cases without data, so {"shutdown":null} is a type
    // mismatch reported at the child path.
    const JSONValue& inner = *outer.object().find(names[*found]);
    if (!inner.isObject()) {
        fail(JSONDecodingFailure::Kind::typeMismatch, child(path, names[*found]),
             "Expected an object.");
    }
    // The inner Members carries the path extended by the case name, so errors about its fields
    // point inside the case and not at the union itself.
    return {*found, Members(inner, child(path, names[*found]))};
}

// Builds the shape taggedCase reads: one outer key naming the case, with an object of the case's
// fields below it. An empty inner object stands for a case without data.
JSONValue taggedJSON(std::string_view name, JSONObject inner) {
    JSONObject outer;
    outer.set(std::string(name), JSONValue(std::move(inner)));
    return JSONValue(std::move(outer));
}

// Wraps a case whose single value has no field name, storing it under "_0". For example, the name
// decision with the value accept gives {"decision":{"_0":"accept"}}. The decoders look for the
// same "_0" key.
JSONValue unlabelled(std::string_view name, JSONValue value) {
    JSONObject inner;
    inner.set("_0", std::move(value));
    return taggedJSON(name, std::move(inner));
}

// Position in this array is the index of the alternative in MirelRuntimeHostCommand: commandName
// indexes it directly, and decoding turns a found position into the alternative to build.
// Reordering, inserting or removing an alternative in the variant needs the same change here.
constexpr std::array<std::string_view, 11> kCommandNames{
    "inspectLocalCodexInstallation",
    "inspectLocalCodexCatalog",
    "connect",
    "readAccount",
    "listModels",
    "startTurn",
    "steerTurn",
    "interruptTurn",
    "respondToApproval",
    "pollEvents",
    "shutdown",
};
// Follows the same rule for MirelRuntimeHostPayload. The names also run parallel to kCommandNames,
// so index 5 is startTurn there and turn here, and index 10 is shutdown there and acknowledgement
// here.
constexpr std::array<std::string_view, 11> kPayloadNames{
    "localCodexInstallation",
    "localCodexCatalog",
    "connection",
    "account",
    "models",
    "turn",
    "steering",
    "interruption",
    "approval",
    "events",
    "acknowledgement",
};

// Turns a run-time index into a compile-time type by comparing it with Index and recursing to the
// next alternative on a mismatch. For index 2 it steps through 0 and 1, then decodes alternative 2
// and returns. An index at or beyond the variant size ends the recursion and leaves out unchanged,
// but taggedCase yields only positions in the name table.
template <typename Variant, std::size_t Index = 0>
void decodeUnlabelledAlternative(std::size_t index, const Members& inner, Variant& out) {
    if constexpr (Index < std::variant_size_v<Variant>) {
        if (index == Index) {
            using Alternative = std::variant_alternative_t<Index, Variant>;
            // These two alternatives carry no data, so nothing is read from inner and any keys in
            // it are ignored.
            if constexpr (std::is_same_v<Alternative, RuntimeInspectInstallationRequest> ||
                          std::is_same_v<Alternative, RuntimeAcknowledgement>) {
                out = Alternative{};
            } else if constexpr (std::is_same_v<Alternative, RuntimeShutdownRequest>) {
                // Shutdown has a named field, so projectID sits directly in the case object and
                // not under "_0". The command encoder has a matching special branch.
                out = RuntimeShutdownRequest{requiredString(inner, "projectID")};
            } else if constexpr (std::is_same_v<Alternative, LocalCodexInstallationStatus>) {
                // The payload is a bare enum string, not a record, so it is matched against its
                // table instead of going through decodeAs.
                out = decodeEnum(kInstallationStatuses, inner.required("_0"), inner.at("_0"));
            } else {
                // The usual case: one record under "_0", decoded by the overload for the
                // alternative's type. A new alternative that follows this shape needs no branch
                // here, only its name in the table and its own coding pair.
                out = decodeAs<Alternative>(inner.required("_0"), inner.at("_0"));
            }
            return;
        }
        decodeUnlabelledAlternative<Variant, Index + 1>(index, inner, out);
    }
}

}  // namespace

// ---- public wire names ----

std::string_view wireValue(ProjectConversationEventKind kind) {
    // The wireValue overloads expose the table text to callers outside while the tables stay
    // private. The encoders below go through them too, so the published names and the JSON cannot
    // drift apart.
    return wire(kEventKinds, kind);
}
std::string_view wireValue(ProjectConversationTurnState state) {
    return wire(kTurnStates, state);
}
std::string_view wireValue(RuntimeApprovalDecision decision) {
    return wire(kDecisions, decision);
}
std::string_view wireValue(RuntimeApprovalKind kind) {
    return wire(kApprovalKinds, kind);
}
std::string_view wireValue(AgentRuntimeAccountStatus status) {
    return wire(kAccountStatuses, status);
}
std::string_view wireValue(LocalCodexInstallationStatus status) {
    return wire(kInstallationStatuses, status);
}
std::string_view commandName(const MirelRuntimeHostCommand& command) {
    // The command must hold a value: a variant left valueless by an exception reports variant_npos
    // as its index, which is no position in the table.
    return kCommandNames[command.index()];
}
std::string_view payloadName(const MirelRuntimeHostPayload& payload) {
    return kPayloadNames[payload.index()];
}

// Finds the project a command belongs to without the caller having to know its type. Only the
// installation inspection and the catalog probe run without a project and yield nullopt.
std::optional<std::string> commandProjectID(const MirelRuntimeHostCommand& command) {
    return std::visit(
        [](const auto& argument) -> std::optional<std::string> {
            using T = std::decay_t<decltype(argument)>;
            if constexpr (std::is_same_v<T, RuntimeInspectInstallationRequest> ||
                          std::is_same_v<T, LocalCodexProviderCatalogProbeRequest>) {
                return std::nullopt;
            } else {
                // Compiles only if the alternative has a projectID member, so adding a command
                // without one stops the build until it is listed in the branch above.
                return argument.projectID;
            }
        },
        command);
}

std::string makeRuntimeRequestID() {
    // The prefix keeps request identifiers apart from event identifiers, which are built the same
    // way from a fresh UUID on each call.
    return "runtime_request_" + support::makeLowercaseUUIDString();
}
std::string makeRuntimeEventID() {
    return "runtime_event_" + support::makeLowercaseUUIDString();
}

std::string encodeRuntimeJSON(const JSONValue& value) {
    // Works on plain JSON values only. Records have to pass through toJSON before this call, and
    // text read by decodeRuntimeJSONText still needs a record decoder to check its shape.
    return scene::LosslessJSONValueCodec::encode(value);
}
JSONValue decodeRuntimeJSONText(std::string_view text) {
    return scene::LosslessJSONValueCodec::decode(text);
}

// ---- failure ----

JSONValue toJSON(const ProjectConversationFailure& failure) {
    JSONObject object;
    // Failure codes use their own toString and conversationFailureCodeFromString pair instead of a
    // wire table, so a new code has to be known to both functions.
    object.set("code", JSONValue(std::string(toString(failure.code))));
    object.set("message", JSONValue(failure.message));
    object.set("retryable", JSONValue(failure.retryable));
    object.set("projectUnchanged", JSONValue(failure.projectUnchanged));
    setOptional(object, "suggestedAction", failure.suggestedAction);
    return JSONValue(std::move(object));
}

// Returns the record instead of filling an out parameter, so it does not fit decodeAs; the event
// and response decoders call it directly.
ProjectConversationFailure decodeConversationFailure(const JSONValue& json,
                                                     const JSONCodingPath& path) {
    const Members members(json, path);
    const std::string codeText = requiredString(members, "code");
    const auto code = conversationFailureCodeFromString(codeText);
    if (!code) {
        // An unknown code rejects the whole failure record, and with it the event or response that
        // contains it. The message quotes the code text, and the path points at the code field.
        fail(JSONDecodingFailure::Kind::dataCorrupted, members.at("code"),
             "Unknown failure code " + codeText + ".");
    }
    // The initialisers are positional and must follow the declaration order of the struct. Braces
    // evaluate left to right, so when several fields are bad the first one in this order is
    // reported.
    return {*code, requiredString(members, "message"), requiredBool(members, "retryable"),
            requiredBool(members, "projectUnchanged"), optionalString(members, "suggestedAction")};
}

// ---- models and accounts ----

JSONValue toJSON(const AgentRuntimeReasoningEffort& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    setOptional(object, "description", value.description);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         AgentRuntimeReasoningEffort& out) {
    const Members m(json, path);
    // Assigning a braced list replaces the whole record, so nothing from an earlier use of out
    // survives. It also ties the order here to the field order of the struct.
    out = {requiredString(m, "id"), optionalString(m, "description")};
}

JSONValue toJSON(const AgentRuntimeModel& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("displayName", JSONValue(value.displayName));
    object.set("hidden", JSONValue(value.hidden));
    object.set("isDefault", JSONValue(value.isDefault));
    setOptional(object, "defaultReasoningEffort", value.defaultReasoningEffort);
    // Both arrays are written even when empty, because the decoder demands their keys.
    object.set("supportedReasoningEfforts", arrayJSON(value.supportedReasoningEfforts));
    object.set("inputModalities", arrayJSON(value.inputModalities));
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         AgentRuntimeModel& out) {
    const Members m(json, path);
    // Fields are assigned one at a time, so if a later one fails the earlier ones have already
    // changed out. A caller that passes its own record directly should not use it after a failure.
    out.id = requiredString(m, "id");
    out.displayName = requiredString(m, "displayName");
    out.hidden = requiredBool(m, "hidden");
    out.isDefault = requiredBool(m, "isDefault");
    out.defaultReasoningEffort = optionalString(m, "defaultReasoningEffort");
    // m.at supplies the path of the array itself, from which the paths of its elements can be
    // built.
    out.supportedReasoningEfforts = decodeArray<AgentRuntimeReasoningEffort>(
        m.required("supportedReasoningEfforts"), m.at("supportedReasoningEfforts"));
    out.inputModalities =
        decodeArray<std::string>(m.required("inputModalities"), m.at("inputModalities"));
}

JSONValue toJSON(const AgentRuntimeAccount& value) {
    JSONObject object;
    // The identifier is written as a literal and not taken from the record, while decoding checks
    // it against kRuntimeIDs. The event, connect, model list and turn start encoders do the same,
    // so another runtime identifier would touch all five.
    object.set("runtimeID", JSONValue("codex"));
    object.set("status", JSONValue(std::string(wireValue(value.status))));
    setOptional(object, "accountType", value.accountType);
    setOptional(object, "planType", value.planType);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         AgentRuntimeAccount& out) {
    const Members m(json, path);
    out.runtimeID = requiredRuntimeID(m);
    // An unlisted status text is an error, whereas accountType and planType below are free text
    // and pass through unchecked.
    out.status = decodeEnum(kAccountStatuses, m.required("status"), m.at("status"));
    out.accountType = optionalString(m, "accountType");
    out.planType = optionalString(m, "planType");
}

// ---- approvals and choices ----

JSONValue toJSON(const ConversationChoiceOption& value) {
    return JSONValue(JSONObject{{"id", JSONValue(value.id)},
                                {"label", JSONValue(value.label)},
                                {"description", JSONValue(value.description)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ConversationChoiceOption& out) {
    const Members m(json, path);
    // Three required strings in positional order: the compiler cannot notice if two of them are
    // swapped.
    out = {requiredString(m, "id"), requiredString(m, "label"), requiredString(m, "description")};
}

JSONValue toJSON(const ConversationChoiceRequest& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("title", JSONValue(value.title));
    object.set("prompt", JSONValue(value.prompt));
    // The options are nested records, so each is encoded by the ConversationChoiceOption overload
    // above.
    object.set("options", arrayJSON(value.options));
    object.set("minimumSelectionCount", int64JSON(value.minimumSelectionCount));
    object.set("maximumSelectionCount", int64JSON(value.maximumSelectionCount));
    object.set("allowsCustomResponse", JSONValue(value.allowsCustomResponse));
    object.set("isSensitive", JSONValue(value.isSensitive));
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ConversationChoiceRequest& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    out.title = requiredString(m, "title");
    out.prompt = requiredString(m, "prompt");
    out.options = decodeArray<ConversationChoiceOption>(m.required("options"), m.at("options"));
    // The two counts are read as plain 64-bit integers. They are not compared with each other or
    // with the number of options at this point.
    out.minimumSelectionCount = requiredInt64(m, "minimumSelectionCount");
    out.maximumSelectionCount = requiredInt64(m, "maximumSelectionCount");
    out.allowsCustomResponse = requiredBool(m, "allowsCustomResponse");
    out.isSensitive = requiredBool(m, "isSensitive");
}

JSONValue toJSON(const ConversationChoiceResponse& value) {
    JSONObject object;
    object.set("requestID", JSONValue(value.requestID));
    // Holds option IDs, not labels. The key is present even for an answer made only of custom
    // text, in which case the array is simply empty.
    object.set("selectedOptionIDs", arrayJSON(value.selectedOptionIDs));
    setOptional(object, "customResponse", value.customResponse);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ConversationChoiceResponse& out) {
    const Members m(json, path);
    out.requestID = requiredString(m, "requestID");
    out.selectedOptionIDs =
        decodeArray<std::string>(m.required("selectedOptionIDs"), m.at("selectedOptionIDs"));
    out.customResponse = optionalString(m, "customResponse");
}

// Has two wire forms: a decision such as {"decision":{"_0":"accept"}}, or a list of answers such
// as {"choices":{"_0":[...]}}.
JSONValue toJSON(const RuntimeApprovalResponse& value) {
    if (const auto* decision = std::get_if<RuntimeApprovalDecision>(&value.value)) {
        return unlabelled("decision", JSONValue(std::string(wireValue(*decision))));
    }
    // std::get throws if the variant holds neither of the two known types, so a third alternative
    // would need its own branch before this line.
    return unlabelled("choices",
                      arrayJSON(std::get<std::vector<ConversationChoiceResponse>>(value.value)));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeApprovalResponse& out) {
    // The order of the names fixes the meaning of index below: 0 is a decision and 1 is a list of
    // choices. taggedCase returns no other value for two names, so a plain else is enough.
    const auto [index, inner] = taggedCase(json, path, {"decision", "choices"});
    if (index == 0) {
        out.value = decodeEnum(kDecisions, inner.required("_0"), inner.at("_0"));
    } else {
        out.value = decodeArray<ConversationChoiceResponse>(inner.required("_0"), inner.at("_0"));
    }
}

JSONValue toJSON(const RuntimeCommandAction& value) {
    JSONObject object;
    // The type is plain text with no table behind it, so unfamiliar action types survive a decode
    // and encode round trip unchanged.
    object.set("type", JSONValue(value.type));
    object.set("command", JSONValue(value.command));
    setOptional(object, "name", value.name);
    setOptional(object, "path", value.path);
    setOptional(object, "query", value.query);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeCommandAction& out) {
    const Members m(json, path);
    out.type = requiredString(m, "type");
    out.command = requiredString(m, "command");
    out.name = optionalString(m, "name");
    out.path = optionalString(m, "path");
    out.query = optionalString(m, "query");
}

JSONValue toJSON(const RuntimeApprovalPrompt& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("kind", JSONValue(std::string(wireValue(value.kind))));
    object.set("itemID", JSONValue(value.itemID));
    setOptional(object, "toolName", value.toolName);
    object.set("title", JSONValue(value.title));
    setOptional(object, "summary", value.summary);
    // Built by hand because arrayJSON accepts strings and types with a toJSON overload, and the
    // decision enum has only wireValue.
    JSONArray decisions;
    for (const RuntimeApprovalDecision decision : value.availableDecisions) {
        decisions.push_back(JSONValue(std::string(wireValue(decision))));
    }
    // Written even when no decision is offered, as is choiceRequests below; the decoder requires
    // both keys.
    object.set("availableDecisions", JSONValue(std::move(decisions)));
    object.set("choiceRequests", arrayJSON(value.choiceRequests));
    setOptional(object, "command", value.command);
    setOptional(object, "workingDirectory", value.workingDirectory);
    // An empty list is left out here and for commandActions and proposedRules. The decoder reads a
    // missing key as an empty list, so nothing is lost, but an explicit empty array in the input
    // will not reappear when encoded again.
    if (!value.changedFiles.empty()) {
        object.set("changedFiles", arrayJSON(value.changedFiles));
    }
    setOptional(object, "requestedPermissions", value.requestedPermissions);
    if (!value.commandActions.empty()) {
        object.set("commandActions", arrayJSON(value.commandActions));
    }
    if (!value.proposedRules.empty()) {
        object.set("proposedRules", arrayJSON(value.proposedRules));
    }
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeApprovalPrompt& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    out.kind = decodeEnum(kApprovalKinds, m.required("kind"), m.at("kind"));
    out.itemID = requiredString(m, "itemID");
    out.toolName = optionalString(m, "toolName");
    out.title = requiredString(m, "title");
    out.summary = optionalString(m, "summary");
    const JSONValue& decisions = m.required("availableDecisions");
    const JSONArray* array = decisions.array();
    // The type check is done here because this loop walks the array itself instead of using
    // decodeArray. Without it the loop would dereference a null pointer for any value that is not
    // an array.
    if (array == nullptr) {
        fail(JSONDecodingFailure::Kind::typeMismatch, m.at("availableDecisions"),
             "Expected an array.");
    }
    // The loop appends, so entries from an earlier use of out have to go first.
    out.availableDecisions.clear();
    for (std::size_t index = 0; index < array->size(); ++index) {
        // The element index becomes a path component: a bad third entry is reported under
        // availableDecisions at "2". One unknown decision rejects the whole prompt.
        out.availableDecisions.push_back(decodeEnum(
            kDecisions, (*array)[index], child(m.at("availableDecisions"), std::to_string(index))));
    }
    out.choiceRequests = decodeArray<ConversationChoiceRequest>(m.required("choiceRequests"),
                                                                m.at("choiceRequests"));
    out.command = optionalString(m, "command");
    out.workingDirectory = optionalString(m, "workingDirectory");
    // Cleared before the optional lookup so that a missing key means an empty list and not
    // whatever a reused record held before. The two lists below follow the same pattern.
    out.changedFiles.clear();
    if (const JSONValue* files = m.optional("changedFiles")) {
        out.changedFiles = decodeArray<std::string>(*files, m.at("changedFiles"));
    }
    out.requestedPermissions = optionalString(m, "requestedPermissions");
    out.commandActions.clear();
    if (const JSONValue* actions = m.optional("commandActions")) {
        out.commandActions = decodeArray<RuntimeCommandAction>(*actions, m.at("commandActions"));
    }
    out.proposedRules.clear();
    if (const JSONValue* rules = m.optional("proposedRules")) {
        out.proposedRules = decodeArray<std::string>(*rules, m.at("proposedRules"));
    }
}

// ---- tools and artifacts ----

JSONValue toJSON(const ProjectConversationArtifact& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("kind", JSONValue(std::string(wire(kArtifactKinds, value.kind))));
    object.set("displayName", JSONValue(value.displayName));
    setOptional(object, "mimeType", value.mimeType);
    // Tests presence, not value, so a width of 0 is still written. Height and duration work the
    // same way.
    if (value.width) {
        object.set("width", int64JSON(*value.width));
    }
    if (value.height) {
        object.set("height", int64JSON(*value.height));
    }
    if (value.durationSeconds) {
        object.set("durationSeconds", JSONValue(*value.durationSeconds));
    }
    // The source is a tagged union with named fields, so the case object holds them directly and
    // uses no "_0" key. A preview frame becomes {"previewFrame":{"requestID":"r","index":3}}.
    JSONValue source;
    if (const auto* frame = std::get_if<ArtifactPreviewFrameSource>(&value.source)) {
        source = taggedJSON("previewFrame", JSONObject{{"requestID", JSONValue(frame->requestID)},
                                                       {"index", int64JSON(frame->index)}});
    } else if (const auto* render = std::get_if<ArtifactRenderOutputSource>(&value.source)) {
        source = taggedJSON("renderOutput", JSONObject{{"jobID", JSONValue(render->jobID)},
                                                       {"kind", JSONValue(render->kind)}});
    } else {
        // The last branch assumes bundled audio, and std::get throws for anything else. A new kind
        // of source needs a branch here and a name with a matching index in the decoder.
        source = taggedJSON(
            "bundledAudio",
            JSONObject{{"audioID",
                        JSONValue(std::get<ArtifactBundledAudioSource>(value.source).audioID)}});
    }
    object.set("source", std::move(source));
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ProjectConversationArtifact& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    out.kind = decodeEnum(kArtifactKinds, m.required("kind"), m.at("kind"));
    out.displayName = requiredString(m, "displayName");
    out.mimeType = optionalString(m, "mimeType");
    out.width = optionalInt64(m, "width");
    out.height = optionalInt64(m, "height");
    if (const JSONValue* duration = m.optional("durationSeconds")) {
        out.durationSeconds = decodeDouble(*duration, m.at("durationSeconds"));
    } else {
        // Resets explicitly so that a reused record does not keep an old duration. Width and
        // height need no such step because they are assigned from an optional result.
        out.durationSeconds.reset();
    }
    // The positions of these three names select the branches below, so the list and the branches
    // have to change together. Exactly one of them must be present in source.
    const auto [index, inner] = taggedCase(m.required("source"), m.at("source"),
                                           {"previewFrame", "renderOutput", "bundledAudio"});
    if (index == 0) {
        out.source = ArtifactPreviewFrameSource{requiredString(inner, "requestID"),
                                                requiredInt64(inner, "index")};
    } else if (index == 1) {
        out.source = ArtifactRenderOutputSource{requiredString(inner, "jobID"),
                                                requiredString(inner, "kind")};
    } else {
        out.source = ArtifactBundledAudioSource{requiredString(inner, "audioID")};
    }
}

JSONValue toJSON(const ProjectConversationToolSummary& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("turnID", JSONValue(value.turnID));
    object.set("kind", JSONValue(std::string(wire(kToolKinds, value.kind))));
    setOptional(object, "serverName", value.serverName);
    object.set("toolName", JSONValue(value.toolName));
    object.set("state", JSONValue(std::string(wire(kToolStates, value.state))));
    object.set("startedAt", dateJSON(value.startedAt));
    if (value.completedAt) {
        object.set("completedAt", dateJSON(*value.completedAt));
    }
    if (value.durationMilliseconds) {
        object.set("durationMilliseconds", int64JSON(*value.durationMilliseconds));
    }
    setOptional(object, "failureMessage", value.failureMessage);
    // The list itself is optional, so an empty one is written as [] and stays distinct from no
    // list at all. This differs from the lists in the approval prompt, where empty and missing are
    // the same.
    if (value.artifacts) {
        object.set("artifacts", arrayJSON(*value.artifacts));
    }
    setOptional(object, "section", value.section);
    // Sequence numbers are unsigned 64-bit and use their own uint64JSON and decodeUInt64 pair,
    // because the upper half of their range does not fit the signed int64JSON.
    if (value.sequence) {
        object.set("sequence", uint64JSON(*value.sequence));
    }
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ProjectConversationToolSummary& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    out.turnID = requiredString(m, "turnID");
    out.kind = decodeEnum(kToolKinds, m.required("kind"), m.at("kind"));
    out.serverName = optionalString(m, "serverName");
    out.toolName = requiredString(m, "toolName");
    out.state = decodeEnum(kToolStates, m.required("state"), m.at("state"));
    out.startedAt = decodeDate(m.required("startedAt"), m.at("startedAt"));
    // Optional members without a helper returning an optional are reset first and filled only when
    // the key is found. Leaving out the reset would let a reused summary show a completion time
    // from its previous contents.
    out.completedAt.reset();
    if (const JSONValue* completed = m.optional("completedAt")) {
        out.completedAt = decodeDate(*completed, m.at("completedAt"));
    }
    out.durationMilliseconds = optionalInt64(m, "durationMilliseconds");
    out.failureMessage = optionalString(m, "failureMessage");
    out.artifacts.reset();
    if (const JSONValue* artifacts = m.optional("artifacts")) {
        // Decoded into a temporary vector before assignment, so a bad artifact fails the summary
        // without leaving a partial list in out.
        out.artifacts = decodeArray<ProjectConversationArtifact>(*artifacts, m.at("artifacts"));
    }
    out.section = optionalString(m, "section");
    out.sequence.reset();
    if (const JSONValue* sequence = m.optional("sequence")) {
        out.sequence = decodeUInt64(*sequence, m.at("sequence"));
    }
}

// ---- events ----

JSONValue toJSON(const ProjectConversationEvent& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    object.set("sequence", uint64JSON(value.sequence));
    object.set("projectID", JSONValue(value.projectID));
    object.set("runtimeID", JSONValue("codex"));
    setOptional(object, "runtimeThreadID", value.runtimeThreadID);
    setOptional(object, "runtimeTurnID", value.runtimeTurnID);
    setOptional(object, "itemID", value.itemID);
    object.set("kind", JSONValue(std::string(wireValue(value.kind))));
    object.set("createdAt", dateJSON(value.createdAt));
    setOptional(object, "text", value.text);
    if (value.tool) {
        // Nested records use their own toJSON overload, so the tool object here has the same shape
        // as a tool summary encoded alone.
        object.set("tool", toJSON(*value.tool));
    }
    if (value.approval) {
        object.set("approval", toJSON(*value.approval));
    }
    if (value.turnState) {
        object.set("turnState", JSONValue(std::string(wireValue(*value.turnState))));
    }
    if (value.failure) {
        object.set("failure", toJSON(*value.failure));
    }
    if (value.turnEndWait) {
        object.set("turnEndWait", JSONValue(std::string(wire(kTurnEndWaits, *value.turnEndWait))));
    }
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         ProjectConversationEvent& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    // Required here, unlike the sequence of a tool summary, which is optional. A batch or poll
    // compares positions in the same unsigned type.
    out.sequence = decodeUInt64(m.required("sequence"), m.at("sequence"));
    out.projectID = requiredString(m, "projectID");
    out.runtimeID = requiredRuntimeID(m);
    out.runtimeThreadID = optionalString(m, "runtimeThreadID");
    out.runtimeTurnID = optionalString(m, "runtimeTurnID");
    out.itemID = optionalString(m, "itemID");
    // The kind does not decide which optional members are read: a tool_started event without a
    // tool object still decodes, leaving tool empty. Code that switches on the kind has to test
    // the member before using it.
    out.kind = decodeEnum(kEventKinds, m.required("kind"), m.at("kind"));
    out.createdAt = decodeDate(m.required("createdAt"), m.at("createdAt"));
    out.text = optionalString(m, "text");
    // The five optional members below follow the reset and fill pattern, so the result depends
    // only on this JSON even when out has been used before.
    out.tool.reset();
    if (const JSONValue* tool = m.optional("tool")) {
        out.tool = decodeAs<ProjectConversationToolSummary>(*tool, m.at("tool"));
    }
    out.approval.reset();
    if (const JSONValue* approval = m.optional("approval")) {
        out.approval = decodeAs<RuntimeApprovalPrompt>(*approval, m.at("approval"));
    }
    out.turnState.reset();
    if (const JSONValue* state = m.optional("turnState")) {
        out.turnState = decodeEnum(kTurnStates, *state, m.at("turnState"));
    }
    out.failure.reset();
    if (const JSONValue* failure = m.optional("failure")) {
        // Calls the returning decoder directly, since the failure type has no decodeRuntimeRecord
        // overload for decodeAs to find.
        out.failure = decodeConversationFailure(*failure, m.at("failure"));
    }
    out.turnEndWait.reset();
    if (const JSONValue* wait = m.optional("turnEndWait")) {
        out.turnEndWait = decodeEnum(kTurnEndWaits, *wait, m.at("turnEndWait"));
    }
}

// ---- bootstrap, poll, probe ----

JSONValue toJSON(const CodexProcessProxyEnvironment& value) {
    JSONObject object;
    setOptional(object, "httpProxy", value.httpProxy);
    setOptional(object, "httpsProxy", value.httpsProxy);
    setOptional(object, "allProxy", value.allProxy);
    setOptional(object, "noProxy", value.noProxy);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         CodexProcessProxyEnvironment& out) {
    const Members m(json, path);
    // All four values have the same type and are placed by position, so a swap would compile and
    // silently exchange proxies. None is required, which makes an empty object valid input.
    out = {optionalString(m, "httpProxy"), optionalString(m, "httpsProxy"),
           optionalString(m, "allProxy"), optionalString(m, "noProxy")};
}

JSONValue toJSON(const MirelRuntimeBootstrap& value) {
    JSONObject object;
    object.set("libraryID", JSONValue(value.libraryID));
    object.set("projectID", JSONValue(value.projectID));
    // The locations are kept as strings and written unchanged. Their form is checked only when
    // decoding, so whoever fills this record must provide absolute URLs with a scheme, or the
    // receiving side will refuse them.
    object.set("projectLibraryDirectoryURL", JSONValue(value.projectLibraryDirectoryURL));
    object.set("projectDirectoryURL", JSONValue(value.projectDirectoryURL));
    object.set("mcpExecutableURL", JSONValue(value.mcpExecutableURL));
    object.set("clientVersion", JSONValue(value.clientVersion));
    if (value.proxyEnvironment) {
        object.set("proxyEnvironment", toJSON(*value.proxyEnvironment));
    }
    setOptional(object, "workspaceControlDirectoryURL", value.workspaceControlDirectoryURL);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeBootstrap& out) {
    const Members m(json, path);
    out.libraryID = requiredString(m, "libraryID");
    out.projectID = requiredString(m, "projectID");
    // Goes through decodeURL and not requiredString, so a bare file path is refused while the
    // bootstrap is decoded instead of surfacing later when it is used.
    out.projectLibraryDirectoryURL =
        decodeURL(m.required("projectLibraryDirectoryURL"), m.at("projectLibraryDirectoryURL"));
    out.projectDirectoryURL =
        decodeURL(m.required("projectDirectoryURL"), m.at("projectDirectoryURL"));
    out.mcpExecutableURL = decodeURL(m.required("mcpExecutableURL"), m.at("mcpExecutableURL"));
    out.clientVersion = requiredString(m, "clientVersion");
    out.proxyEnvironment.reset();
    if (const JSONValue* proxy = m.optional("proxyEnvironment")) {
        out.proxyEnvironment =
            decodeAs<CodexProcessProxyEnvironment>(*proxy, m.at("proxyEnvironment"));
    }
    out.workspaceControlDirectoryURL.reset();
    // Fetched as a raw member because optionalString would skip the URL check. A missing key is
    // fine, but a value that is present must meet the same rule as the required locations.
    if (const JSONValue* control = m.optional("workspaceControlDirectoryURL")) {
        out.workspaceControlDirectoryURL =
            decodeURL(*control, m.at("workspaceControlDirectoryURL"));
    }
}

JSONValue toJSON(const RuntimeConnectResult& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"runtimeID", JSONValue("codex")},
                                {"protocolVersion", JSONValue(value.protocolVersion)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeConnectResult& out) {
    const Members m(json, path);
    // The middle value is an enum and not a string, so the braces must keep the order project,
    // runtime, protocol version.
    out = {requiredString(m, "projectID"), requiredRuntimeID(m),
           requiredString(m, "protocolVersion")};
}

JSONValue toJSON(const MirelRuntimeEventPoll& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"afterSequence", uint64JSON(value.afterSequence)},
                                {"limit", int64JSON(value.limit)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeEventPoll& out) {
    const Members m(json, path);
    out = {requiredString(m, "projectID"),
           decodeUInt64(m.required("afterSequence"), m.at("afterSequence")),
           requiredInt64(m, "limit")};
}

JSONValue toJSON(const MirelRuntimeEventBatch& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"events", arrayJSON(value.events)},
                                {"latestSequence", uint64JSON(value.latestSequence)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeEventBatch& out) {
    const Members m(json, path);
    out.projectID = requiredString(m, "projectID");
    out.events = decodeArray<ProjectConversationEvent>(m.required("events"), m.at("events"));
    out.latestSequence = decodeUInt64(m.required("latestSequence"), m.at("latestSequence"));
}

// Uses the same proxy record as MirelRuntimeBootstrap but has no project or directory fields, in
// line with commandProjectID giving nullopt for the probe.
JSONValue toJSON(const LocalCodexProviderProbeBootstrap& value) {
    JSONObject object;
    object.set("clientVersion", JSONValue(value.clientVersion));
    if (value.proxyEnvironment) {
        object.set("proxyEnvironment", toJSON(*value.proxyEnvironment));
    }
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         LocalCodexProviderProbeBootstrap& out) {
    const Members m(json, path);
    out.clientVersion = requiredString(m, "clientVersion");
    out.proxyEnvironment.reset();
    if (const JSONValue* proxy = m.optional("proxyEnvironment")) {
        out.proxyEnvironment =
            decodeAs<CodexProcessProxyEnvironment>(*proxy, m.at("proxyEnvironment"));
    }
}

JSONValue toJSON(const LocalCodexProviderCatalogProbeRequest& value) {
    return JSONValue(JSONObject{{"bootstrap", toJSON(value.bootstrap)},
                                {"refreshAccount", JSONValue(value.refreshAccount)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         LocalCodexProviderCatalogProbeRequest& out) {
    const Members m(json, path);
    // The bootstrap is an ordinary nested record under its own key, with no case name around it.
    out.bootstrap =
        decodeAs<LocalCodexProviderProbeBootstrap>(m.required("bootstrap"), m.at("bootstrap"));
    out.refreshAccount = requiredBool(m, "refreshAccount");
}

JSONValue toJSON(const LocalCodexProviderCatalog& value) {
    return JSONValue(
        JSONObject{{"account", toJSON(value.account)}, {"models", arrayJSON(value.models)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         LocalCodexProviderCatalog& out) {
    const Members m(json, path);
    out.account = decodeAs<AgentRuntimeAccount>(m.required("account"), m.at("account"));
    out.models = decodeArray<AgentRuntimeModel>(m.required("models"), m.at("models"));
}

// ---- session requests and results ----

JSONValue toJSON(const RuntimeAccountReadRequest& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"refreshToken", JSONValue(value.refreshToken)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeAccountReadRequest& out) {
    const Members m(json, path);
    out = {requiredString(m, "projectID"), requiredBool(m, "refreshToken")};
}

JSONValue toJSON(const RuntimeModelListRequest& value) {
    JSONObject object;
    object.set("projectID", JSONValue(value.projectID));
    // The cursor is the optional part of paging and limit is required, so a request without a
    // cursor is still complete.
    setOptional(object, "cursor", value.cursor);
    object.set("limit", int64JSON(value.limit));
    object.set("includeHidden", JSONValue(value.includeHidden));
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeModelListRequest& out) {
    const Members m(json, path);
    // The initialiser order follows the struct: project, cursor, limit, includeHidden. The first
    // two differ only in one being optional, so a string could land in the cursor without a
    // compile error.
    out = {requiredString(m, "projectID"), optionalString(m, "cursor"), requiredInt64(m, "limit"),
           requiredBool(m, "includeHidden")};
}

JSONValue toJSON(const RuntimeModelListResult& value) {
    JSONObject object;
    object.set("projectID", JSONValue(value.projectID));
    object.set("runtimeID", JSONValue("codex"));
    object.set("models", arrayJSON(value.models));
    setOptional(object, "nextCursor", value.nextCursor);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeModelListResult& out) {
    const Members m(json, path);
    out.projectID = requiredString(m, "projectID");
    out.runtimeID = requiredRuntimeID(m);
    out.models = decodeArray<AgentRuntimeModel>(m.required("models"), m.at("models"));
    // Assigned straight from the optional result, so a missing key clears any cursor a reused
    // record still held.
    out.nextCursor = optionalString(m, "nextCursor");
}

JSONValue toJSON(const RuntimeConversationImageInput& value) {
    return JSONValue(JSONObject{{"dataURL", JSONValue(value.dataURL)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeConversationImageInput& out) {
    const Members m(json, path);
    // Read as a plain string and not through decodeURL, so neither its scheme nor its syntax is
    // checked while decoding.
    out.dataURL = requiredString(m, "dataURL");
}

JSONValue toJSON(const RuntimeTurnStartRequest& value) {
    JSONObject object;
    object.set("projectID", JSONValue(value.projectID));
    object.set("requestID", JSONValue(value.requestID));
    setOptional(object, "existingThreadID", value.existingThreadID);
    object.set("text", JSONValue(value.text));
    // A turn without images still writes an empty array, since the decoder treats the key as
    // required. The thread, model and effort are optional instead.
    object.set("imageInputs", arrayJSON(value.imageInputs));
    setOptional(object, "modelID", value.modelID);
    setOptional(object, "reasoningEffort", value.reasoningEffort);
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnStartRequest& out) {
    const Members m(json, path);
    out.projectID = requiredString(m, "projectID");
    out.requestID = requiredString(m, "requestID");
    out.existingThreadID = optionalString(m, "existingThreadID");
    out.text = requiredString(m, "text");
    out.imageInputs =
        decodeArray<RuntimeConversationImageInput>(m.required("imageInputs"), m.at("imageInputs"));
    out.modelID = optionalString(m, "modelID");
    out.reasoningEffort = optionalString(m, "reasoningEffort");
}

JSONValue toJSON(const RuntimeTurnStartResult& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"requestID", JSONValue(value.requestID)},
                                {"runtimeID", JSONValue("codex")},
                                {"threadID", JSONValue(value.threadID)},
                                {"turnID", JSONValue(value.turnID)},
                                {"startedAt", dateJSON(value.startedAt)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnStartResult& out) {
    const Members m(json, path);
    // Six values placed by position, with the enum third and the date last. Evaluation runs in
    // that order, so a bad runtimeID is reported before a missing threadID.
    out = {requiredString(m, "projectID"), requiredString(m, "requestID"),
           requiredRuntimeID(m),           requiredString(m, "threadID"),
           requiredString(m, "turnID"),    decodeDate(m.required("startedAt"), m.at("startedAt"))};
}

JSONValue toJSON(const RuntimeTurnSteerRequest& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"requestID", JSONValue(value.requestID)},
                                {"threadID", JSONValue(value.threadID)},
                                {"turnID", JSONValue(value.turnID)},
                                {"text", JSONValue(value.text)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnSteerRequest& out) {
    const Members m(json, path);
    // Five strings in a row give the compiler nothing to check, so this order has to be compared
    // with the struct by hand whenever either changes.
    out = {requiredString(m, "projectID"), requiredString(m, "requestID"),
           requiredString(m, "threadID"), requiredString(m, "turnID"), requiredString(m, "text")};
}

namespace {
// Shared by the steer and interrupt results, which have the same wire form. It relies only on the
// four member names, so any struct with those members would fit.
template <typename Result>
JSONValue acceptanceJSON(const Result& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"requestID", JSONValue(value.requestID)},
                                {"turnID", JSONValue(value.turnID)},
                                {"accepted", JSONValue(value.accepted)}});
}
// Stricter than its encoding partner, because it assigns by position: both result types must
// declare project, request, turn and accepted in exactly this order. Adding a field to one of them
// means giving that type its own code.
template <typename Result>
void decodeAcceptance(const JSONValue& json, const JSONCodingPath& path, Result& out) {
    const Members m(json, path);
    out = {requiredString(m, "projectID"), requiredString(m, "requestID"),
           requiredString(m, "turnID"), requiredBool(m, "accepted")};
}
}  // namespace

JSONValue toJSON(const RuntimeTurnSteerResult& value) {
    // The overload has to exist for each type even though the body is shared, because callers and
    // the payload visitor select by type.
    return acceptanceJSON(value);
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnSteerResult& out) {
    decodeAcceptance(json, path, out);
}
JSONValue toJSON(const RuntimeTurnInterruptResult& value) {
    return acceptanceJSON(value);
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnInterruptResult& out) {
    decodeAcceptance(json, path, out);
}

JSONValue toJSON(const RuntimeTurnInterruptRequest& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"requestID", JSONValue(value.requestID)},
                                {"threadID", JSONValue(value.threadID)},
                                {"turnID", JSONValue(value.turnID)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeTurnInterruptRequest& out) {
    const Members m(json, path);
    // Same leading four fields as the steer request, but without text; the two are kept as
    // separate records with separate case names.
    out = {requiredString(m, "projectID"), requiredString(m, "requestID"),
           requiredString(m, "threadID"), requiredString(m, "turnID")};
}

JSONValue toJSON(const RuntimeApprovalResponseRequest& value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(value.projectID)},
                                {"requestID", JSONValue(value.requestID)},
                                {"approvalID", JSONValue(value.approvalID)},
                                {"response", toJSON(value.response)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeApprovalResponseRequest& out) {
    const Members m(json, path);
    out.projectID = requiredString(m, "projectID");
    out.requestID = requiredString(m, "requestID");
    out.approvalID = requiredString(m, "approvalID");
    // Path and value both come from the response key, so an error in the union is reported below
    // response and not at the top of the request.
    out.response = decodeAs<RuntimeApprovalResponse>(m.required("response"), m.at("response"));
}

JSONValue toJSON(const RuntimeApprovalResponseResult& value) {
    return JSONValue(
        JSONObject{{"projectID", JSONValue(value.projectID)},
                   {"requestID", JSONValue(value.requestID)},
                   {"approvalID", JSONValue(value.approvalID)},
                   {"accepted", JSONValue(value.accepted)},
                   {"remainingApprovalCount", int64JSON(value.remainingApprovalCount)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         RuntimeApprovalResponseResult& out) {
    const Members m(json, path);
    // Evaluated left to right, with accepted a real boolean and the remaining count a signed
    // 64-bit integer.
    out = {requiredString(m, "projectID"), requiredString(m, "requestID"),
           requiredString(m, "approvalID"), requiredBool(m, "accepted"),
           requiredInt64(m, "remainingApprovalCount")};
}

// ---- envelope ----

JSONValue toJSON(const MirelRuntimeHostCommand& value) {
    // Taken before the visit because the name depends on the variant index, which is not visible
    // from inside the visitor.
    const std::string_view name = commandName(value);
    return std::visit(
        [&](const auto& argument) -> JSONValue {
            using T = std::decay_t<decltype(argument)>;
            // Three shapes arise: {"inspectLocalCodexInstallation":{}},
            // {"shutdown":{"projectID":"p"}}, and for the rest a record under "_0", as in
            // {"startTurn":{"_0":{...}}}. decodeUnlabelledAlternative holds the matching branches,
            // so a special case added here needs one there.
            if constexpr (std::is_same_v<T, RuntimeInspectInstallationRequest>) {
                return taggedJSON(name, JSONObject{});
            } else if constexpr (std::is_same_v<T, RuntimeShutdownRequest>) {
                return taggedJSON(name, JSONObject{{"projectID", JSONValue(argument.projectID)}});
            } else {
                return unlabelled(name, toJSON(argument));
            }
        },
        value);
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeHostCommand& out) {
    // The braces build the name vector from the iterator range of the table, so the position found
    // is also the variant index. The key pollEvents is at position 9 and selects alternative 9.
    const auto [index, inner] =
        taggedCase(json, path, {kCommandNames.begin(), kCommandNames.end()});
    decodeUnlabelledAlternative(index, inner, out);
}

JSONValue toJSON(const MirelRuntimeHostPayload& value) {
    const std::string_view name = payloadName(value);
    return std::visit(
        [&](const auto& payload) -> JSONValue {
            using T = std::decay_t<decltype(payload)>;
            // An acknowledgement carries nothing, so its case object is empty and the key alone
            // gives the meaning.
            if constexpr (std::is_same_v<T, RuntimeAcknowledgement>) {
                return taggedJSON(name, JSONObject{});
            } else if constexpr (std::is_same_v<T, LocalCodexInstallationStatus>) {
                // The enum has wireValue but no toJSON, so its text is wrapped here. It gives, for
                // example, {"localCodexInstallation":{"_0":"installed"}}.
                return unlabelled(name, JSONValue(std::string(wireValue(payload))));
            } else {
                return unlabelled(name, toJSON(payload));
            }
        },
        value);
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeHostPayload& out) {
    // The same steps as for commands, but with the payload table; mixing up the tables would make
    // the known case names go unrecognised.
    const auto [index, inner] =
        taggedCase(json, path, {kPayloadNames.begin(), kPayloadNames.end()});
    decodeUnlabelledAlternative(index, inner, out);
}

JSONValue toJSON(const MirelRuntimeHostRequest& value) {
    // The id stays outside the command, so it can be read in the same place whatever the command
    // is.
    return JSONValue(JSONObject{{"id", JSONValue(value.id)}, {"command", toJSON(value.command)}});
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeHostRequest& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    // Starts the descent: decodeAs finds the command overload, which picks the case and then the
    // decoder of its argument. A failure at any depth fails the whole request.
    out.command = decodeAs<MirelRuntimeHostCommand>(m.required("command"), m.at("command"));
}

JSONValue toJSON(const MirelRuntimeHostResponse& value) {
    JSONObject object;
    object.set("id", JSONValue(value.id));
    // Payload and failure are independent optional members. The coding does not demand exactly
    // one, so a response with neither or with both passes through in either direction.
    if (value.payload) {
        object.set("payload", toJSON(*value.payload));
    }
    if (value.failure) {
        object.set("failure", toJSON(*value.failure));
    }
    return JSONValue(std::move(object));
}
void decodeRuntimeRecord(const JSONValue& json, const JSONCodingPath& path,
                         MirelRuntimeHostResponse& out) {
    const Members m(json, path);
    out.id = requiredString(m, "id");
    out.payload.reset();
    if (const JSONValue* payload = m.optional("payload")) {
        // Decoded through decodeAs like a command, while the failure below uses its own returning
        // function.
        out.payload = decodeAs<MirelRuntimeHostPayload>(*payload, m.at("payload"));
    }
    out.failure.reset();
    if (const JSONValue* failure = m.optional("failure")) {
        out.failure = decodeConversationFailure(*failure, m.at("failure"));
    }
}

}  // namespace mirel::agent
