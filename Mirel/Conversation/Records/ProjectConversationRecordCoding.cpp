/*
 * Converts conversation records to and from JSON trees, and whole snapshots to and from text.
 * Encoding runs through toJSON overloads that nest: a snapshot encodes its messages, turns, tools
 * and receipts, and a receipt encodes its command result. Decoding mirrors this and passes a
 * coding path down each level, so that a failure can name the key it arose at. The constant tables
 * serve both directions, which keeps every enumeration spelling in one place. The other keys are
 * spelled out separately in encoder and decoder, so a changed or added field has to be edited on
 * both sides.
 */
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"

#include <array>
#include <string_view>
#include <utility>

#include "Mirel/Agent/Runtime/RecordFieldCoding.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::conversation {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONValue;

namespace {

using namespace agent::fieldcoding;

// Gives the text that wireValue writes and that decodeCommandReceipt matches. Snapshot text
// already written holds these spellings, so after a change here the older text would no longer
// match the table.
constexpr WireTable<ProjectConversationCommandKind, 4> kCommandKinds{{
    {ProjectConversationCommandKind::steerTurn, "steer_turn"},
    {ProjectConversationCommandKind::cancelTurn, "cancel_turn"},
    {ProjectConversationCommandKind::respondToApproval, "respond_to_approval"},
    {ProjectConversationCommandKind::clearConversation, "clear_conversation"},
}};
// Indexed by the variant index of ProjectConversationCommandResult, so this order must follow the
// order of the variant's alternatives. These camelCase keys are separate from the snake_case kinds
// above: a completed steer receipt carries the kind "steer_turn" and a result keyed "steerTurn".
constexpr std::array<std::string_view, 4> kResultCases{"steerTurn", "cancelTurn",
                                                       "respondToApproval", "clearConversation"};
// A receipt without a "state" key never reaches this table; decodeCommandReceipt takes it as
// completed.
constexpr WireTable<ProjectConversationCommandReceiptState, 2> kReceiptStates{{
    {ProjectConversationCommandReceiptState::reserved, "reserved"},
    {ProjectConversationCommandReceiptState::completed, "completed"},
}};
constexpr WireTable<ProjectConversationMessageRole, 3> kRoles{{
    {ProjectConversationMessageRole::user, "user"},
    {ProjectConversationMessageRole::assistant, "assistant"},
    {ProjectConversationMessageRole::notice, "notice"},
}};
constexpr WireTable<ProjectConversationAttachmentKind, 2> kAttachmentKinds{{
    {ProjectConversationAttachmentKind::image, "image"},
    {ProjectConversationAttachmentKind::video, "video"},
}};

// The value is read as a string first, so a wrong JSON type fails in decodeString, and only text
// that does not parse as a date is reported here as corrupted data. The dereference at the end
// relies on fail not returning.
RuntimeDate decodeDate(const JSONValue& value, const JSONCodingPath& path) {
    const std::string text = decodeString(value, path);
    const auto time = support::parseISO8601(text);
    if (!time) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Expected an internet date-time.");
    }
    return *time;
}
JSONValue dateJSON(RuntimeDate date) {
    return JSONValue(support::formatISO8601(date));
}

// Message attachments and attachment references are both written here, just as
// decodeMessageAttachment reads both, which keeps their keys identical.
JSONValue attachmentJSON(std::string_view id, ProjectConversationAttachmentKind kind,
                         std::string_view displayName) {
    return JSONValue(JSONObject{{"id", JSONValue(id)},
                                {"kind", JSONValue(wireValue(kind))},
                                {"displayName", JSONValue(displayName)}});
}

ProjectConversationMessageAttachment decodeMessageAttachment(const JSONValue& json,
                                                             const JSONCodingPath& path) {
    const Members m(json, path);
    // The values fill the result by position, so their order must follow the members of the
    // target. A braced list is evaluated left to right, so when several keys are bad, the first
    // one listed here is the one reported.
    return {requiredString(m, "id"), decodeEnum(kAttachmentKinds, m.required("kind"), m.at("kind")),
            requiredString(m, "displayName")};
}

