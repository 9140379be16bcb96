#include "Mirel/AgentTool/AgentToolServer.h"

#include <iostream>
#include <thread>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::agenttool {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using Codec = scene::LosslessJSONValueCodec;

namespace {

constexpr std::uint64_t kMaximumProjectBytes = 64ull * 1024 * 1024;

JSONValue textResult(const std::string& text, JSONValue structured, bool isError = false) {
    JSONObject result{{"content", JSONValue(JSONArray{JSONValue(JSONObject{
                                      {"type", JSONValue("text")}, {"text", JSONValue(text)}})})},
                      {"isError", JSONValue(isError)}};
    if (!structured.isNull()) {
        result.set("structuredContent", std::move(structured));
    }
    return JSONValue(std::move(result));
}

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

const JSONValue* find(const JSONValue& value, std::string_view key) {
    const JSONObject* object = value.object();
    return object ? object->find(key) : nullptr;
}

}  // namespace

AgentToolServer::AgentToolServer(Options options) : options_(std::move(options)) {}

JSONValue AgentToolServer::toolsList() const {
    JSONArray tools{tool("mirel.project.read",
                         "Reads the current project: its scene document and revision.", {}, {})};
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

JSONValue AgentToolServer::readProject() const {
    const std::string text = support::readFileSafely(options_.packageFolder / "project.json",
                                                     options_.packageFolder, kMaximumProjectBytes);
    const JSONValue document = Codec::decode(text);
    JSONObject structured{{"projectID", JSONValue(options_.projectID)}, {"document", document}};
    if (const JSONValue* revision = find(document, "revision")) {
        structured.set("revision", *revision);
    }
    return textResult(text, JSONValue(std::move(structured)));
}

JSONValue AgentToolServer::workspaceControl(const std::string& kind, const std::string& value,
                                            const JSONValue& arguments) {
    const JSONValue* revision = find(arguments, "expectedRevision");
    const auto expected = revision ? revision->int64Value() : std::nullopt;
    if (!expected || *expected < 0) {
        return textResult("The expected revision is missing.", JSONValue(), true);
    }
    const std::string id = support::makeLowercaseUUIDString();
    const JSONObject request{{"id", JSONValue(id)},
                             {"projectID", JSONValue(options_.projectID)},
                             {"requestID", JSONValue("agent-" + id)},
                             {"kind", JSONValue(kind)},
                             {"expectedRevision", JSONValue::integer(*expected)},
                             {"value", JSONValue(value)}};
    const auto requests = *options_.workspaceControl / "Requests";
    const auto responses = *options_.workspaceControl / "Responses";
    // Written under a temporary name and renamed, so the workspace only ever sees whole files.
    const auto temporary = requests / ("." + id + ".tmp");
    support::writeFileAtomically(temporary, Codec::encode(JSONValue(request)));
    std::filesystem::rename(temporary, requests / (id + ".json"));
    const auto deadline = std::chrono::steady_clock::now() + options_.controlTimeout;
    const auto responseFile = responses / (id + ".json");
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::exists(responseFile, error)) {
            const std::string text = support::readFileSafely(responseFile, responses, 65536);
            std::filesystem::remove(responseFile, error);
            const JSONValue response = Codec::decode(text);
            const JSONValue* failure = find(response, "failure");
            return textResult(text, response, failure != nullptr && !failure->isNull());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return textResult("The workspace did not answer in time.", JSONValue(), true);
}

JSONValue AgentToolServer::callTool(const std::string& name, const JSONValue& arguments) {
    try {
        if (name == "mirel.project.read") {
            return readProject();
        }
        if (options_.workspaceControl && name == "mirel.workspace.playback") {
            const JSONValue* state = find(arguments, "state");
            if (state && state->string() &&
                (*state->string() == "playing" || *state->string() == "paused")) {
                return workspaceControl("playback.set", *state->string(), arguments);
            }
            return textResult("The playback state must be playing or paused.", JSONValue(), true);
        }
        if (options_.workspaceControl && name == "mirel.workspace.history") {
            const JSONValue* direction = find(arguments, "direction");
            if (direction && direction->string() &&
                (*direction->string() == "undo" || *direction->string() == "redo")) {
                return workspaceControl("history.navigate", *direction->string(), arguments);
            }
            return textResult("The history direction must be undo or redo.", JSONValue(), true);
        }
        return textResult("Unknown tool.", JSONValue(), true);
    } catch (const std::exception& failure) {
        return textResult(failure.what(), JSONValue(), true);
    }
}

std::optional<std::string> AgentToolServer::handleLine(const std::string& line) {
    JSONValue message;
    try {
        message = Codec::decode(line);
    } catch (const std::exception&) {
        return Codec::encode(JSONValue(
            JSONObject{{"jsonrpc", JSONValue("2.0")},
                       {"id", JSONValue()},
                       {"error", JSONValue(JSONObject{{"code", JSONValue(-32700)},
                                                      {"message", JSONValue("Parse error")}})}}));
    }
    const JSONValue* id = find(message, "id");
    const JSONValue* method = find(message, "method");
    if (id == nullptr || method == nullptr || !method->isString()) {
        return std::nullopt;  // notifications and stray responses
    }
    const JSONValue* params = find(message, "params");
    JSONValue result;
    if (*method->string() == "initialize") {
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
        result = callTool(name && name->string() ? *name->string() : std::string(),
                          arguments ? *arguments : JSONValue(JSONObject{}));
    } else if (*method->string() == "ping") {
        result = JSONValue(JSONObject{});
    } else {
        return Codec::encode(JSONValue(JSONObject{
            {"jsonrpc", JSONValue("2.0")},
            {"id", *id},
            {"error", JSONValue(JSONObject{{"code", JSONValue(-32601)},
                                           {"message", JSONValue("Method not found")}})}}));
    }
    return Codec::encode(
        JSONValue(JSONObject{{"jsonrpc", JSONValue("2.0")}, {"id", *id}, {"result", result}}));
}

int AgentToolServer::run() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        if (const auto reply = handleLine(line)) {
            std::cout << *reply << '\n' << std::flush;
        }
    }
    return 0;
}

}  // namespace mirel::agenttool
