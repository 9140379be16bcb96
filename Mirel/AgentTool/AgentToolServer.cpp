/*
 * Answers JSON-RPC messages read line by line from standard input, writing the replies to standard
 * output. `run` passes a line to `handleLine`, which routes a tool call through `callTool` to a
 * project read, a scene transaction or a request file for the open workspace. `handleLine` stores
 * the call's turn in `callTurnID_` before it dispatches, and `turnWord` uses it to ask the host
 * whether the turn is live before a scene change commits or a workspace request is written. Scene
 * operations are decoded, encoded again and compared with what was sent before the repository sees
 * them. Failures mostly travel as exceptions until `callTool` makes them error results.
 */
#include "Mirel/AgentTool/AgentToolServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

#include "Mirel/AgentTool/AgentOperationGuide.h"
#include "Mirel/AgentTool/AgentSceneSections.h"
#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::agenttool {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using Codec = scene::LosslessJSONValueCodec;

namespace {

// Upper bound handed to the reader of project.json: 67,108,864 bytes.
constexpr std::uint64_t kMaximumProjectBytes = 64ull * 1024 * 1024;
// The contract under which the agent's scene changes commit: one request identifier names one
// list of operations, whatever kinds it holds.
constexpr const char* kApplyContract = "mirel.scene.operations.apply";
// Used for the schema's `maxItems` and for the check in `applySceneOperations`. The refusal there
// spells out "1 to 64" as text, so a new limit has to be written in both places.
constexpr std::size_t kMaximumOperationCount = 64;

using scene::ProjectOperationFailure;
using FailureCode = ProjectOperationFailure::Code;

// Shared by the checks that run before the repository is opened. Its code, invalidOperation, is
// one that `agentToolRefusalCanPass` reports as not worth sending again unchanged.
ProjectOperationFailure invalidOperations(const std::string& message) {
    return ProjectOperationFailure(FailureCode::invalidOperation, message, false, true,
                                   std::nullopt,
                                   "Read the project and send valid scene operations.");
}

// The refusal of a change whose turn the host did not say is live, in words Codex reads as the
// tool's answer: which check failed, and whether trying again can help.
ProjectOperationFailure turnWordRefusal(AgentTurnWord word) {
    // The codes used for these refusals are not listed in `agentToolRefusalCanPass`, so the
    // `retryable` given here is what the agent is told.
    const auto refusal = [](FailureCode code, const char* message, bool retryable,
                            const char* action) {
        return ProjectOperationFailure(code, message, retryable, true, std::nullopt, action);
    };
    constexpr const char* kStop =
        "Stop working on this request; the user can ask again in a new message.";
    constexpr const char* kRetry =
        "Retry in a moment; if it fails again, stop: the user can ask again in a new message.";
    // Every path out of this function is a refusal. Callers come here only with a word other than
    // `live`; `live`, `ended` and any word without a case of its own leave the switch and get the
    // "ended this turn" refusal below it.
    switch (word) {
        case AgentTurnWord::live:
        case AgentTurnWord::ended:
            break;
        case AgentTurnWord::noHost:
            return refusal(FailureCode::permissionDenied,
                           "This helper was started without Mirel's address, so it cannot ask "
                           "Mirel whether the turn is live; the change was not made and the "
                           "project is as it was.",
                           false, "Change the project only through the Mirel tools of this turn.");
        case AgentTurnWord::noTurnNamed:
            return refusal(FailureCode::permissionDenied,
                           "The call names no turn, so Mirel cannot say whether it is live; the "
                           "change was not made and the project is as it was.",
                           false, "Change the project only through the Mirel tools of this turn.");
        // The three cases where the host gave no usable reply, this one, `noAnswerInTime` and
        // `noAnswer`, are retryable, since the same question may be answered a moment later. A
        // host that fails verification or answers about something else is not asked again.
        case AgentTurnWord::hostUnreachable:
            return refusal(FailureCode::resourceUnavailable,
                           "Mirel could not be reached to check this turn, so the change was not "
                           "made and the project is as it was.",
                           true, kRetry);
        case AgentTurnWord::hostNotVerified:
            return refusal(FailureCode::permissionDenied,
                           "What answers at Mirel's address is not the Mirel that started this "
                           "turn, so the change was not made and the project is as it was.",
                           false, kStop);
        case AgentTurnWord::noAnswerInTime:
            return refusal(FailureCode::resourceUnavailable,
                           "Mirel did not answer in time; nothing was changed.", true, kRetry);
        case AgentTurnWord::noAnswer:
            return refusal(FailureCode::resourceUnavailable,
                           "Mirel gave no answer about this turn, so the change was not made and "
                           "the project is as it was.",
                           true, kRetry);
        case AgentTurnWord::unclearAnswer:
            return refusal(FailureCode::permissionDenied,
                           "Mirel's answer was not about this turn, so the change was not made "
                           "and the project is as it was.",
                           false, kStop);
    }
    return refusal(FailureCode::cancelled,
                   "Mirel has ended this turn, so the change was not made and the project is as "
                   "it was.",
                   false, kStop);
}

// Used for every mismatch between the package folder and the library layout. The projectNotFound
// code makes `agentToolRefusalCanPass` report it as not retryable.
ProjectOperationFailure unsafePackage() {
    return ProjectOperationFailure(FailureCode::projectNotFound,
                                   "The project package is not inside its project library.", false,
                                   true, std::nullopt, "Open the Mirel project again and retry.");
}

// The dotted paths (as the decoder names them, from the operation kind down) of the keys that
// `coded`, the encoding of what `given` decoded to, holds and `given` lacks or sends as null: the
// values a decoder filled in from defaults. A missing object is named once, not each of its keys.
void collectAgentToolMissingKeys(const JSONValue& given, const JSONValue& coded,
                                 const std::string& path, std::vector<std::string>& missing) {
    // Leaves out the dot at the root: key "a" under an empty path is "a", and key "b" below it is
    // "a.b".
    const auto at = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
    // The walk follows the encoding and not the input, so a key the agent sent that the encoding
    // does not hold goes unreported here. Where the two sides differ in type, the branch ends
    // without a report.
    if (const JSONObject* codedMembers = coded.object()) {
        const JSONObject* givenMembers = given.object();
        if (givenMembers == nullptr) {
            return;
        }
        for (const auto& [key, member] : *codedMembers) {
            // A null stands for a left-out key: the decoder reads both as "use the default".
            const JSONValue* found = givenMembers->find(key);
            // A null that the encoding itself holds counts as given. With {"x": null} sent, "x" is
            // reported if the encoding has a value for it and passed over if the encoding has null
            // there too.
            if (found != nullptr && (!found->isNull() || member.isNull())) {
                collectAgentToolMissingKeys(*found, member, at(key), missing);
            } else {
                missing.push_back(at(key));
            }
        }
    } else if (const JSONArray* codedElements = coded.array()) {
        const JSONArray* givenElements = given.array();
        if (givenElements == nullptr) {
            return;
        }
        // Elements are paired by position up to the shorter length, so a difference in length is
        // not itself reported. The index becomes a path component, as in "clips.0.start".
        for (std::size_t index = 0; index < std::min(codedElements->size(), givenElements->size());
             ++index) {
            collectAgentToolMissingKeys((*givenElements)[index], (*codedElements)[index],
                                        at(std::to_string(index)), missing);
        }
    }
}

// Whether a coding path component names an array element.
bool isIndexComponent(const std::string& component) {
    // At most five digits, so the largest value is 99999 and `std::stoul` on an accepted component
    // cannot overflow and throw. Taking the character as unsigned char keeps `std::isdigit` within
    // the range it is defined for.
    return !component.empty() && component.size() < 6 &&
           std::all_of(component.begin(), component.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}

// Whether `failure` is a camera's older position form asked for because the camera left out (or
// nulled) its "rig": the read form shows only the rig, so the rig is what the agent must send.
bool leftOutCameraRig(const JSONValue& given, const scene::JSONDecodingFailure& failure) {
    using FailureKind = scene::JSONDecodingFailure::Kind;
    // The last path component is the key the decoder missed; the ones before it lead to the object
    // that should have held it.
    const scene::JSONCodingPath& path = failure.codingPath;
    if ((failure.kind != FailureKind::keyNotFound && failure.kind != FailureKind::valueNotFound) ||
        path.empty() || (path.back() != "position" && path.back() != "rotationDegrees")) {
        return false;
    }
    const JSONValue* parent = &given;
    // Stops one component short of the end. For a path of three components, steps 0 and 1 are
    // followed, and `parent` is then the object in which the third was looked for. A step that
    // leads nowhere makes `parent` null and ends the loop.
    for (std::size_t step = 0; parent != nullptr && step + 1 < path.size(); ++step) {
        if (const JSONObject* members = parent->object()) {
            parent = members->find(path[step]);
        } else if (const JSONArray* elements = parent->array()) {
            const std::string& component = path[step];
            // A component that is no index gets the array's size as its position, which the bounds
            // test below turns into null just like an index past the end.
            const std::size_t position =
                isIndexComponent(component) ? std::stoul(component) : elements->size();
            parent = position < elements->size() ? &(*elements)[position] : nullptr;
        } else {
            parent = nullptr;
        }
    }
    const JSONObject* camera = parent ? parent->object() : nullptr;
    // "position" and "rotationDegrees" alone do not prove that the object is a camera, so
    // "fieldOfViewDegrees" must be there too before the complaint is reworded to name the rig.
    if (camera == nullptr || camera->find("fieldOfViewDegrees") == nullptr) {
        return false;
    }
    const JSONValue* rig = camera->find("rig");
    return rig == nullptr || rig->isNull();
}

// Refuses an operation that leaves out keys its shape requires, in the decoder's own words: a
// section is written whole, never merged over what the project holds, so nothing the agent did
// not name is reset to a default.
void refuseAgentToolPartialOperation(std::size_t index, const JSONValue& given,
                                     const JSONValue& coded) {
    // `coded` must be the encoding of what `given` decoded to. The decoder has already accepted
    // the operation by now, so this comparison is what notices values it filled in by itself.
    std::vector<std::string> missing;
    collectAgentToolMissingKeys(given, coded, std::string(), missing);
    if (missing.empty()) {
        return;
    }
    const auto parentOf = [](const std::string& path) {
        const std::size_t dot = path.rfind('.');
        return dot == std::string::npos ? std::string() : path.substr(0, dot);
    };
    // One key is named as the decoder names it (its path, then the key); several relative to the
    // deepest path they all lie under.
    std::string where = missing.size() == 1 ? missing.front() : parentOf(missing.front());
    // Shortens `where` one component at a time until every missing path lies under it. With
    // "k._0.x.a" and "k._0.y" missing, it starts as "k._0.x", the second path cuts it to "k._0",
    // and the keys are named "x.a" and "y". Comparing with the dot included keeps "k.a" from
    // passing as the parent of "k.ab".
    for (const std::string& path : missing) {
        while (!where.empty() && path != where &&
               path.compare(0, where.size() + 1, where + ".") != 0) {
            where = parentOf(where);
        }
    }
    // A single key keeps its full path in `where`, so its parent has to be cut off here. For
    // "k._0.x" the message reads: k._0.x: No value associated with key "x".
    const std::string parent = missing.size() == 1 ? parentOf(where) : where;
    constexpr std::size_t kNamedKeys = 12;
    std::string keys;
    // Names at most 12 keys; a thirteenth shows only as the ellipsis. Taking `parent.size() + 1`
    // characters off stays within the path, because a missing object is recorded without being
    // entered and so no recorded path is the parent of another.
    for (std::size_t named = 0; named < missing.size() && named < kNamedKeys; ++named) {
        keys += (named == 0 ? "\"" : ", \"") +
                missing[named].substr(parent.empty() ? 0 : parent.size() + 1) + "\"";
    }
    if (missing.size() > kNamedKeys) {
        keys += ", …";
    }
    // `index` counts from 0 and the message from 1, as in the other refusals of an operation, so
    // the agent can match the number to its list.
    throw invalidOperations("Scene operation " + std::to_string(index + 1) +
                            " is not a valid operation (" + (where.empty() ? "" : where + ": ") +
                            "No value associated with " + (missing.size() == 1 ? "key " : "keys ") +
                            keys + ".).");
}

// Whether the same request can pass when it is sent again. A refusal of what the operations ask
// cannot, whatever the use case's failure tells a person who may pick other values there; a stale
// revision, a busy or unavailable project can.
bool agentToolRefusalCanPass(const ProjectOperationFailure& failure) {
    // The listed codes override whatever flag the failure carries, even `retryable` set to true.
    switch (failure.code) {
        case FailureCode::invalidCanvas:
        case FailureCode::invalidCamera:
        case FailureCode::invalidBackground:
        case FailureCode::invalidAudio:
        case FailureCode::invalidEnvironment:
        case FailureCode::invalidDevice:
        case FailureCode::invalidDeviceAppearance:
        case FailureCode::invalidDeviceTransform:
        case FailureCode::invalidDirectionalLabels:
        case FailureCode::deviceNotFound:
        case FailureCode::duplicateEntityID:
        case FailureCode::targetDeviceRequired:
        case FailureCode::invalidAnimationClip:
        case FailureCode::animationClipNotFound:
        case FailureCode::animationClipOverlap:
        case FailureCode::invalidRequestID:
        case FailureCode::invalidOperation:
        case FailureCode::operationLimitExceeded:
        case FailureCode::unsupportedFormat:
        case FailureCode::requestIDReused:
        case FailureCode::projectNotFound:
            return false;
        // Codes not listed keep their own flag. This is how the turn refusals stay retryable when
        // the host was unreachable and final when the turn has ended.
        default:
            return failure.retryable;
    }
}

// What the agent is told to do with a change still left for recovery after it was sent again.
constexpr const char* kSendTheSameRequestAgain =
    "Send the same request again with the same requestID.";

// The failure of a change whose receipt was left for the next lock's recovery: the change may or
// may not be in the project.
bool isReceiptLeftForRecovery(const ProjectOperationFailure& failure) {
    // The failure is recognised by comparing its code and message with one built by the same
    // factory. It must also not claim that the project is unchanged, since that is exactly what is
    // unknown in this state.
    const ProjectOperationFailure left = repository::RepositoryFailures::receiptNeedsRecovery(0);
    return failure.code == left.code && failure.message == left.message &&
           !failure.projectUnchanged;
}

// Takes the failure by value because it rewrites `retryable` before encoding it. The text joins
// the message and the suggested action for the model to read; the whole failure goes into
// "structuredContent" for a client that examines its fields.
JSONValue failureResult(ProjectOperationFailure failure) {
    failure.retryable = agentToolRefusalCanPass(failure);
    std::string text = failure.message;
    if (failure.suggestedAction) {
        text += " " + *failure.suggestedAction;
    }
    return JSONValue(
        JSONObject{{"content", JSONValue(JSONArray{JSONValue(JSONObject{
                                   {"type", JSONValue("text")}, {"text", JSONValue(text)}})})},
                   {"isError", JSONValue(true)},
                   {"structuredContent", JSONValue(JSONObject{{"failure", failure.toJSON()}})}});
}

// A null `structured` leaves the "structuredContent" key out instead of sending it as null.
// Refusals of plain arguments use this form, with `isError` set and no failure record.
JSONValue textResult(const std::string& text, JSONValue structured, bool isError = false) {
    JSONObject result{{"content", JSONValue(JSONArray{JSONValue(JSONObject{
                                      {"type", JSONValue("text")}, {"text", JSONValue(text)}})})},
                      {"isError", JSONValue(isError)}};
    if (!structured.isNull()) {
        result.set("structuredContent", std::move(structured));
    }
    return JSONValue(std::move(result));
}

// Builds one entry of the tools list. An empty `required` array, as the project read passes, means
// that every argument may be left out.
JSONValue tool(const char* name, const char* description, JSONObject properties,
               JSONArray required) {
    return JSONValue(JSONObject{
        {"name", JSONValue(name)},
        {"description", JSONValue(description)},
        {"inputSchema", JSONValue(JSONObject{{"type", JSONValue("object")},
                                             {"properties", JSONValue(std::move(properties))},
                                             {"required", JSONValue(std::move(required))}})},
    });
}

// Returns null both for a missing key and for a value that is no object, so callers can look up
// keys in unchecked input. The pointer leads into `value` and must not outlive it.
const JSONValue* find(const JSONValue& value, std::string_view key) {
    const JSONObject* object = value.object();
    return object ? object->find(key) : nullptr;
}

// The turn Codex names in a tool call's metadata, as the real CLI sends it:
// "_meta": {"x-codex-turn-metadata": {"turn_id": "..."}, ...}.
std::optional<std::string> codexCallTurnID(const JSONValue* params) {
    // Each step is guarded by the one before it, so a call without metadata, or with metadata of
    // another shape, ends as "no turn" and not as an error.
    const JSONValue* meta = params ? find(*params, "_meta") : nullptr;
    const JSONValue* turnMetadata = meta ? find(*meta, kCodexTurnMetadataKey) : nullptr;
    const JSONValue* turn = turnMetadata ? find(*turnMetadata, kCodexTurnMetadataTurnKey) : nullptr;
    // A missing, non-string, empty or over-long identifier is treated alike: no turn is named, and
    // `turnWord` then cannot report the call as live. An identifier of 256 bytes still passes, one
    // of 257 does not.
    if (turn == nullptr || turn->string() == nullptr || turn->string()->empty() ||
        turn->string()->size() > 256) {
        return std::nullopt;
    }
    return *turn->string();
}

// The scene's refusal of an operation, naming the operation as the catalog's refusals do: the
// operations are applied again, one by one as the transaction does, to the document they were
// applied to, and the first that fails with the same failure is the one named.
ProjectOperationFailure namingRefusedOperation(
    ProjectOperationFailure failure, const scene::SceneDocument& loaded,
    const std::vector<scene::SceneOperationPayload>& operations,
    const scene::SceneMutationIntentTransactionRequest& request) {
    // The replay works on a copy and only serves the wording of the message; nothing from it is
    // stored.
    scene::SceneDocument working = loaded;
    for (std::size_t index = 0; index < operations.size(); ++index) {
        const scene::SceneOperation operation{request.key.requestID + "." + std::to_string(index),
                                              loaded.revision, request.author,
                                              std::chrono::system_clock::now(), operations[index]};
        try {
            // Each operation is built with the loaded document's revision as its base. The working
            // copy is therefore put back to that revision after every step, so that the next
            // operation still finds the revision it names.
            working = scene::SceneReducer::applying(operation, working).document;
            working.revision = loaded.revision;
        } catch (const scene::SceneDomainFailure& refusal) {
            // The name is added only if the replay fails with the message that the transaction
            // reported. A refusal at index 2 becomes "Scene operation 3 (...): ...". Any other
            // failure means the replay took another course, and the original is returned without a
            // number that could mislead.
            if (ProjectOperationFailure(refusal).message == failure.message) {
                failure.message = "Scene operation " + std::to_string(index + 1) + " (" +
                                  std::string(operations[index].caseName()) +
                                  "): " + failure.message;
            }
            return failure;
        } catch (const std::exception&) {
            return failure;
        }
    }
    // Reached when every operation applies in the replay, so the failure came from somewhere other
    // than the operations and keeps its own message.
    return failure;
}

}  // namespace

AgentToolServer::AgentToolServer(Options options) : options_(std::move(options)) {}

JSONValue AgentToolServer::toolsList() const {
    // The enum comes from the same list that `readProject` checks against, so the schema and the
    // check accept the same names.
    JSONArray sectionNames;
    for (const std::string_view name : AgentSceneSections::names()) {
        sectionNames.push_back(JSONValue(name));
    }
    JSONArray tools{
        tool("mirel.project.read",
             "Reads the current project: its revision and its scene sections, each in the form "
             "mirel.scene.apply takes it. Name one section to read only that one.",
             {{"section", JSONValue(JSONObject{{"type", JSONValue("string")},
                                               {"enum", JSONValue(std::move(sectionNames))}})}},
             {})};
    tools.push_back(tool(
        "mirel.scene.apply", AgentOperationGuide::applyDescription().c_str(),
        {{"requestID", JSONValue(JSONObject{{"type", JSONValue("string")}})},
         {"expectedRevision",
          JSONValue(JSONObject{{"type", JSONValue("integer")}, {"minimum", JSONValue(0)}})},
         {"operations",
          JSONValue(JSONObject{{"type", JSONValue("array")},
                               {"minItems", JSONValue(1)},
                               {"maxItems", JSONValue(static_cast<int>(kMaximumOperationCount))},
                               {"items", JSONValue(JSONObject{{"type", JSONValue("object")}})}})}},
        {JSONValue("requestID"), JSONValue("expectedRevision"), JSONValue("operations")}));
    // The workspace tools are listed under the same condition that `callTool` tests before it
    // routes them. The two have to change together, or a listed tool would be answered as unknown.
    if (options_.workspaceControl) {
        tools.push_back(tool(
            "mirel.workspace.playback", "Plays or pauses the open workspace.",
            {{"state", JSONValue(JSONObject{{"type", JSONValue("string")},
                                            {"enum", JSONValue(JSONArray{JSONValue("playing"),
                                                                         JSONValue("paused")})}})},
             {"expectedRevision", JSONValue(JSONObject{{"type", JSONValue("integer")}})}},
            {JSONValue("state"), JSONValue("expectedRevision")}));
        tools.push_back(
            tool("mirel.workspace.history", "Undoes or redoes the last step in the open workspace.",
                 {{"direction",
                   JSONValue(JSONObject{
                       {"type", JSONValue("string")},
                       {"enum", JSONValue(JSONArray{JSONValue("undo"), JSONValue("redo")})}})},
                  {"expectedRevision", JSONValue(JSONObject{{"type", JSONValue("integer")}})}},
                 {JSONValue("direction"), JSONValue("expectedRevision")}));
    }
    return JSONValue(JSONObject{{"tools", JSONValue(std::move(tools))}});
}

JSONValue AgentToolServer::readProject(const JSONValue& arguments) const {
    std::optional<std::string_view> section;
    // A missing section and a null one both mean the whole project; anything else must be one of
    // the known names.
    if (const JSONValue* name = find(arguments, "section"); name != nullptr && !name->isNull()) {
        const auto& names = AgentSceneSections::names();
        if (!name->isString() ||
            std::find(names.begin(), names.end(), *name->string()) == names.end()) {
            std::string known;
            for (const std::string_view candidate : names) {
                known += (known.empty() ? "" : ", ") + std::string(candidate);
            }
            return textResult("The section must be one of " + known + ".", JSONValue(), true);
        }
        // `section` is a view of the string inside `arguments`, which outlives its use in this
        // call.
        section = *name->string();
    }
    // The file is read and decoded anew on every call, so the revision and the sections in one
    // answer come from the same text. An exception from reading or decoding is made an error
    // result in `callTool`.
    const std::string text = support::readFileSafely(options_.packageFolder / "project.json",
                                                     options_.packageFolder, kMaximumProjectBytes);
    const scene::SceneDocument document = scene::SceneDocument::fromJSON(Codec::decode(text));
    JSONObject structured{{"projectID", JSONValue(options_.projectID)},
                          {"revision", JSONValue::integer(document.revision)},
                          {"sections", JSONValue(AgentSceneSections::read(document, section))}};
    JSONValue output(std::move(structured));
    // The same value is sent as text and as structured content, so a client that passes on only
    // the text loses nothing.
    return textResult(Codec::encode(output), output);
}

// Works in three stages: check and decode the arguments, confirm that the package belongs to the
// library, then run the transaction. The first two throw before a repository exists, so a refusal
// there leaves the project alone.
JSONValue AgentToolServer::applySceneOperations(const JSONValue& arguments) const {
    const JSONValue* requestID = find(arguments, "requestID");
    const JSONValue* revision = find(arguments, "expectedRevision");
    const JSONValue* operationList = find(arguments, "operations");
    if (requestID == nullptr || !requestID->isString()) {
        throw invalidOperations("The scene change needs a request identifier.");
    }
    // A missing, non-integer or negative revision gets the same refusal. Revision 0 is accepted,
    // in line with the schema's minimum.
    const auto expectedRevision = revision ? revision->int64Value() : std::nullopt;
    if (!expectedRevision || *expectedRevision < 0) {
        throw invalidOperations("The scene change needs the project revision it is based on.");
    }
    const JSONArray* elements = operationList ? operationList->array() : nullptr;
    // The schema's limits only advise the client, so the count is checked again here. An empty
    // list is refused as well as one of 65.
    if (elements == nullptr || elements->empty() || elements->size() > kMaximumOperationCount) {
        throw invalidOperations("The scene change needs a list of 1 to 64 operations.");
    }
    std::vector<scene::SceneOperationPayload> operations;
    // Holds the operations as our own encoder writes them. They form the request's intent below,
    // so key order or spacing in the agent's text does not make a repeated request look different.
    JSONArray canonical;
    for (std::size_t index = 0; index < elements->size(); ++index) {
        // One key that names no operation is an unknown kind: said so, rather than the decoder's
        // complaint about the number of keys.
        if (const JSONObject* members = (*elements)[index].object();
            members != nullptr && members->size() == 1 &&
            !scene::sceneOperationPayloadKindFromString(members->begin()->first)) {
            const std::string& kind = members->begin()->first;
            throw invalidOperations("Scene operation " + std::to_string(index + 1) +
                                    " has an unknown kind \"" +
                                    (kind.size() > 64 ? kind.substr(0, 64) + "…" : kind) + "\".");
        }
        // Only decoding failures are reworded here; any other exception goes on to `callTool` as
        // it is.
        try {
            operations.push_back(scene::SceneOperationPayload::fromJSON((*elements)[index]));
        } catch (const scene::JSONDecodingFailure& failure) {
            // The coding path and description tell the agent which field to correct.
            scene::JSONCodingPath codingPath = failure.codingPath;
            std::string description = failure.description;
            // Picks the wording by what the agent can correct: the rig for a camera without one,
            // the missing key for a null where a value is required, and otherwise the decoder's
            // own description. An index is left out of the second case because an array element
            // has no key to name.
            if (leftOutCameraRig((*elements)[index], failure)) {
                codingPath.back() = "rig";
                description = "No value associated with key \"rig\".";
            } else if (failure.kind == scene::JSONDecodingFailure::Kind::valueNotFound &&
                       !codingPath.empty() && !isIndexComponent(codingPath.back())) {
                // A required key sent as null is refused in the words of a left-out one.
                description = "No value associated with key \"" + codingPath.back() + "\".";
            }
            const std::string path = scene::describeCodingPath(codingPath);
            throw invalidOperations(
                "Scene operation " + std::to_string(index + 1) + " is not a valid operation (" +
                (path.empty() ? std::string() : path + ": ") + description + ").");
        }
        // Tested after decoding because the kind is asked of the decoded payload. One refused
        // operation ends the whole request, so operations before it in the list are not applied
        // alone.
        if (!AgentOperationGuide::isAgentApplicable(operations.back().kind())) {
            throw invalidOperations("Scene operation " + std::to_string(index + 1) +
                                    " cannot be applied by the agent.");
        }
        // The encoding must be in the list before the next call, which compares the agent's
        // element with `canonical.back()`.
        canonical.push_back(operations.back().toJSON());
        refuseAgentToolPartialOperation(index, (*elements)[index], canonical.back());
    }

    // The package must be the library's own package of this project: the transaction locks and
    // writes it through the library layout.
    namespace fs = std::filesystem;
    std::error_code error;
    // Resolves links and dot segments, so the comparison with the expected path below is not
    // thrown off by another spelling of the same folder. A tail that does not exist is tolerated
    // by this call, which is why the directory test follows later.
    const fs::path package = fs::weakly_canonical(fs::absolute(options_.packageFolder), error);
    if (error) {
        throw unsafePackage();
    }
    // The package's parent is taken as the library root, and the layout then says where this
    // project's package belongs under it. A folder with another name, or one for another project,
    // fails the comparison below.
    const repository::ProjectLibraryLayout layout(package.parent_path());
    fs::path expected;
    // An identifier the layout refuses is reported like any other package mismatch, so the agent
    // gets one answer for all of them.
    try {
        expected = layout.packageURL(options_.projectID);
    } catch (const ProjectOperationFailure&) {
        throw unsafePackage();
    }
    // With an error code passed, `is_directory` returns false instead of throwing, so a folder
    // that is gone or cannot be examined is refused too.
    if (expected != package || !fs::is_directory(package, error)) {
        throw unsafePackage();
    }

    // The project, the contract and the request identifier together name the change, and the
    // intent says what it asks for. This object is built once and used unchanged for both attempts
    // below, which is what lets the second be recognised as the same request.
    scene::SceneMutationIntentTransactionRequest request;
    request.key.projectID = options_.projectID;
    request.key.useCase = kApplyContract;
    request.key.requestID = *requestID->string();
    request.expectedRevision = *expectedRevision;
    request.author = scene::SceneOperationAuthor::mcpClient;
    request.intent = JSONValue(JSONObject{{"operations", JSONValue(std::move(canonical))}});

    repository::FileProjectRepository repository(layout.rootURL());
    // What the operations were applied to, kept to find the one the scene refused.
    std::optional<scene::SceneDocument> loaded;
    // The list the transaction was given in its latest attempt, kept outside the callbacks so that
    // a refusal can be replayed with it.
    std::vector<scene::SceneOperationPayload> checked;
    JSONValue output;
    const auto transact = [&] {
        return repository.transactSceneMutationIntent(
            request,
            [&](const scene::SceneDocument& document) {
                // Checked under the project's lock, just before the commit: a turn the host
                // ended meanwhile changes nothing.
                if (const AgentTurnWord word = turnWord(); word != AgentTurnWord::live) {
                    // Thrown from inside the transaction before `loaded` is set, so the handler at
                    // the end passes the refusal on without searching for an operation to blame.
                    throw turnWordRefusal(word);
                }
                // What the user's use cases check against the installed catalog before they
                // build their operations, against the document the operations apply to.
                checked = operations;
                // `checked` is a fresh copy on each attempt, leaving `operations` as decoded for a
                // second one. The list that passed this check is the one returned to be applied.
                options_.catalog.check(checked, document, std::stop_token());
                // Set only after the turn and the catalog have both agreed. A value in `loaded`
                // therefore means that the failure arose later, while the operations were being
                // applied or committed.
                loaded = document;
                return checked;
            },
            [](const scene::SceneDocument&, const scene::SceneMutationTransactionResult& result) {
                // This object is the tool's structured answer. The keys "changed" and "revision"
                // are looked up again below to word the text, so renaming them here changes that
                // text too.
                return JSONValue(
                    JSONObject{{"projectID", JSONValue(result.projectID)},
                               {"requestID", JSONValue(result.requestID)},
                               {"previousRevision", JSONValue::integer(result.previousRevision)},
                               {"revision", JSONValue::integer(result.revision)},
                               {"changed", JSONValue(result.changed)},
                               {"operationCount", JSONValue::integer(result.operationCount)}});
            },
            std::stop_token());
    };
    // The inner try decides whether to send the request a second time. The outer one sees what
    // either attempt finally throws, including exceptions thrown from the inner handlers, and adds
    // the operation's number where it can.
    try {
        try {
            output = transact();
        } catch (const ProjectOperationFailure& failure) {
            if (!isReceiptLeftForRecovery(failure)) {
                throw;
            }
            // Whether the change is in the project is not told yet. The same request again takes
            // the project's lock, whose recovery settles the receipt left behind, and is answered
            // from the receipt when the change was made, or makes it now: the answer is then
            // definite, and the change is in the project once at most.
            loaded.reset();
            // `loaded` was cleared first because this attempt may fail before it reads a document,
            // and its failure must not then be replayed against the document of the first. There
            // is no third attempt.
            try {
                output = transact();
            } catch (const ProjectOperationFailure& again) {
                if (!isReceiptLeftForRecovery(again)) {
                    throw;
                }
                // Still not settled: the agent cannot reopen the project, and needs not; the
                // same request sent again is settled by the next lock.
                ProjectOperationFailure told = again;
                // Only the advice is replaced. The code, the message and the statement about the
                // project's state stay those of the second failure.
                told.suggestedAction = kSendTheSameRequestAgain;
                throw told;
            }
        }
    } catch (const ProjectOperationFailure& failure) {
        // Without a loaded document there is nothing to replay against, and the failure passes
        // through with its message untouched.
        throw loaded ? namingRefusedOperation(failure, *loaded, checked, request) : failure;
    }
    // The wording follows "changed" alone: a transaction that altered nothing is still a success
    // and names the revision the project stays at. A result without the key reads as unchanged,
    // and one without a revision shows "?".
    const JSONValue* changed = find(output, "changed");
    const JSONValue* committed = find(output, "revision");
    std::string text = changed && changed->boolean().value_or(false)
                           ? "The scene changed; the project is now at revision "
                           : "The scene was already as asked; the project stays at revision ";
    text += committed ? Codec::encode(*committed) : std::string("?");
    text += ".";
    return textResult(text, output);
}

AgentTurnWord AgentToolServer::turnWord() const {
    // Fails closed: without a host to ask, or a turn to ask about, nothing is live.
    if (!options_.turnWord) {
        return AgentTurnWord::noHost;
    }
    if (!callTurnID_) {
        return AgentTurnWord::noTurnNamed;
    }
    // The answer is not kept: every change asks the host again, so a turn that ended since the
    // last call is noticed.
    return options_.turnWord->ask(options_.projectID, *callTurnID_);
}

// Hands a command to the open workspace through files: it writes a request into one folder and
// polls another for the response of the same name. `options_.workspaceControl` must be set, which
// `callTool` tests before calling.
JSONValue AgentToolServer::workspaceControl(const std::string& kind, const std::string& value,
                                            const JSONValue& arguments) {
    // A call without a turn gets `noTurnNamed` from `turnWord` and returns here, so `*callTurnID_`
    // may be read further down. The refusal is returned as a result, in the same form `callTool`
    // would give a thrown one.
    if (const AgentTurnWord word = turnWord(); word != AgentTurnWord::live) {
        return failureResult(turnWordRefusal(word));
    }
    const JSONValue* revision = find(arguments, "expectedRevision");
    const auto expected = revision ? revision->int64Value() : std::nullopt;
    if (!expected || *expected < 0) {
        return textResult("The expected revision is missing.", JSONValue(), true);
    }
    // One identifier ties the exchange together: it names the temporary file, the request and the
    // expected response. A fresh one for each call keeps a response to an earlier command from
    // being taken for this one.
    const std::string id = support::makeLowercaseUUIDString();
    const JSONObject request{{"id", JSONValue(id)},
                             {"projectID", JSONValue(options_.projectID)},
                             {"requestID", JSONValue("agent-" + id)},
                             {"kind", JSONValue(kind)},
                             {"expectedRevision", JSONValue::integer(*expected)},
                             {"value", JSONValue(value)},
                             // The app carries it out only while this turn is live there.
                             {"session", JSONValue(options_.turnSession.value_or(""))},
                             {"turnID", JSONValue(*callTurnID_)}};
    const auto requests = *options_.workspaceControl / "Requests";
    const auto responses = *options_.workspaceControl / "Responses";
    // Written under a temporary name and renamed, so the workspace only ever sees whole files.
    const auto temporary = requests / ("." + id + ".tmp");
    // The temporary file lies in the same folder as the final one, so the rename stays within one
    // file system and does not become a copy that could be seen half written.
    support::writeFileAtomically(temporary, Codec::encode(JSONValue(request)));
    std::filesystem::rename(temporary, requests / (id + ".json"));
    // The steady clock keeps the wait at its intended length when the system time is set. The time
    // starts once the request is in place.
    const auto deadline = std::chrono::steady_clock::now() + options_.controlTimeout;
    const auto responseFile = responses / (id + ".json");
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        // An error while looking is treated as "not there yet", and the loop tries again until the
        // deadline.
        if (std::filesystem::exists(responseFile, error)) {
            // The response is limited to 65,536 bytes. It is removed after reading but before
            // decoding, so one that does not decode is not left in the folder.
            const std::string text = support::readFileSafely(responseFile, responses, 65536);
            std::filesystem::remove(responseFile, error);
            const JSONValue response = Codec::decode(text);
            const JSONValue* failure = find(response, "failure");
            // The response is passed on whole, as text and as structured content. It counts as an
            // error only if "failure" is present and not null.
            return textResult(text, response, failure != nullptr && !failure->isNull());
        }
        // Checks about twenty times a second, which keeps the answer prompt without a busy loop.
        // The server handles no other message during this wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return textResult("The workspace did not answer in time.", JSONValue(), true);
}

// The border between exceptions and answers: anything derived from std::exception becomes a tool
// result with `isError` set, so one failed call does not end the server.
JSONValue AgentToolServer::callTool(const std::string& name, const JSONValue& arguments) {
    try {
        if (name == "mirel.project.read") {
            return readProject(arguments);
        }
        if (name == "mirel.scene.apply") {
            return applySceneOperations(arguments);
        }
        // Without a control folder this test fails and the name falls through to "Unknown tool.",
        // just as `toolsList` leaves it out.
        if (options_.workspaceControl && name == "mirel.workspace.playback") {
            const JSONValue* state = find(arguments, "state");
            if (state && state->string() &&
                (*state->string() == "playing" || *state->string() == "paused")) {
                // Translates the tool's name into the kind the workspace is sent. The state has
                // already been narrowed to the two accepted words, so no other text reaches the
                // request file.
                return workspaceControl("playback.set", *state->string(), arguments);
            }
            return textResult("The playback state must be playing or paused.", JSONValue(), true);
        }
        if (options_.workspaceControl && name == "mirel.workspace.history") {
            const JSONValue* direction = find(arguments, "direction");
            // Tests for a string before comparing, so a missing, null or numeric direction gets
            // the refusal below.
            if (direction && direction->string() &&
                (*direction->string() == "undo" || *direction->string() == "redo")) {
                return workspaceControl("history.navigate", *direction->string(), arguments);
            }
            return textResult("The history direction must be undo or redo.", JSONValue(), true);
        }
        // Also the answer to an empty name, which `handleLine` passes when the call has none.
        return textResult("Unknown tool.", JSONValue(), true);
    } catch (const ProjectOperationFailure& failure) {
        // Kept ahead of the general handler so that these failures retain their code and retry
        // flag in the structured content; the one below has only a message to give.
        return failureResult(failure);
    } catch (const std::exception& failure) {
        return textResult(failure.what(), JSONValue(), true);
    }
}

std::optional<std::string> AgentToolServer::handleLine(const std::string& line) {
    JSONValue message;
    try {
        message = Codec::decode(line);
    } catch (const std::exception&) {
        // The identifier is null because it cannot be known from text that does not parse. -32700
        // is the JSON-RPC code for a parse error.
        return Codec::encode(JSONValue(
            JSONObject{{"jsonrpc", JSONValue("2.0")},
                       {"id", JSONValue()},
                       {"error", JSONValue(JSONObject{{"code", JSONValue(-32700)},
                                                      {"message", JSONValue("Parse error")}})}}));
    }
    const JSONValue* id = find(message, "id");
    const JSONValue* method = find(message, "method");
    // A notification has no "id" and a response has no "method", and JSON-RPC expects no reply to
    // either. Valid JSON that is not an object ends here too, since `find` gives null for it.
    if (id == nullptr || method == nullptr || !method->isString()) {
        return std::nullopt;  // notifications and stray responses
    }
    const JSONValue* params = find(message, "params");
    JSONValue result;
    if (*method->string() == "initialize") {
        // Agrees to whatever protocol version the client names and offers its own only when the
        // client names none.
        result = JSONValue(JSONObject{
            {"protocolVersion", params && find(*params, "protocolVersion")
                                    ? *find(*params, "protocolVersion")
                                    : JSONValue("2025-06-18")},
            {"capabilities", JSONValue(JSONObject{{"tools", JSONValue(JSONObject{})}})},
            {"serverInfo",
             JSONValue(JSONObject{{"name", JSONValue("mirel")}, {"version", JSONValue("1")}})}});
    } else if (*method->string() == "tools/list") {
        result = toolsList();
    } else if (*method->string() == "tools/call") {
        const JSONValue* name = params ? find(*params, "name") : nullptr;
        const JSONValue* arguments = params ? find(*params, "arguments") : nullptr;
        // Set anew for every call, and to nothing when the call names no turn, so the turn of an
        // earlier call cannot vouch for this one. It has to come before `callTool`, whose tools
        // read it through `turnWord`.
        callTurnID_ = codexCallTurnID(params);
        // A missing or non-string name becomes an empty one and missing arguments an empty object,
        // so the tools can report what is wrong. A tool's failure still travels under "result";
        // the JSON-RPC "error" member is kept for faults of the protocol.
        result = callTool(name && name->string() ? *name->string() : std::string(),
                          arguments ? *arguments : JSONValue(JSONObject{}));
    } else if (*method->string() == "ping") {
        result = JSONValue(JSONObject{});
    } else {
        // -32601 is the JSON-RPC code for an unknown method. The client's "id" is sent back as it
        // came, whether number or string, so the client can match the reply.
        return Codec::encode(JSONValue(JSONObject{
            {"jsonrpc", JSONValue("2.0")},
            {"id", *id},
            {"error", JSONValue(JSONObject{{"code", JSONValue(-32601)},
                                           {"message", JSONValue("Method not found")}})}}));
    }
    return Codec::encode(
        JSONValue(JSONObject{{"jsonrpc", JSONValue("2.0")}, {"id", *id}, {"result", result}}));
}

// Handles one message at a time, in the order received, which is why a single `callTurnID_` is
// enough. The end of standard input is the normal way to stop and gives exit code 0.
int AgentToolServer::run() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        // Flushed after each reply because the client is waiting on it, and output to a pipe would
        // otherwise stay in the buffer. Messages that need no reply write nothing.
        if (const auto reply = handleLine(line)) {
            std::cout << *reply << '\n' << std::flush;
        }
    }
    return 0;
}

}  // namespace mirel::agenttool