// Decodes a message attachment and copies its three fields across, so a key or rule changed there
// applies to references as well.
ProjectConversationAttachmentReference decodeAttachmentReference(const JSONValue& json,
                                                                 const JSONCodingPath& path) {
    const auto attachment = decodeMessageAttachment(json, path);
    return {attachment.id, attachment.kind, attachment.displayName};
}

ProjectConversationMessage decodeMessage(const JSONValue& json, const JSONCodingPath& path) {
    const Members m(json, path);
    ProjectConversationMessage message;
    message.id = requiredString(m, "id");
    message.requestID = optionalString(m, "requestID");
    message.turnID = optionalString(m, "turnID");
    message.role = decodeEnum(kRoles, m.required("role"), m.at("role"));
    message.text = requiredString(m, "text");
    // toJSON leaves this key out for an empty list, so a missing key is normal and keeps the list
    // as constructed.
    if (const JSONValue* attachments = m.optional("attachments")) {
        message.attachments = decodeArray<ProjectConversationMessageAttachment>(
            *attachments, m.at("attachments"), decodeMessageAttachment);
    }
    message.createdAt = decodeDate(m.required("createdAt"), m.at("createdAt"));
    // A missing sequence stays absent instead of turning into 0.
    // ProjectConversationSnapshot::nextSequence counts such a message as 0 when it looks for the
    // highest number.
    if (const JSONValue* sequence = m.optional("sequence")) {
        message.sequence = decodeUInt64(*sequence, m.at("sequence"));
    }
    // toJSON writes this key only with the value true, but a stored false is accepted too.
    if (const JSONValue* unfinished = m.optional("unfinished")) {
        message.unfinished = decodeBool(*unfinished, m.at("unfinished"));
    }
    return message;
}

// The turn's own id, requestID and fingerprint are required, while the runtime's thread and turn
// identifiers are optional, so a turn that has no runtime identifiers still loads.
ProjectConversationTurnRecord decodeTurn(const JSONValue& json, const JSONCodingPath& path) {
    const Members m(json, path);
    ProjectConversationTurnRecord turn;
    turn.id = requiredString(m, "id");
    turn.requestID = requiredString(m, "requestID");
    turn.requestFingerprint = requiredString(m, "requestFingerprint");
    turn.runtimeID = decodeEnum(kRuntimeIDs, m.required("runtimeID"), m.at("runtimeID"));
    turn.runtimeThreadID = optionalString(m, "runtimeThreadID");
    turn.runtimeTurnID = optionalString(m, "runtimeTurnID");
    turn.modelID = optionalString(m, "modelID");
    turn.state = decodeEnum(kTurnStates, m.required("state"), m.at("state"));
    turn.startedAt = decodeDate(m.required("startedAt"), m.at("startedAt"));
    // The presence of this key is not tied to the state read above; a turn in any state loads with
    // or without it.
    if (const JSONValue* completed = m.optional("completedAt")) {
        turn.completedAt = decodeDate(*completed, m.at("completedAt"));
    }
    // Passing the extended path on means that an error inside the nested object is reported below
    // "failure" and not as if it were at the turn's top level.
    if (const JSONValue* failure = m.optional("failure")) {
        turn.failure = agent::decodeConversationFailure(*failure, m.at("failure"));
    }
    return turn;
}

// Functions cannot be overloaded on return type alone, so each result type gets a specialization
// of this template. The primary template has no body: asking for a type without a specialization
// fails the build instead of decoding something by default.
template <typename Result>
Result decodeResultRecord(const JSONValue& json, const JSONCodingPath& path);

// Steer and cancel results share one shape: the project, the request, the runtime turn and one
// flag, stored under `flag`.
template <typename Result>
Result decodeTurnCommandResult(const JSONValue& json, const JSONCodingPath& path,
                               std::string_view flag) {
    const Members m(json, path);
    // The three identifiers are all strings, so swapping two of them would still compile and would
    // put values in the wrong members. The flag name serves both the lookup and the error path.
    return {requiredString(m, "projectID"), requiredString(m, "requestID"),
            requiredString(m, "runtimeTurnID"), decodeBool(m.required(flag), m.at(flag))};
}
// No template argument follows the function name; the compiler deduces Result from the return
// type.
template <>
SteerProjectConversationTurnResult decodeResultRecord(const JSONValue& json,
                                                      const JSONCodingPath& path) {
    return decodeTurnCommandResult<SteerProjectConversationTurnResult>(json, path, "accepted");
}
template <>
CancelProjectConversationTurnResult decodeResultRecord(const JSONValue& json,
                                                       const JSONCodingPath& path) {
    return decodeTurnCommandResult<CancelProjectConversationTurnResult>(json, path,
                                                                        "cancellationRequested");
}
template <>
RespondToProjectConversationApprovalResult decodeResultRecord(const JSONValue& json,
                                                              const JSONCodingPath& path) {
    const Members m(json, path);
    // An approval answer is identified by approvalID instead of a runtime turn, and adds a count,
    // so it does not fit the helper shared by steer and cancel. decodeCommandReceipt uses
    // approvalID as the fallback target.
    return {requiredString(m, "projectID"), requiredString(m, "requestID"),
            requiredString(m, "approvalID"), decodeBool(m.required("accepted"), m.at("accepted")),
            decodeInt64(m.required("remainingApprovalCount"), m.at("remainingApprovalCount"))};
}
// This record names neither a turn nor an approval, which is why decodeCommandReceipt has no
// fallback target for a clear result.
template <>
ClearProjectConversationResult decodeResultRecord(const JSONValue& json,
                                                  const JSONCodingPath& path) {
    const Members m(json, path);
    return {requiredString(m, "projectID"), requiredString(m, "requestID"),
            decodeBool(m.required("changed"), m.at("changed"))};
}

// Counterpart of decodeTurnCommandResult. The callers below must pass the same flag key as the
// matching specialization above, or a written result could not be read back.
JSONValue turnCommandResultJSON(const std::string& projectID, const std::string& requestID,
                                const std::string& runtimeTurnID, std::string_view flag,
                                bool value) {
    return JSONValue(JSONObject{{"projectID", JSONValue(projectID)},
                                {"requestID", JSONValue(requestID)},
                                {"runtimeTurnID", JSONValue(runtimeTurnID)},
                                {std::string(flag), JSONValue(value)}});
}
// The resultRecordJSON overloads are chosen by std::visit in toJSON for command results. Every
// alternative of the variant needs one, or that visit does not compile.
JSONValue resultRecordJSON(const SteerProjectConversationTurnResult& r) {
    return turnCommandResultJSON(r.projectID, r.requestID, r.runtimeTurnID, "accepted", r.accepted);
}
JSONValue resultRecordJSON(const CancelProjectConversationTurnResult& r) {
    return turnCommandResultJSON(r.projectID, r.requestID, r.runtimeTurnID, "cancellationRequested",
                                 r.cancellationRequested);
}
JSONValue resultRecordJSON(const RespondToProjectConversationApprovalResult& r) {
    return JSONValue(
        JSONObject{{"projectID", JSONValue(r.projectID)},
                   {"requestID", JSONValue(r.requestID)},
                   {"approvalID", JSONValue(r.approvalID)},
                   {"accepted", JSONValue(r.accepted)},
                   {"remainingApprovalCount", JSONValue::integer(r.remainingApprovalCount)}});
}
JSONValue resultRecordJSON(const ClearProjectConversationResult& r) {
    return JSONValue(JSONObject{{"projectID", JSONValue(r.projectID)},
                                {"requestID", JSONValue(r.requestID)},
                                {"changed", JSONValue(r.changed)}});
}

}  // namespace

// The tables are private to this translation unit, so these two functions are how other code gets
// the wire text of a kind.
std::string_view wireValue(ProjectConversationCommandKind kind) {
    return wire(kCommandKinds, kind);
}
std::string_view wireValue(ProjectConversationAttachmentKind kind) {
    return wire(kAttachmentKinds, kind);
}

JSONValue toJSON(const ProjectConversationAttachmentReference& reference) {
    return attachmentJSON(reference.id, reference.kind, reference.displayName);
}

// Required keys go into the initial list, and the rest are added afterwards only when there is
// something to write. That way a reader sees a missing key and not a placeholder value.
JSONValue toJSON(const ProjectConversationMessage& message) {
    JSONObject object{{"id", JSONValue(message.id)},
                      {"role", JSONValue(wire(kRoles, message.role))},
                      {"text", JSONValue(message.text)},
                      {"createdAt", dateJSON(message.createdAt)}};
    setOptional(object, "requestID", message.requestID);
    setOptional(object, "turnID", message.turnID);
    if (message.sequence) {
        object.set("sequence", uint64JSON(*message.sequence));
    }
    if (message.unfinished) {
        object.set("unfinished", JSONValue(true));
    }
    // An empty list is left out, unlike in a start request, which writes its attachments even when
    // there are none.
    if (!message.attachments.empty()) {
        object.set("attachments", arrayJSON(message.attachments, [](const auto& attachment) {
                       return attachmentJSON(attachment.id, attachment.kind,
                                             attachment.displayName);
                   }));
    }
    return JSONValue(std::move(object));
}

// The keys must stay in step with decodeTurn. A turn without a completion date or a failure is
// written with neither key.
JSONValue toJSON(const ProjectConversationTurnRecord& turn) {
    JSONObject object{{"id", JSONValue(turn.id)},
                      {"requestID", JSONValue(turn.requestID)},
                      {"requestFingerprint", JSONValue(turn.requestFingerprint)},
                      {"runtimeID", JSONValue(wire(kRuntimeIDs, turn.runtimeID))},
                      {"state", JSONValue(wire(kTurnStates, turn.state))},
                      {"startedAt", dateJSON(turn.startedAt)}};
    setOptional(object, "runtimeThreadID", turn.runtimeThreadID);
    setOptional(object, "runtimeTurnID", turn.runtimeTurnID);
    setOptional(object, "modelID", turn.modelID);
    if (turn.completedAt) {
        object.set("completedAt", dateJSON(*turn.completedAt));
    }
    if (turn.failure) {
        object.set("failure", agent::toJSON(*turn.failure));
    }
    return JSONValue(std::move(object));
}

// Wraps the record in two objects: the outer key names the case, and the inner key is "_0". A
// cancel result has index 1, so it becomes {"cancelTurn": {"_0": {...}}}, and decodeCommandResult
// unwraps the same two levels.
JSONValue toJSON(const ProjectConversationCommandResult& result) {
    // Visiting comes before the index is used. A variant left without a value throws here, so its
    // invalid index never reaches kResultCases.
    const JSONValue record =
        std::visit([](const auto& value) { return resultRecordJSON(value); }, result);
    return JSONValue(JSONObject{
        {std::string(kResultCases[result.index()]), JSONValue(JSONObject{{"_0", record}})}});
}

// The state, token and update date are written for every receipt, although decodeCommandReceipt
// can do without them. A short receipt that is read and written again therefore gains these keys.
JSONValue toJSON(const ProjectConversationCommandReceipt& receipt) {
    JSONObject object{{"kind", JSONValue(wireValue(receipt.kind))},
                      {"requestID", JSONValue(receipt.requestID)},
                      {"reservationToken", JSONValue(receipt.reservationToken)},
                      {"state", JSONValue(wire(kReceiptStates, receipt.state))},
                      {"createdAt", dateJSON(receipt.createdAt)},
                      {"updatedAt", dateJSON(receipt.updatedAt)}};
    setOptional(object, "targetID", receipt.targetID);
    setOptional(object, "requestFingerprint", receipt.requestFingerprint);
    if (receipt.result) {
        object.set("result", toJSON(*receipt.result));
    }
    return JSONValue(std::move(object));
}

// toJSON names a set of overloads, so it cannot be handed to arrayJSON by name alone; the small
// lambdas let the element type pick the overload. The three lists are written even when empty,
// because decodeConversationSnapshot requires their keys.
JSONValue toJSON(const ProjectConversationSnapshot& snapshot) {
    JSONObject object{
        {"schemaVersion",
         JSONValue(JSONObject{{"major", JSONValue::integer(snapshot.schemaVersion.major)},
                              {"minor", JSONValue::integer(snapshot.schemaVersion.minor)}})},
        {"projectID", JSONValue(snapshot.projectID)},
        {"runtimeID", JSONValue(wire(kRuntimeIDs, snapshot.runtimeID))},
        {"messages", arrayJSON(snapshot.messages, [](const auto& m) { return toJSON(m); })},
        {"turns", arrayJSON(snapshot.turns, [](const auto& t) { return toJSON(t); })},
        {"tools", arrayJSON(snapshot.tools, [](const auto& t) { return agent::toJSON(t); })},
        {"updatedAt", dateJSON(snapshot.updatedAt)}};
    setOptional(object, "runtimeThreadID", snapshot.runtimeThreadID);
    // An absent list and an empty one are kept apart: absent writes no key, and empty writes an
    // empty array.
    if (snapshot.commandReceipts) {
        object.set("commandReceipts",
                   arrayJSON(*snapshot.commandReceipts, [](const auto& r) { return toJSON(r); }));
    }
    // This tests for presence and not for the number, so a revision of 0 is still written.
    if (snapshot.storageRevision) {
        object.set("storageRevision", uint64JSON(*snapshot.storageRevision));
    }
    return JSONValue(std::move(object));
}

// Reverses the wrapping done by toJSON: takes the single key as the case name, opens the object
// below it, and decodes the record under "_0" as the type that belongs to that name.
ProjectConversationCommandResult decodeCommandResult(const JSONValue& json,
                                                     const JSONCodingPath& path) {
    const JSONObject* object = json.object();
    if (object == nullptr) {
        fail(JSONDecodingFailure::Kind::typeMismatch, path, "Expected an object.");
    }
    // The case is known only by its key, so two keys would be ambiguous. With none, the
    // dereference of begin() below would have no element to refer to.
    if (object->size() != 1) {
        fail(JSONDecodingFailure::Kind::dataCorrupted, path,
             "Invalid number of keys found, expected one.");
    }
    const auto& [key, value] = *object->begin();
    const JSONCodingPath casePath = child(path, key);
    const Members payload(value, casePath);
    // "_0" is looked up before the case name is checked, so an unknown case that also lacks "_0"
    // fails on the missing key. For a receipt's steer result the path grows from "result" to
    // "steerTurn" and then "_0".
    const JSONValue& record = payload.required("_0");
    const JSONCodingPath recordPath = payload.at("_0");
    // Each branch must name the type that stands at the same index in the variant. toJSON picks
    // the key by that index, so a mismatch would decode a record as the wrong type.
    if (key == kResultCases[0]) {
        return decodeResultRecord<SteerProjectConversationTurnResult>(record, recordPath);
    }
    if (key == kResultCases[1]) {
        return decodeResultRecord<CancelProjectConversationTurnResult>(record, recordPath);
    }
    if (key == kResultCases[2]) {
        return decodeResultRecord<RespondToProjectConversationApprovalResult>(record, recordPath);
    }
    if (key == kResultCases[3]) {
        return decodeResultRecord<ClearProjectConversationResult>(record, recordPath);
    }
    // There is no return after this line; the function relies on fail not returning.
    fail(JSONDecodingFailure::Kind::dataCorrupted, path, "Unknown command result " + key + ".");
}

// Also accepts a short receipt with just kind, requestID and createdAt, and fills in a token, a
// state and an update date. The order of the steps matters: requestID is read before the token,
// the result before the target, and createdAt before updatedAt, because each later value can fall
// back on the earlier one.
ProjectConversationCommandReceipt decodeCommandReceipt(const JSONValue& json,
                                                       const JSONCodingPath& path) {
    const Members m(json, path);
    ProjectConversationCommandReceipt receipt;
    receipt.kind = decodeEnum(kCommandKinds, m.required("kind"), m.at("kind"));
    receipt.requestID = requiredString(m, "requestID");
    if (const JSONValue* result = m.optional("result")) {
        receipt.result = decodeCommandResult(*result, m.at("result"));
    }
    // The fallback depends on requestID alone, so reading the same receipt twice gives the same
    // token: "r1" without a token yields "legacy-r1".
    receipt.reservationToken =
        optionalString(m, "reservationToken").value_or("legacy-" + receipt.requestID);
    receipt.targetID = optionalString(m, "targetID");
    // A stored targetID takes precedence. Otherwise a steer or cancel result supplies its
    // runtimeTurnID and an approval result its approvalID; with a clear result, or with no result,
    // the target stays absent.
    if (!receipt.targetID && receipt.result) {
        if (const auto* steer = std::get_if<SteerProjectConversationTurnResult>(&*receipt.result)) {
            receipt.targetID = steer->runtimeTurnID;
        } else if (const auto* cancel =
                       std::get_if<CancelProjectConversationTurnResult>(&*receipt.result)) {
            receipt.targetID = cancel->runtimeTurnID;
        } else if (const auto* approval =
                       std::get_if<RespondToProjectConversationApprovalResult>(&*receipt.result)) {
            receipt.targetID = approval->approvalID;
        }
    }
    receipt.requestFingerprint = optionalString(m, "requestFingerprint");
    // A fingerprint found on an approval response is dropped, so a decoded receipt of this kind
    // never carries one. The key is still read first, so a value that optionalString rejects fails
    // the decoding all the same.
    if (receipt.kind == ProjectConversationCommandKind::respondToApproval) {
        receipt.requestFingerprint.reset();
    }
    if (const JSONValue* state = m.optional("state")) {
        receipt.state = decodeEnum(kReceiptStates, *state, m.at("state"));
    } else {
        // Taking a missing state as completed also lets the receipt be evicted:
        // ProjectConversationSnapshot drops completed receipts to make room but keeps reserved
        // ones.
        receipt.state = ProjectConversationCommandReceiptState::completed;
    }
    receipt.createdAt = decodeDate(m.required("createdAt"), m.at("createdAt"));
    if (const JSONValue* updated = m.optional("updatedAt")) {
        receipt.updatedAt = decodeDate(*updated, m.at("updatedAt"));
    } else {
        receipt.updatedAt = receipt.createdAt;
    }
    return receipt;
}

// Starts from an empty path, so reported paths begin at the snapshot's own keys. An exception from
// any nested record abandons the whole snapshot; no partial one is returned.
ProjectConversationSnapshot decodeConversationSnapshot(const JSONValue& json) {
    const Members m(json, {});
    ProjectConversationSnapshot snapshot;
    {
        // The version is an object of its own, so it gets its own Members with an extended path.
        // Both numbers are stored as read and are not compared with anything here.
        const Members version(m.required("schemaVersion"), m.at("schemaVersion"));
        snapshot.schemaVersion.major = decodeInt64(version.required("major"), version.at("major"));
        snapshot.schemaVersion.minor = decodeInt64(version.required("minor"), version.at("minor"));
    }
    snapshot.projectID = requiredString(m, "projectID");
    snapshot.runtimeID = decodeEnum(kRuntimeIDs, m.required("runtimeID"), m.at("runtimeID"));
    snapshot.runtimeThreadID = optionalString(m, "runtimeThreadID");
    // Messages, turns and tools are required keys: an empty conversation has to hold empty arrays,
    // and leaving a key out is a failure.
    snapshot.messages = decodeArray<ProjectConversationMessage>(m.required("messages"),
                                                                m.at("messages"), decodeMessage);
    snapshot.turns =
        decodeArray<ProjectConversationTurnRecord>(m.required("turns"), m.at("turns"), decodeTurn);
    snapshot.tools = decodeArray<ProjectConversationToolSummary>(
        m.required("tools"), m.at("tools"), [](const JSONValue& value, const JSONCodingPath& p) {
            return agent::fromJSON<ProjectConversationToolSummary>(value, p);
        });
    // Without the key the optional stays empty, which ProjectConversationSnapshot::commandReceipt
    // treats as having no match.
    if (const JSONValue* receipts = m.optional("commandReceipts")) {
        snapshot.commandReceipts = decodeArray<ProjectConversationCommandReceipt>(
            *receipts, m.at("commandReceipts"),
            [](const JSONValue& value, const JSONCodingPath& p) {
                return decodeCommandReceipt(value, p);
            });
    }
    if (const JSONValue* revision = m.optional("storageRevision")) {
        snapshot.storageRevision = decodeUInt64(*revision, m.at("storageRevision"));
    }
    snapshot.updatedAt = decodeDate(m.required("updatedAt"), m.at("updatedAt"));
    return snapshot;
}

// Attachments are written even when the list is empty, while decodeStartTurnRequest accepts the
// key being absent.
JSONValue toJSON(const StartProjectConversationTurnRequest& request) {
    JSONObject object{
        {"projectID", JSONValue(request.projectID)},
        {"requestID", JSONValue(request.requestID)},
        {"text", JSONValue(request.text)},
        {"attachments", arrayJSON(request.attachments, [](const auto& a) { return toJSON(a); })}};
    setOptional(object, "modelID", request.modelID);
    setOptional(object, "reasoningEffort", request.reasoningEffort);
    return JSONValue(std::move(object));
}

StartProjectConversationTurnRequest decodeStartTurnRequest(const JSONValue& json) {
    const Members m(json, {});
    StartProjectConversationTurnRequest request;
    request.projectID = requiredString(m, "projectID");
    request.requestID = requiredString(m, "requestID");
    request.text = requiredString(m, "text");
    request.modelID = optionalString(m, "modelID");
    request.reasoningEffort = optionalString(m, "reasoningEffort");
    // A request without this key keeps the list as constructed, so a sender with nothing attached
    // may omit it.
    if (const JSONValue* attachments = m.optional("attachments")) {
        request.attachments = decodeArray<ProjectConversationAttachmentReference>(
            *attachments, m.at("attachments"), decodeAttachmentReference);
    }
    return request;
}

JSONValue toJSON(const SteerProjectConversationTurnRequest& request) {
    return JSONValue(JSONObject{{"projectID", JSONValue(request.projectID)},
                                {"requestID", JSONValue(request.requestID)},
                                {"runtimeTurnID", JSONValue(request.runtimeTurnID)},
                                {"text", JSONValue(request.text)}});
}
JSONValue toJSON(const CancelProjectConversationTurnRequest& request) {
    return JSONValue(JSONObject{{"projectID", JSONValue(request.projectID)},
                                {"requestID", JSONValue(request.requestID)},
                                {"runtimeTurnID", JSONValue(request.runtimeTurnID)}});
}
// The form of the response is decided by agent::toJSON; only the three identifiers around it are
// set here.
JSONValue toJSON(const RespondToProjectConversationApprovalRequest& request) {
    return JSONValue(JSONObject{{"projectID", JSONValue(request.projectID)},
                                {"requestID", JSONValue(request.requestID)},
                                {"approvalID", JSONValue(request.approvalID)},
                                {"response", agent::toJSON(request.response)}});
}
JSONValue toJSON(const ClearProjectConversationRequest& request) {
    return JSONValue(JSONObject{{"projectID", JSONValue(request.projectID)},
                                {"requestID", JSONValue(request.requestID)}});
}

// The text is made from the same tree that toJSON returns, so a key changed there changes the
// stored text too.
std::string encodeConversationSnapshotText(const ProjectConversationSnapshot& snapshot) {
    return scene::LosslessJSONValueCodec::encode(toJSON(snapshot), true);
}

// Works in two stages, parsing the text and then decoding the tree, and either can throw. A caller
// gets a complete snapshot or an exception.
ProjectConversationSnapshot decodeConversationSnapshotText(std::string_view text) {
    return decodeConversationSnapshot(scene::LosslessJSONValueCodec::decode(text));
}

}  // namespace mirel::conversation
