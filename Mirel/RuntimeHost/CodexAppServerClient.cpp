#include "Mirel/RuntimeHost/CodexAppServerClient.h"

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/RuntimeHost/CodexAppServerCatalogMapper.h"
#include "Mirel/RuntimeHost/CodexHelperRelay.h"
#include "Mirel/RuntimeHost/CodexTurnLiveness.h"
#include "Mirel/Support/DirectoryCreation.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::runtimehost {

using namespace agent;
using Code = ProjectConversationFailure::Code;
namespace Bounds = ProjectConversationBounds;

namespace {

constexpr std::chrono::seconds kSubscriberPatience{30};

bool isCodexIdentifier(const JSONValue* value) {
    return value != nullptr && value->isString() && !value->string()->empty() &&
           value->string()->find('\n') == std::string::npos &&
           support::graphemeClusterCount(*value->string()) <= 256;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

ProjectConversationFailure approvalGone() {
    return {Code::approvalNotFound, "The Codex approval request is no longer available.", false,
            true, "Refresh the conversation before responding."};
}

// A turn that lost a message over the line limit (`limit` bytes).
ProjectConversationFailure lostMessageFailure(std::int64_t limit) {
    const std::string size = limit >= 1048576 && limit % 1048576 == 0
                                 ? std::to_string(limit / 1048576) + " MiB"
                                 : std::to_string(limit) + " bytes";
    return {Code::runtimeProtocolError,
            "Codex sent a message larger than " + size + ", so the answer is incomplete.", true,
            false, "Ask for a shorter answer, or split the request into smaller steps."};
}

// What a turn/completed of a turn that did not fail carries when one of its messages was lost to
// the line limit: a note under the turn's answer, not a failure.
ProjectConversationFailure lostMessageNote(std::int64_t limit) {
    ProjectConversationFailure note = lostMessageFailure(limit);
    const std::string incomplete = ", so the answer is incomplete.";
    note.message.replace(note.message.size() - incomplete.size(), incomplete.size(),
                         ", so part of this turn is not shown.");
    note.projectUnchanged = false;
    return note;
}

// How many lines, and how many bytes of them, of an ended turn are held while a turn/start waits
// for an answer that may revive it.
constexpr std::size_t kMaximumLinesHeldForStart = 4096;
constexpr std::size_t kMaximumBytesHeldForStart = 16u * 1024 * 1024;

// About how many bytes `value` took on the wire: its texts and a few for each member.
std::size_t approximateWireBytes(const JSONValue& value) {
    if (const std::string* text = value.string()) {
        return text->size() + 2;
    }
    std::size_t bytes = 8;
    if (const JSONObject* members = value.object()) {
        for (const auto& [key, member] : *members) {
            bytes += key.size() + 4 + approximateWireBytes(member);
        }
    } else if (const JSONArray* elements = value.array()) {
        for (const JSONValue& element : *elements) {
            bytes += 1 + approximateWireBytes(element);
        }
    }
    return bytes;
}

// Keeps a bounded prefix of each assistant message a turn streams, by item.
void keepStreamedText(std::map<std::string, std::string>& byItem, const CodexMappedEvent& event) {
    if (!event.itemID || !event.text) {
        return;
    }
    // A few messages stream at once at most; more are not kept.
    if (byItem.count(*event.itemID) == 0 && byItem.size() >= 16) {
        return;
    }
    std::string& kept = byItem[*event.itemID];
    const std::size_t room =
        Bounds::kMaximumMessageBytes - std::min(kept.size(), Bounds::kMaximumMessageBytes);
    const std::string& delta = *event.text;
    if (delta.size() <= room) {
        kept += delta;
        return;
    }
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(delta[cut]) & 0xC0) == 0x80) {
        --cut;  // never split a UTF-8 sequence
    }
    kept.append(delta, 0, cut);
}

// Codex's refusal of an interrupt because the turn is over: an invalid request that says so.
bool saysTurnNotActive(const CodexRPCErrorPayload& error) {
    const std::string message = lowercased(error.message);
    return error.code == -32600 && (message.find("no active turn") != std::string::npos ||
                                    message.find("not active") != std::string::npos ||
                                    message.find("no such turn") != std::string::npos ||
                                    message.find("not found") != std::string::npos);
}

ProjectConversationFailure responseMismatch() {
    return {Code::approvalNotFound,
            "The response does not match the pending choice or approval request.", false, true,
            "Review every choice and submit one of its available responses."};
}

// A wire answer: a result, or an error code and message.
struct WireAnswer {
    std::optional<JSONValue> result;
    std::int64_t errorCode = 0;
    std::string errorMessage;
};

// The answer that turns a request down and grants nothing, in the shape its method takes: what
// the host sends for every request still open of a turn it ends itself.
WireAnswer refusingAnswer(const CodexApprovalResponseShape& shape) {
    WireAnswer answer;
    if (std::holds_alternative<CodexDecisionShape>(shape)) {
        answer.result = JSONValue(JSONObject{{"decision", JSONValue("cancel")}});
    } else if (std::holds_alternative<CodexMCPToolElicitationShape>(shape)) {
        answer.result =
            JSONValue(JSONObject{{"action", JSONValue("cancel")}, {"content", JSONValue()}});
    } else if (std::holds_alternative<CodexPermissionsShape>(shape)) {
        answer.result = JSONValue(JSONObject{{"permissions", JSONValue(JSONObject{})}});
    } else {
        answer.errorCode = -32800;
        answer.errorMessage = "The user cancelled this request.";
    }
    return answer;
}

JSONValue choiceResult(const std::vector<ConversationChoiceResponse>& answers,
                       const std::vector<ConversationChoiceRequest>& requests) {
    std::map<std::string, const ConversationChoiceResponse*> byRequest;
    for (const auto& answer : answers) {
        if (!byRequest.emplace(answer.requestID, &answer).second) {
            throw responseMismatch();
        }
    }
    if (byRequest.size() != requests.size()) {
        throw responseMismatch();
    }
    JSONObject result;
    for (const auto& request : requests) {
        const auto found = byRequest.find(request.id);
        if (found == byRequest.end()) {
            throw responseMismatch();
        }
        const ConversationChoiceResponse& answer = *found->second;
        JSONArray strings;
        for (const std::string& selected : answer.selectedOptionIDs) {
            const auto option = std::find_if(request.options.begin(), request.options.end(),
                                             [&](const ConversationChoiceOption& candidate) {
                                                 return candidate.id == selected;
                                             });
            if (option == request.options.end()) {
                throw responseMismatch();
            }
            strings.push_back(JSONValue(option->label));
        }
        if (answer.customResponse && !request.allowsCustomResponse) {
            throw responseMismatch();
        }
        const auto count = static_cast<std::int64_t>(answer.selectedOptionIDs.size() +
                                                     (answer.customResponse ? 1 : 0));
        if (count < request.minimumSelectionCount || count > request.maximumSelectionCount) {
            throw responseMismatch();
        }
        if (answer.customResponse) {
            strings.push_back(JSONValue(*answer.customResponse));
        }
        result.set(request.id, JSONValue(JSONObject{{"answers", JSONValue(std::move(strings))}}));
    }
    return JSONValue(JSONObject{{"answers", JSONValue(std::move(result))}});
}

}  // namespace

CodexAppServerClient::CodexAppServerClient(CodexAppServerConfiguration configuration)
    : configuration_(std::move(configuration)) {
    if (configuration_.helperRelaySocket && configuration_.turnSession) {
        CodexHelperRelay::shared().allow(
            *configuration_.turnSession,
            {configuration_.mcpServer.executable, configuration_.mcpServer.arguments,
             configuration_.mcpServer.workingDirectory.value_or(configuration_.projectDirectory)});
    }
}

void CodexAppServerClient::endStrayProcesses() {
    std::shared_ptr<CodexAgentBounds> bounds;
    {
        std::lock_guard lock(mutex_);
        bounds = bounds_;
    }
    if (bounds) {
        bounds->endStrayProcesses();
    }
}

void CodexAppServerClient::stopDeliveries() {
    std::lock_guard lock(deliveryStopMutex_);
    deliveryStop_.request_stop();
}

CodexAppServerClient::~CodexAppServerClient() {
    stopDeliveries();
    if (transport_) {
        transport_->close(
            ProjectConversationFailure(Code::cancelled, "The Codex connection was closed.", true,
                                       false, "Reconnect Codex before starting another turn."),
            false);
    }
    // The session is over: its word goes with it (a session the host does not know is not live).
    if (configuration_.turnSession) {
        CodexHelperRelay::shared().withdraw(*configuration_.turnSession);
        CodexTurnLiveness::shared().remove(*configuration_.turnSession);
        if (writtenTurnMarker_ && configuration_.projectLockFile) {
            std::error_code ignored;
            std::filesystem::remove(configuration_.projectLockFile->parent_path() /
                                        agenttool::agentTurnMarkerFileName(
                                            configuration_.projectID, *configuration_.turnSession),
                                    ignored);
        }
        // The session's own lock file goes too, removed while still held and after its marker:
        // no one reads the session as live meanwhile, and the library's lock folder keeps no
        // file of each session that ever ran.
        if (hostLock_) {
            std::error_code ignored;
            std::filesystem::remove(hostLock_->path(), ignored);
            hostLock_.reset();
        }
    }
}

std::optional<int> CodexAppServerClient::processID() {
    std::lock_guard lock(mutex_);
    if (transport_ && transport_->isRunning()) {
        return transport_->process()->pid();
    }
    return std::nullopt;
}

void CodexAppServerClient::setTurnStartAnsweredForTesting(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    turnStartAnsweredForTesting_ = std::move(hook);
}

void CodexAppServerClient::validateProject(const std::string& projectID) const {
    Bounds::validateProjectID(projectID);
    if (projectID != configuration_.projectID) {
        throw ProjectConversationFailure(Code::invalidProjectID,
                                         "The Codex connector belongs to a different project.",
                                         false, true, "Open the requested project and retry.");
    }
}

bool CodexAppServerClient::proxyConfigured() const {
    return configuration_.proxyEnvironment && configuration_.proxyEnvironment->hasProxy();
}

ProjectConversationFailure CodexAppServerClient::mapped(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectConversationFailure& failure) {
        return failure;
    } catch (const support::OperationCancelled&) {
        return {Code::cancelled, "The Codex operation was cancelled.", true, !turnActive_,
                "Retry when ready."};
    } catch (...) {
        return {Code::runtimeUnavailable, "Mirel could not start or communicate with Codex.", true,
                !turnActive_, "Check the local Codex installation and retry."};
    }
}

ProjectConversationFailure CodexAppServerClient::timeoutFailure(const std::string& method) const {
    const std::string suffix = proxyConfigured() ? " A network proxy is configured." : "";
    const std::string action =
        proxyConfigured() ? "Check the system proxy and local Codex connection, then retry."
                          : "Check the local Codex connection and retry.";
    if (method == "initialize") {
        return {Code::runtimeRequestTimedOut, "Codex did not finish starting before the timeout.",
                true, true, "Check the local Codex installation and retry."};
    }
    if (method == "account/read") {
        return {Code::runtimeRequestTimedOut, "The Codex account check timed out." + suffix, true,
                true, action};
    }
    if (method == "model/list") {
        return {Code::runtimeRequestTimedOut, "Loading the Codex model list timed out." + suffix,
                true, true, action};
    }
    return {Code::operationOutcomeUnknown,
            "Codex did not confirm whether the request completed before timing out." + suffix,
            false, false,
            "Reconnect Codex, check whether the project already has the change, and retry only if "
            "needed."};
}

CodexRPCTransportTexts CodexAppServerClient::transportTexts() {
    // Texts read the turn flag when a failure is built ("project unchanged" only without a turn).
    auto protocol = [this](std::string message) {
        return ProjectConversationFailure(Code::runtimeProtocolError, std::move(message), true,
                                          !turnActive_, "Restart Codex and retry.");
    };
    CodexRPCTransportTexts texts;
    texts.notRunning = [this] {
        return ProjectConversationFailure(Code::runtimeUnavailable,
                                          "The Codex process is not running.", true, !turnActive_,
                                          "Reconnect Codex and retry.");
    };
    texts.requestTooLarge = [this] {
        return ProjectConversationFailure(Code::runtimeProtocolError,
                                          "The Codex request is too large.", false, !turnActive_,
                                          "Reduce the request size and retry.");
    };
    texts.endOfFile = [this] {
        return ProjectConversationFailure(Code::runtimeUnavailable,
                                          "The Codex connection closed unexpectedly.", true,
                                          !turnActive_, "Restart Codex and retry.");
    };
    texts.readError = [protocol] {
        return protocol("Mirel could not read the Codex event stream.");
    };
    texts.oversized = [this] {
        return ProjectConversationFailure(Code::runtimeProtocolError,
                                          "Codex produced an oversized JSON message.", false,
                                          !turnActive_, "Ask for a smaller result and retry.");
    };
    texts.invalidLine = [protocol](const ProjectConversationFailure* thrown) {
        return protocol(thrown ? prefixCharacters(thrown->message, 4000)
                               : "Codex produced an invalid JSON message.");
    };
    texts.errorResponse = [this](const CodexRPCErrorPayload& error) {
        const bool retryable = error.code == -32001;
        if (proxyConfigured() && lowercased(error.message).find("proxy") != std::string::npos) {
            return ProjectConversationFailure(
                Code::runtimeProxyUnavailable,
                "Codex could not connect through the configured network proxy.", retryable,
                !turnActive_, "Check the system proxy settings and retry.");
        }
        return ProjectConversationFailure(Code::runtimeProtocolError,
                                          prefixCharacters(error.message, 4000), retryable,
                                          !turnActive_, "Review the Codex installation and retry.");
    };
    texts.exited = [this](int status) {
        return ProjectConversationFailure(
            Code::runtimeUnavailable,
            status == 0 ? "The Codex process exited." : "The Codex process exited with an error.",
            true, !turnActive_, "Restart Codex and retry.");
    };
    return texts;
}

agent::RuntimeConnectResult CodexAppServerClient::connect(const RuntimeConnectRequest& request,
                                                          std::stop_token stop) {
    validateProject(request.projectID);
    std::promise<RuntimeConnectResult> promise;
    {
        std::unique_lock lock(mutex_);
        if (state_ == State::connected) {
            return {configuration_.projectID, AgentRuntimeID::codex, kRuntimeProtocolVersion};
        }
        if (connectionTask_) {
            auto task = *connectionTask_;
            lock.unlock();
            return task.get();
        }
        if (state_ == State::shuttingDown) {
            throw ProjectConversationFailure(Code::cancelled, "The Codex connection was closed.",
                                             true, false,
                                             "Reconnect Codex before starting another turn.");
        }
        state_ = State::connecting;
        connectionTask_ = promise.get_future().share();
        std::lock_guard delivery(deliveryStopMutex_);
        if (deliveryStop_.stop_requested()) {
            deliveryStop_ = std::stop_source();
        }
    }
    try {
        const RuntimeConnectResult result = establish(stop);
        {
            std::lock_guard lock(mutex_);
            connectionTask_.reset();
        }
        promise.set_value(result);
        return result;
    } catch (...) {
        const ProjectConversationFailure failure = mapped(std::current_exception());
        std::shared_ptr<CodexRPCProcess> transport;
        {
            std::lock_guard lock(mutex_);
            connectionTask_.reset();
            if (state_ != State::shuttingDown) {
                state_ = State::disconnected;
            }
            transport = std::move(transport_);
        }
        if (transport) {
            transport->close(failure, true);
        }
        promise.set_exception(std::make_exception_ptr(failure));
        throw failure;
    }
}

agent::RuntimeConnectResult CodexAppServerClient::establish(std::stop_token stop) {
    configuration_.validate();
    support::throwIfCancelled(stop);
    auto launch = CodexRPCProcess::appServerLaunch(configuration_.codexExecutable,
                                                   configuration_.projectDirectory,
                                                   configuration_.proxyEnvironment);
    if (configuration_.boundsLauncher) {
        // Codex never starts where it could write the project library.
        const auto missing = CodexAgentBounds::missing();
        if (missing == CodexAgentBounds::Missing::user) {
            throw ProjectConversationFailure(
                Code::runtimeUnavailable,
                "This system does not let Mirel keep Codex away from your projects (user "
                "namespaces are turned off), so Mirel did not start Codex.",
                false, false, "Allow unprivileged user namespaces, then reconnect Codex.");
        }
        if (missing == CodexAgentBounds::Missing::network) {
            throw ProjectConversationFailure(
                Code::runtimeUnavailable,
                "This system does not let Mirel keep Codex away from your computer's own services "
                "(network namespaces are turned off), so Mirel did not start Codex.",
                false, false, "Allow unprivileged network namespaces, then reconnect Codex.");
        }
        launch = CodexAgentBounds::bounded(
            launch, *configuration_.boundsLauncher, configuration_.readOnlyFolders,
            configuration_.keptRuntimeFolders, configuration_.sealedFolders,
            configuration_.loopbackEndpoints);
    }
    auto transport = CodexRPCProcess::start(
        launch, static_cast<std::size_t>(configuration_.maximumJSONLineBytes), transportTexts(),
        weak_from_this());
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::shuttingDown) {
            transport->close(
                ProjectConversationFailure(Code::cancelled, "The Codex operation was cancelled.",
                                           true, true, "Retry when ready."),
                true);
            throw support::OperationCancelled();
        }
        transport_ = transport;
        publishTurnStateLocked(true);  // live only for a turn/start that waits
    }
    request("initialize",
            codexInitializeParams(configuration_.clientName, configuration_.clientTitle,
                                  configuration_.clientVersion,
                                  configuration_.enableExperimentalApprovals),
            stop);
    transport->writeLine(encodeCodexNotification("initialized", JSONValue(JSONObject{})));
    std::shared_ptr<CodexAgentBounds> bounds;
    if (configuration_.boundsLauncher) {
        // Before any turn: what runs in the namespace now is Codex's own.
        bounds = std::make_shared<CodexAgentBounds>(transport->process()->pid(),
                                                    configuration_.mcpServer.executable);
        bounds->recordCodexProcesses();
    }
    std::lock_guard lock(mutex_);
    bounds_ = bounds;
    if (state_ != State::connecting || transport_ != transport) {
        throw ProjectConversationFailure(Code::cancelled, "The Codex connection was closed.", true,
                                         false, "Reconnect Codex before starting another turn.");
    }
    state_ = State::connected;
    CodexMappedEvent connected;
    connected.kind = ProjectConversationEventKind::runtimeConnected;
    connected.threadID = threadID_;
    emitLocked(connected);
    return {configuration_.projectID, AgentRuntimeID::codex, kRuntimeProtocolVersion};
}

JSONValue CodexAppServerClient::request(const std::string& method, const JSONValue& params,
                                        std::stop_token stop,
                                        std::shared_ptr<CodexRPCProcess>* sentOn) {
    std::shared_ptr<CodexRPCProcess> transport;
    {
        std::lock_guard lock(mutex_);
        transport = transport_;
    }
    if (sentOn != nullptr) {
        *sentOn = transport;
    }
    if (!transport) {
        throw transportTexts().notRunning();
    }
    try {
        return transport->sendRequest(method, params,
                                      std::chrono::seconds(configuration_.requestTimeoutSeconds),
                                      std::move(stop));
    } catch (const CodexRequestTimedOut& timedOut) {
        const ProjectConversationFailure failure = timeoutFailure(timedOut.method);
        if (failure.code == Code::operationOutcomeUnknown) {
            std::lock_guard lock(mutex_);
            if (transport_ == transport) {
                disconnectLocked(failure);
            }
        }
        throw failure;
    } catch (const std::system_error&) {
        throw mapped(std::current_exception());
    }
}

agent::AgentRuntimeAccount CodexAppServerClient::readAccount(
    const RuntimeAccountReadRequest& request, std::stop_token stop) {
    validateProject(request.projectID);
    connect({configuration_.projectID}, stop);
    const JSONValue result = this->request(
        "account/read", JSONValue(JSONObject{{"refreshToken", JSONValue(request.refreshToken)}}),
        stop);
    return CodexAppServerCatalogMapper::account(result);
}

agent::RuntimeModelListResult CodexAppServerClient::listModels(
    const RuntimeModelListRequest& request, std::stop_token stop) {
    validateProject(request.projectID);
    Bounds::validateModelList(request);
    connect({configuration_.projectID}, stop);
    JSONObject params{{"limit", JSONValue(static_cast<double>(request.limit))},
                      {"includeHidden", JSONValue(request.includeHidden)}};
    if (request.cursor) {
        params.set("cursor", JSONValue(*request.cursor));
    }
    const CodexModelPage page = CodexAppServerCatalogMapper::modelPage(
        this->request("model/list", JSONValue(params), stop));
    return {configuration_.projectID, AgentRuntimeID::codex, page.models, page.nextCursor};
}

JSONValue CodexAppServerClient::threadParameters(const std::optional<std::string>& modelID) const {
    JSONObject params{
        {"cwd", JSONValue(configuration_.projectDirectory.string())},
        {"approvalPolicy", JSONValue("on-request")},
        {"sandbox", JSONValue("read-only")},
        {"developerInstructions", JSONValue(configuration_.developerInstructions)},
        {"config", configuration_.threadConfig()},
    };
    if (modelID) {
        params.set("model", JSONValue(*modelID));
    }
    return JSONValue(std::move(params));
}

std::string CodexAppServerClient::prepareThread(const RuntimeTurnStartRequest& request,
                                                std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (threadID_) {
            if (request.existingThreadID && *request.existingThreadID != *threadID_) {
                throw ProjectConversationFailure(
                    Code::runtimeProtocolError,
                    "The stored Codex thread does not match this connection.", true, !turnActive_,
                    "Restart Codex and retry.");
            }
            return *threadID_;
        }
    }
    JSONObject params = *threadParameters(request.modelID).object();
    if (request.existingThreadID) {
        JSONObject resume = params;
        resume.set("threadId", JSONValue(*request.existingThreadID));
        try {
            return openThread("thread/resume", std::move(resume), stop);
        } catch (const ProjectConversationFailure& failure) {
            // Codex refused the stored thread, or answered beyond the line limit (a thread grows
            // with every turn): the project goes on in a fresh thread instead of failing every
            // message from now on. Failures that may pass (time-outs, a lost connection, a busy
            // server) are reported as they are.
            std::lock_guard lock(mutex_);
            if (failure.code != Code::runtimeProtocolError || failure.retryable || !transport_ ||
                !transport_->isRunning()) {
                throw;
            }
        }
    }
    params.set("serviceName", JSONValue(configuration_.clientName));
    return openThread("thread/start", std::move(params), stop);
}

std::string CodexAppServerClient::openThread(const std::string& method, JSONObject params,
                                             std::stop_token stop) {
    const JSONValue result = this->request(method, JSONValue(std::move(params)), stop);
    const JSONValue* thread = member(result, "thread");
    const JSONValue* id = thread ? member(*thread, "id") : nullptr;
    if (!isCodexIdentifier(id)) {
        throw ProjectConversationFailure(Code::runtimeProtocolError,
                                         "Codex returned an invalid thread response.", true,
                                         !turnActive_, "Restart Codex and retry.");
    }
    std::lock_guard lock(mutex_);
    threadID_ = *id->string();
    return *threadID_;
}

agent::RuntimeTurnStartResult CodexAppServerClient::startTurn(
    const RuntimeTurnStartRequest& request, std::stop_token stop) {
    validateProject(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeTurnInput(request.text, request.imageInputs);
    Bounds::validateOptionalRuntimeToken(request.existingThreadID, Code::runtimeProtocolError);
    Bounds::validateOptionalRuntimeToken(request.modelID, Code::invalidModel);
    Bounds::validateOptionalRuntimeToken(request.reasoningEffort, Code::invalidModel);
    std::function<void()> answered;
    {
        std::lock_guard lock(mutex_);
        answered = turnStartAnsweredForTesting_;
        if (activeTurnID_ || turnStartInProgress_) {
            throw ProjectConversationFailure(
                Code::conversationBusy, "This project already has an active Codex turn.", false,
                true, "Stop or wait for the current turn before starting another.");
        }
        turnStartInProgress_ = true;
        streamedText_.clear();
        abandonedItems_.clear();
        activeTurnLostMessage_ = false;
        // Live before Codex hears of the turn: its first tool call may come before the answer.
        // Until the answer names the turn, a call of any turn this host has known is refused.
        publishTurnStateLocked(true);
    }
    struct ClearInProgress {
        CodexAppServerClient* client;
        ~ClearInProgress() {
            std::lock_guard lock(client->mutex_);
            client->turnStartInProgress_ = false;
            client->heldForStart_.clear();
            client->heldForStartBytes_ = 0;
            client->heldForStartOverflowed_ = false;
            client->heldStreamedText_.clear();
            if (!client->activeTurnID_) {
                client->publishTurnStateLocked(false);
            }
        }
    } clear{this};

    connect({configuration_.projectID}, stop);
    const std::string thread = prepareThread(request, stop);
    JSONArray input;
    if (!request.text.empty()) {
        input.push_back(
            JSONValue(JSONObject{{"type", JSONValue("text")}, {"text", JSONValue(request.text)}}));
    }
    for (const auto& image : request.imageInputs) {
        input.push_back(
            JSONValue(JSONObject{{"type", JSONValue("image")}, {"url", JSONValue(image.dataURL)}}));
    }
    JSONObject params{
        {"threadId", JSONValue(thread)},
        {"clientUserMessageId", JSONValue(request.requestID)},
        {"input", JSONValue(std::move(input))},
        {"approvalPolicy", JSONValue("on-request")},
        {"sandboxPolicy", JSONValue(JSONObject{{"type", JSONValue("readOnly")},
                                               {"networkAccess", JSONValue(true)}})},
        {"summary", JSONValue("none")},
    };
    if (request.modelID) {
        params.set("model", JSONValue(*request.modelID));
    }
    if (request.reasoningEffort) {
        params.set("effort", JSONValue(*request.reasoningEffort));
    }
    std::shared_ptr<CodexRPCProcess> sentOn;
    const JSONValue result =
        this->request("turn/start", JSONValue(std::move(params)), stop, &sentOn);
    if (answered) {
        answered();
    }
    const JSONValue* turn = member(result, "turn");
    const JSONValue* turnID = turn ? member(*turn, "id") : nullptr;
    if (!isCodexIdentifier(turnID)) {
        throw ProjectConversationFailure(Code::runtimeProtocolError,
                                         "Codex returned an invalid turn response.", true,
                                         !turnActive_, "Restart Codex and retry.");
    }
    std::lock_guard lock(mutex_);
    const std::string turnIdentifier = *turnID->string();
    const RuntimeTurnStartResult started{
        configuration_.projectID, request.requestID,
        AgentRuntimeID::codex,    thread,
        turnIdentifier,           std::chrono::system_clock::now()};
    if (transport_ != sentOn) {
        // The connection ended (Codex exited) after the answer was read and before this caller
        // woke: its end already ended the turn and left none live. Recording the answer now would
        // keep a turn no Codex runs, and every later message would be refused as busy.
        return started;
    }
    threadID_ = thread;
    const auto endedHere =
        std::find(turnsEndedHere_.begin(), turnsEndedHere_.end(), turnIdentifier);
    const bool revived = endedHere != turnsEndedHere_.end();
    if (revived) {
        // Codex still ran the turn this host had ended, and added the message to it: that turn
        // is live again, so its answer and its end reach the turn this message starts.
        turnsEndedHere_.erase(endedHere);
        std::erase(endedTurnIDs_, turnIdentifier);
    }
    if (std::find(endedTurnIDs_.begin(), endedTurnIDs_.end(), turnIdentifier) ==
        endedTurnIDs_.end()) {
        activeTurnID_ = turnIdentifier;
        turnActive_ = true;
        rememberLiveTurnLocked();
    }
    if (revived && heldForStartOverflowed_) {
        // Codex said more of the joined turn than could be held, its end perhaps among it: the
        // turn cannot be followed, so it ends here as disconnected with the text it streamed, and
        // Codex, stopped, changes nothing more.
        streamedText_ = std::move(heldStreamedText_);
        heldStreamedText_.clear();
        disconnectLocked(ProjectConversationFailure(
            Code::runtimeUnavailable,
            "Codex said more about the running turn than Mirel could hold, so the connection was "
            "closed.",
            true, false, "Check the project, then send the message again."));
    } else if (revived) {
        // What Codex said of the revived turn before this answer was handled (the reader thread
        // reads on while this caller wakes) is handled now, in its order.
        auto held = std::move(heldForStart_);
        heldForStart_.clear();
        for (const auto& [method, params] : held) {
            handleNotificationLocked(method, params);
        }
    }
    return started;
}

agent::RuntimeTurnSteerResult CodexAppServerClient::steerTurn(
    const RuntimeTurnSteerRequest& request, std::stop_token stop) {
    validateProject(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.threadID, Code::runtimeProtocolError);
    Bounds::validateRuntimeToken(request.turnID, Code::runtimeProtocolError);
    Bounds::validateRuntimeTurnInput(request.text, {});
    {
        std::lock_guard lock(mutex_);
        if (!threadID_ || !activeTurnID_ || request.threadID != *threadID_ ||
            request.turnID != *activeTurnID_ || turnStartInProgress_) {
            throw ProjectConversationFailure(
                Code::turnNotActive, "The requested Codex turn cannot accept guidance.", false,
                true, "Wait for the current step to finish or start a new turn.");
        }
    }
    JSONValue result;
    try {
        result = this->request(
            "turn/steer",
            JSONValue(JSONObject{
                {"threadId", JSONValue(request.threadID)},
                {"expectedTurnId", JSONValue(request.turnID)},
                {"clientUserMessageId", JSONValue(request.requestID)},
                {"input", JSONValue(JSONArray{JSONValue(JSONObject{
                              {"type", JSONValue("text")}, {"text", JSONValue(request.text)}})})}}),
            stop);
    } catch (const CodexErrorAnswer& refusal) {
        // Codex refused the guidance: it ran nothing of it. When the turn ended meanwhile (or
        // Codex says it runs no such turn), the guidance could not join it, which is said so;
        // any other refusal is reported as Codex gave it.
        std::lock_guard lock(mutex_);
        if (activeTurnID_ != request.turnID || saysTurnNotActive(refusal.wireError)) {
            throw ProjectConversationFailure(
                Code::turnNotActive, "The requested Codex turn cannot accept guidance.", false,
                true, "Wait for the current step to finish or start a new turn.");
        }
        ProjectConversationFailure refused = refusal;
        refused.projectUnchanged = true;
        throw refused;
    }
    const std::string* turnID = stringMember(result, "turnId");
    if (turnID == nullptr || *turnID != request.turnID) {
        throw ProjectConversationFailure(Code::runtimeProtocolError,
                                         "Codex returned an invalid turn guidance response.", true,
                                         !turnActive_, "Restart Codex and retry.");
    }
    return {configuration_.projectID, request.requestID, request.turnID, true};
}

agent::RuntimeTurnInterruptResult CodexAppServerClient::interruptTurn(
    const RuntimeTurnInterruptRequest& request, std::stop_token stop) {
    validateProject(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.threadID, Code::runtimeProtocolError);
    Bounds::validateRuntimeToken(request.turnID, Code::runtimeProtocolError);
    {
        std::lock_guard lock(mutex_);
        if (!threadID_ || !activeTurnID_ || request.threadID != *threadID_ ||
            request.turnID != *activeTurnID_) {
            // Codex has ended it: its end is on its way to the application, perhaps still held
            // for the project lock, so the stop is taken and the turn is not ended early.
            if (threadID_ && request.threadID == *threadID_ &&
                std::find(endedTurnIDs_.begin(), endedTurnIDs_.end(), request.turnID) !=
                    endedTurnIDs_.end()) {
                return {configuration_.projectID, request.requestID, request.turnID, true};
            }
            throw ProjectConversationFailure(Code::turnNotActive,
                                             "The requested Codex turn is no longer active.", false,
                                             true, "Refresh the conversation and retry.");
        }
        interruptAskedTurnID_ = request.turnID;
    }
    try {
        this->request("turn/interrupt",
                      JSONValue(JSONObject{{"threadId", JSONValue(request.threadID)},
                                           {"turnId", JSONValue(request.turnID)}}),
                      stop);
    } catch (const CodexErrorAnswer& refusal) {
        // Only an answer saying Codex runs no such turn (as after an end it sent in a line too
        // large to read) ends the turn here, as cancelled. Any other refusal (a busy server above
        // all) leaves the turn running in Codex, so it stays live and Stop may be tried again.
        std::lock_guard lock(mutex_);
        if (activeTurnID_ != request.turnID || !saysTurnNotActive(refusal.wireError)) {
            return {configuration_.projectID, request.requestID, request.turnID, false};
        }
        CodexMappedEvent cancelled;
        cancelled.kind = ProjectConversationEventKind::turnCompleted;
        cancelled.threadID = request.threadID;
        cancelled.turnID = request.turnID;
        cancelled.turnState = ProjectConversationTurnState::cancelled;
        endTurnHereLocked(cancelled);
        return {configuration_.projectID, request.requestID, request.turnID, true};
    }
    std::lock_guard lock(mutex_);
    if (activeTurnID_ == request.turnID) {
        interruptedTurnID_ = request.turnID;
    }
    return {configuration_.projectID, request.requestID, request.turnID, true};
}

agent::RuntimeApprovalResponseResult CodexAppServerClient::respondToApproval(
    const RuntimeApprovalResponseRequest& request, std::stop_token) {
    validateProject(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.approvalID, Code::runtimeProtocolError);
    Bounds::validateApprovalResponse(request.response);
    std::shared_ptr<CodexRPCProcess> transport;
    PendingApproval pending;
    {
        std::lock_guard lock(mutex_);
        const auto found = pendingApprovals_.find(request.approvalID);
        if (found == pendingApprovals_.end() || !activeTurnID_ ||
            found->second.turnID != *activeTurnID_) {
            throw approvalGone();
        }
        // Once Stop was taken the turn grants nothing more: until Codex reports its end, only a
        // refusal of the request reaches Codex.
        const auto* refusal = std::get_if<RuntimeApprovalDecision>(&request.response.value);
        if (interruptedTurnID_ == found->second.turnID &&
            !(refusal && (*refusal == RuntimeApprovalDecision::decline ||
                          *refusal == RuntimeApprovalDecision::cancel))) {
            throw approvalGone();
        }
        pending = found->second;
        transport = transport_;
    }
    WireAnswer answer;
    const auto* decision = std::get_if<RuntimeApprovalDecision>(&request.response.value);
    const bool offered =
        decision && std::find(pending.availableDecisions.begin(), pending.availableDecisions.end(),
                              *decision) != pending.availableDecisions.end();
    if (std::holds_alternative<CodexDecisionShape>(pending.responseShape)) {
        if (!offered) {
            throw responseMismatch();
        }
        static const char* kWire[] = {"accept", "acceptForSession", "decline", "cancel"};
        answer.result =
            JSONValue(JSONObject{{"decision", JSONValue(kWire[static_cast<int>(*decision)])}});
    } else if (std::holds_alternative<CodexMCPToolElicitationShape>(pending.responseShape)) {
        if (!offered || *decision == RuntimeApprovalDecision::acceptForSession) {
            throw responseMismatch();
        }
        if (*decision == RuntimeApprovalDecision::accept) {
            answer.result = JSONValue(
                JSONObject{{"action", JSONValue("accept")}, {"content", JSONValue(JSONObject{})}});
        } else {
            answer.result = JSONValue(JSONObject{
                {"action",
                 JSONValue(*decision == RuntimeApprovalDecision::decline ? "decline" : "cancel")},
                {"content", JSONValue()}});
        }
    } else if (const auto* permissions =
                   std::get_if<CodexPermissionsShape>(&pending.responseShape)) {
        // Only what the card offered: a grant for the session (never offered) is refused, not
        // given on the caller's word.
        if (decision == nullptr || !offered) {
            throw responseMismatch();
        }
        if (*decision == RuntimeApprovalDecision::accept ||
            *decision == RuntimeApprovalDecision::acceptForSession) {
            answer.result = JSONValue(JSONObject{
                {"permissions", permissions->profile},
                {"scope",
                 JSONValue(*decision == RuntimeApprovalDecision::accept ? "turn" : "session")}});
        } else {
            // Nothing granted, in the answer's own shape: the real CLI (0.177.3, measured) takes
            // it, as it takes an error, as an empty grant, and the turn goes on.
            answer.result = JSONValue(JSONObject{{"permissions", JSONValue(JSONObject{})}});
        }
    } else {
        const auto& shape = std::get<CodexUserInputShape>(pending.responseShape);
        if (const auto* answers =
                std::get_if<std::vector<ConversationChoiceResponse>>(&request.response.value)) {
            answer.result = choiceResult(*answers, shape.requests);
        } else if (*decision == RuntimeApprovalDecision::cancel) {
            answer.errorCode = -32800;
            answer.errorMessage = "The user cancelled this request.";
        } else {
            throw responseMismatch();
        }
    }
    if (!transport) {
        throw transportTexts().notRunning();
    }
    if (answer.result) {
        transport->writeLine(encodeCodexResult(pending.wireID, *answer.result));
    } else {
        transport->writeLine(encodeCodexError(
            pending.wireID, {answer.errorCode, answer.errorMessage, std::nullopt}));
    }
    std::lock_guard lock(mutex_);
    pendingApprovals_.erase(request.approvalID);
    const auto remaining =
        std::count_if(pendingApprovals_.begin(), pendingApprovals_.end(),
                      [&](const auto& entry) { return entry.second.turnID == pending.turnID; });
    return {configuration_.projectID, request.requestID, request.approvalID, true,
            static_cast<std::int64_t>(remaining)};
}

std::shared_ptr<ConversationEventStream> CodexAppServerClient::eventStream(
    const ObserveProjectConversationEventsRequest& request) {
    auto stream = std::make_shared<ConversationEventStream>(512);
    if (request.projectID != configuration_.projectID) {
        stream->finish();
        return stream;
    }
    const std::string id = support::makeLowercaseUUIDString();
    {
        std::lock_guard lock(mutex_);
        eventSubscribers_[id] = stream;
    }
    std::weak_ptr<CodexAppServerClient> weak = weak_from_this();
    stream->setOnTermination([weak, id] {
        if (auto client = weak.lock()) {
            std::lock_guard lock(client->mutex_);
            client->eventSubscribers_.erase(id);
        }
    });
    return stream;
}

void CodexAppServerClient::shutdown() {
    std::shared_ptr<CodexRPCProcess> transport;
    ConversationEventSubscribers subscribers;
    stopDeliveries();
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::shuttingDown) {
            return;
        }
        state_ = State::shuttingDown;
        pendingApprovals_.clear();
        publishTurnStateLocked(false);
        transport = std::move(transport_);
    }
    if (transport) {
        transport->close(
            ProjectConversationFailure(Code::cancelled, "The Codex connection was closed.", true,
                                       false, "Reconnect Codex before starting another turn."),
            true);
    }
    {
        std::lock_guard lock(mutex_);
        threadID_.reset();
        activeTurnID_.reset();
        turnActive_ = false;
        state_ = State::disconnected;
        subscribers.swap(eventSubscribers_);
    }
    for (auto& [id, stream] : subscribers) {
        stream->finish();
    }
}

void CodexAppServerClient::disconnectLocked(const ProjectConversationFailure& failure) {
    const auto thread = threadID_;
    const auto turn = activeTurnID_;
    publishTurnStateLocked(false);
    state_ = State::disconnected;
    pendingApprovals_.clear();
    if (auto transport = std::move(transport_)) {
        transport->close(failure, false);
    }
    if (turn) {
        emitKeptTextLocked(thread, turn, ProjectConversationTurnState::disconnected);
    }
    streamedText_.clear();
    abandonedItems_.clear();
    activeTurnLostMessage_ = false;
    CodexMappedEvent event;
    event.kind = ProjectConversationEventKind::runtimeDisconnected;
    event.threadID = thread;
    event.turnID = turn;
    event.turnState = ProjectConversationTurnState::disconnected;
    event.failure = failure;
    emitLocked(event);
    threadID_.reset();
    activeTurnID_.reset();
    turnActive_ = false;
}

void CodexAppServerClient::transportEnded(const ProjectConversationFailure& failure, bool) {
    std::lock_guard lock(mutex_);
    if (state_ == State::shuttingDown || state_ == State::disconnected) {
        return;
    }
    disconnectLocked(failure);
}

void CodexAppServerClient::oversizedMessageDropped(const CodexRPCLineSketch& sketch) {
    std::lock_guard lock(mutex_);
    if (state_ == State::shuttingDown || !fromTransportInUseLocked() || !activeTurnID_ ||
        (sketch.turnID && *sketch.turnID != *activeTurnID_)) {
        return;
    }
    // Only the turn's end line ends the turn here, since Codex has ended it: an agent message
    // over the limit may come between tool calls, and the turn goes on in Codex, so it goes on
    // here too (its loss is noted when it ends).
    const bool lostBefore = activeTurnLostMessage_;
    activeTurnLostMessage_ = true;
    if (sketch.method == "item/completed" && sketch.itemType == "agentMessage" && sketch.itemID) {
        // The lost message keeps what it streamed, in its place before what the turn does next.
        if (auto kept = streamedText_.extract(*sketch.itemID)) {
            auto others = std::move(streamedText_);
            streamedText_.clear();
            streamedText_.insert(std::move(kept));
            // Codex finished it; only its reading failed, which the turn's end notes.
            emitKeptTextLocked(sketch.threadID ? sketch.threadID : threadID_, activeTurnID_,
                               std::nullopt);
            streamedText_ = std::move(others);
        }
    }
    if (sketch.method != "turn/completed") {
        return;
    }
    // The end line repeats every item of the turn, each of which already arrived whole unless
    // noted: a few large tool results make it oversized though the answer is complete. Codex
    // ended the turn as completed, or as stopped when it agreed to interrupt it; its status went
    // with the unread line.
    CodexMappedEvent ending;
    ending.kind = ProjectConversationEventKind::turnCompleted;
    ending.threadID = sketch.threadID ? sketch.threadID : threadID_;
    ending.turnID = activeTurnID_;
    ending.turnState = interruptedTurnID_ == activeTurnID_
                           ? ProjectConversationTurnState::cancelled
                           : ProjectConversationTurnState::completed;
    if (!lostBefore) {
        activeTurnLostMessage_ = false;  // only the end line itself was lost
    }
    endTurnAsCodexEndedItLocked(ending);
}

void CodexAppServerClient::publishTurnStateLocked(bool mayBeLive,
                                                  const std::optional<std::string>& endingTurn) {
    if (!configuration_.turnSession) {
        return;
    }
    const bool turnLive = activeTurnID_ && activeTurnID_ != endingTurn;
    CodexTurnLiveness::State state;
    state.projectID = configuration_.projectID;
    state.live = mayBeLive && (turnLive || turnStartInProgress_);
    if (state.live && turnLive) {
        state.turnID = *activeTurnID_;
    }
    for (const std::string& turn : knownTurnIDs_) {
        if (!(state.turnID && turn == *state.turnID)) {
            state.endedTurnIDs.push_back(turn);
        }
    }
    if (endingTurn &&
        std::find(knownTurnIDs_.begin(), knownTurnIDs_.end(), *endingTurn) == knownTurnIDs_.end()) {
        state.endedTurnIDs.push_back(*endingTurn);
    }
    const bool ends = !state.live || endingTurn;
    writeTurnMarkerLocked(state.turnID);
    // The word changes at once: a helper commit asks whether its turn is live while it holds the
    // project lock and lands before releasing it, so from now on a question hears "not live",
    // and one that heard "live" before holds the lock until its commit landed. What is reported
    // from here on waits until this host had that lock once: then no commit of the turn can land.
    CodexTurnLiveness::shared().publish(*configuration_.turnSession, std::move(state));
    if (ends && configuration_.projectLockFile) {
        holdReportsUntilProjectLockLocked(endingTurn ? endingTurn : activeTurnID_);
    }
}

void CodexAppServerClient::writeTurnMarkerLocked(const std::optional<std::string>& liveTurn) {
    if (!configuration_.turnSession || !configuration_.projectLockFile) {
        return;
    }
    JSONObject marker;
    marker.set(agenttool::kTurnMarkerProjectKey, JSONValue(configuration_.projectID));
    marker.set(agenttool::kTurnMarkerTurnKey, liveTurn ? JSONValue(*liveTurn) : JSONValue());
    std::string text = scene::LosslessJSONValueCodec::encode(JSONValue(std::move(marker)));
    if (writtenTurnMarker_ == text) {
        return;
    }
    const std::filesystem::path folder = configuration_.projectLockFile->parent_path();
    const std::filesystem::path file =
        folder /
        agenttool::agentTurnMarkerFileName(configuration_.projectID, *configuration_.turnSession);
    try {
        support::createDirectoryUnlessPresent(folder);
        if (!hostLock_) {
            auto lock = support::FileLock::tryAcquireExclusive(
                folder / agenttool::agentHostLockFileName(configuration_.projectID,
                                                          *configuration_.turnSession));
            if (!lock) {
                throw std::runtime_error("another host holds the session's lock");
            }
            hostLock_ = std::make_shared<support::FileLock>(std::move(*lock));
        }
        support::writeFileAtomically(file, text, 0600);
        writtenTurnMarker_ = std::move(text);
    } catch (const std::exception&) {
        // Fails closed: no file is read as not live, so a live turn's requests wait for a
        // later write and an ended turn's are refused.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        writtenTurnMarker_.reset();
    }
}

void CodexAppServerClient::holdReportsUntilProjectLockLocked(
    const std::optional<std::string>& endedTurn) {
    if (endedTurn) {
        heldEndedTurnID_ = endedTurn;
    }
    if (!heldReports_.empty() && !heldReports_.back()) {
        return;  // a wait is already the last thing held
    }
    heldReports_.emplace_back(std::nullopt);
    if (!heldReporter_.joinable()) {
        heldReporter_ = std::jthread([this](std::stop_token stop) { reportHeldEvents(stop); });
    }
    heldReportsChanged_.notify_all();
}

void CodexAppServerClient::reportHeldEvents(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!heldReportsChanged_.wait(lock, stop, [this] { return !heldReports_.empty(); })) {
            return;
        }
        if (heldReports_.front()) {
            ProjectConversationEvent event = std::move(*heldReports_.front());
            heldReports_.pop_front();
            deliverLocked(std::move(event));
            continue;
        }
        // Waited for without the client's mutex and without a bound: a helper stalled under the
        // lock keeps the turn "Stopping" rather than let its commit land after the end.
        const auto endedTurn = heldEndedTurnID_;
        lock.unlock();
        try {
            // Made here when missing, as the helper makes it: a first commit that makes the lock
            // while this host looks for it still meets this host on it.
            support::createDirectoryUnlessPresent(configuration_.projectLockFile->parent_path());
            if (!support::FileLock::tryAcquireExclusive(*configuration_.projectLockFile)) {
                // Held: the application hears what the end waits for (the turn's own commit,
                // when its helper heard "live" for it, or another program's hold), so it keeps
                // the turn stopping instead of taking it for lost.
                const bool saving = endedTurn && configuration_.turnSession &&
                                    CodexTurnLiveness::shared().answeredLive(
                                        *configuration_.turnSession, *endedTurn);
                ProjectConversationEvent waiting;
                waiting.id = makeRuntimeEventID();
                waiting.projectID = configuration_.projectID;
                waiting.runtimeThreadID = threadID_;
                waiting.runtimeTurnID = endedTurn;
                waiting.kind = ProjectConversationEventKind::warning;
                waiting.createdAt = std::chrono::system_clock::now();
                waiting.turnEndWait =
                    saving ? RuntimeTurnEndWait::projectSave : RuntimeTurnEndWait::projectLock;
                lock.lock();
                if (stop.stop_requested()) {
                    return;
                }
                deliverLocked(std::move(waiting));
                lock.unlock();
                support::FileLock::acquire(*configuration_.projectLockFile,
                                           support::FileLockMode::exclusive, stop, {});
            }
            // The app holds this lock from before it reads the turn file until a workspace
            // control request it admitted was carried out: once had, none of them can land.
            support::FileLock::acquire(
                configuration_.projectLockFile->parent_path() /
                    agenttool::agentControlLockFileName(configuration_.projectID),
                support::FileLockMode::exclusive, stop, {});
        } catch (const std::exception&) {
            // Stopped (the client ends, nothing more is reported), or a lock file no one can
            // take: a helper commit takes the same file the same way, so none can land either.
        }
        lock.lock();
        if (stop.stop_requested()) {
            return;
        }
        heldReports_.pop_front();
    }
}

void CodexAppServerClient::rememberLiveTurnLocked() {
    if (!activeTurnID_) {
        return;
    }
    if (std::find(knownTurnIDs_.begin(), knownTurnIDs_.end(), *activeTurnID_) ==
        knownTurnIDs_.end()) {
        knownTurnIDs_.push_back(*activeTurnID_);
        if (knownTurnIDs_.size() > kMaximumKnownTurns) {
            knownTurnIDs_.pop_front();
        }
    }
    publishTurnStateLocked(true);
}

void CodexAppServerClient::endTurnAsCodexEndedItLocked(CodexMappedEvent ending) {
    const auto turn = ending.turnID ? ending.turnID : activeTurnID_;
    const ProjectConversationTurnState endedAs =
        ending.turnState.value_or(ending.kind == ProjectConversationEventKind::failed
                                      ? ProjectConversationTurnState::failed
                                      : ProjectConversationTurnState::completed);
    // A stop whose answer is not read yet is confirmed only by an interrupted end: Codex may
    // have refused it (as overloaded) and ended the turn on its own.
    if (turn &&
        (interruptedTurnID_ == turn ||
         (interruptAskedTurnID_ == turn && endedAs == ProjectConversationTurnState::cancelled))) {
        // Codex has confirmed the stop: the application hears it at once, ahead of any wait for
        // the project lock, so a deadline passed from here on is the host's and not Codex's.
        ProjectConversationEvent confirmed;
        confirmed.id = makeRuntimeEventID();
        confirmed.projectID = configuration_.projectID;
        confirmed.runtimeThreadID = ending.threadID ? ending.threadID : threadID_;
        confirmed.runtimeTurnID = turn;
        confirmed.kind = ProjectConversationEventKind::warning;
        confirmed.createdAt = std::chrono::system_clock::now();
        confirmed.turnEndWait = RuntimeTurnEndWait::hostReport;
        deliverLocked(std::move(confirmed));
    }
    if (endedAs == ProjectConversationTurnState::completed) {
        // Codex completed every message it kept: one still streaming was abandoned (a retry of the
        // model service starts the answer again in a new item), and is not the turn's last word.
        streamedText_.clear();
    } else {
        // A message cut by the turn's end (an interrupt above all) keeps what it streamed, as a
        // lost connection keeps it.
        emitKeptTextLocked(ending.threadID, turn, endedAs);
    }
    if (activeTurnLostMessage_ && !ending.failure) {
        // A message of this turn was over the line limit. Codex's end holds: a failed turn says
        // why it is incomplete, any other carries the loss as a note under its answer.
        ending.failure = endedAs == ProjectConversationTurnState::failed
                             ? lostMessageFailure(configuration_.maximumJSONLineBytes)
                             : lostMessageNote(configuration_.maximumJSONLineBytes);
    }
    ending.turnID = turn;
    publishTurnStateLocked(true, turn);
    emitLocked(ending);
    forgetEndedTurnLocked(turn);
}

void CodexAppServerClient::holdForStartLocked(const std::string& method, const JSONValue& params,
                                              const CodexMappedEvent& event) {
    // The text streamed is kept whatever the bound, so that a joined turn that cannot be
    // replayed still ends with it.
    if (event.kind == ProjectConversationEventKind::assistantTextDelta) {
        keepStreamedText(heldStreamedText_, event);
    } else if (event.kind == ProjectConversationEventKind::assistantMessageCompleted &&
               event.itemID && event.text) {
        heldStreamedText_.erase(*event.itemID);
        keepStreamedText(heldStreamedText_, event);
    }
    if (heldForStartOverflowed_) {
        return;
    }
    const std::size_t bytes = approximateWireBytes(params) + method.size();
    if (heldForStart_.size() < kMaximumLinesHeldForStart &&
        heldForStartBytes_ + bytes <= kMaximumBytesHeldForStart) {
        heldForStart_.emplace_back(method, params);
        heldForStartBytes_ += bytes;
        return;
    }
    heldForStart_.clear();
    heldForStartBytes_ = 0;
    heldForStartOverflowed_ = true;
}

void CodexAppServerClient::endTurnHereLocked(const CodexMappedEvent& ending) {
    // Not live before the end is reported: nothing of the turn lands once the panel shows it.
    publishTurnStateLocked(true, ending.turnID ? ending.turnID : activeTurnID_);
    emitKeptTextLocked(ending.threadID, ending.turnID,
                       ending.turnState.value_or(ProjectConversationTurnState::failed));
    emitLocked(ending);
    if (ending.turnID) {
        turnsEndedHere_.push_back(*ending.turnID);
        if (turnsEndedHere_.size() > 16) {
            turnsEndedHere_.pop_front();
        }
        // Codex still waits for the requests of the turn: each is answered, so none keeps the
        // turn open in Codex and the next message starts a turn of its own.
        if (transport_) {
            for (const auto& [approvalID, pending] : pendingApprovals_) {
                if (pending.turnID != *ending.turnID) {
                    continue;
                }
                const WireAnswer answer = refusingAnswer(pending.responseShape);
                transport_->writeLine(
                    answer.result
                        ? encodeCodexResult(pending.wireID, *answer.result)
                        : encodeCodexError(pending.wireID,
                                           {answer.errorCode, answer.errorMessage, std::nullopt}));
            }
        }
    }
    forgetEndedTurnLocked(ending.turnID);
}

void CodexAppServerClient::forgetEndedTurnLocked(const std::optional<std::string>& turnID) {
    streamedText_.clear();
    fileChangePaths_.clear();
    abandonedItems_.clear();
    interruptedTurnID_.reset();
    interruptAskedTurnID_.reset();
    activeTurnLostMessage_ = false;
    activeTurnID_.reset();
    turnActive_ = false;
    // Still live for a turn/start that waits: a call of the new turn passes, no other.
    publishTurnStateLocked(true, turnID);
    if (!turnID) {
        return;
    }
    endedTurnIDs_.push_back(*turnID);
    if (endedTurnIDs_.size() > 16) {
        endedTurnIDs_.pop_front();
    }
    for (auto entry = pendingApprovals_.begin(); entry != pendingApprovals_.end();) {
        entry = entry->second.turnID == *turnID ? pendingApprovals_.erase(entry) : std::next(entry);
    }
}

void CodexAppServerClient::emitKeptTextLocked(const std::optional<std::string>& threadID,
                                              const std::optional<std::string>& turnID,
                                              std::optional<ProjectConversationTurnState> endedAs) {
    auto kept = std::move(streamedText_);
    streamedText_.clear();
    for (auto& [itemID, text] : kept) {
        if (support::trimmingWhitespaceAndNewlines(text).empty() ||
            abandonedItems_.count(itemID) != 0) {
            continue;  // nothing, or what an attempt Codex abandoned for a retry streamed
        }
        CodexMappedEvent message;
        message.kind = ProjectConversationEventKind::assistantMessageCompleted;
        message.threadID = threadID;
        message.turnID = turnID;
        message.itemID = itemID;
        message.text = prefixCharacters(text, Bounds::kMaximumMessageCharacters);
        message.turnState = endedAs;  // marks the message as cut short by the turn's end
        emitLocked(message);
    }
}

void CodexAppServerClient::emitLocked(const CodexMappedEvent& mapped,
                                      std::optional<RuntimeApprovalPrompt> approval) {
    ProjectConversationEvent event;
    event.id = makeRuntimeEventID();
    event.projectID = configuration_.projectID;
    event.runtimeThreadID = mapped.threadID ? mapped.threadID : threadID_;
    event.runtimeTurnID = mapped.turnID ? mapped.turnID : activeTurnID_;
    event.itemID = mapped.itemID;
    event.kind = mapped.kind;
    event.createdAt = std::chrono::system_clock::now();
    event.text = mapped.text;
    event.tool = mapped.tool;
    event.approval = std::move(approval);
    event.turnState = mapped.turnState;
    event.failure = mapped.failure;
    if (!heldReports_.empty()) {
        heldReports_.emplace_back(std::move(event));  // after a wait for the project lock
        return;
    }
    deliverLocked(event);
}

void CodexAppServerClient::deliverLocked(ProjectConversationEvent event) {
    event.sequence = nextEventSequence_++;
    // Codex is slowed to the pace of the subscriber (the host core, itself paced by the
    // application's polls) rather than losing events; subscribers still full after one shared
    // wait are closed, and a shutdown ends the wait at once.
    const ConversationEventSubscribers subscribers = eventSubscribers_;
    std::stop_token stop;
    {
        std::lock_guard delivery(deliveryStopMutex_);
        stop = deliveryStop_.get_token();
    }
    for (const std::string& id :
         closedConversationSubscriberIDs(event, subscribers, kSubscriberPatience, stop)) {
        eventSubscribers_.erase(id);
    }
}

void CodexAppServerClient::writeError(const CodexRPCID& id, std::int64_t code,
                                      const std::string& message) {
    if (transport_) {
        transport_->writeLine(
            encodeCodexError(id, {code, prefixCharacters(message, 4000), std::nullopt}));
    }
}

bool CodexAppServerClient::fromTransportInUseLocked() const {
    return transport_ && transport_->isReaderThread();
}

void CodexAppServerClient::handleServerRequest(const CodexRPCID& id, const std::string& method,
                                               const JSONValue& params) {
    std::lock_guard lock(mutex_);
    if (!fromTransportInUseLocked()) {
        return;  // the transport that read it has ended, and nothing can answer on it
    }
    if (!CodexAppServerEventMapper::isApprovalMethod(method)) {
        writeError(id, -32601, "Unsupported client request.");
        return;
    }
    if (pendingApprovals_.size() >= 16) {
        writeError(id, -32000, "Too many pending approvals.");
        return;
    }
    auto mappedApproval = CodexAppServerEventMapper::approval(
        method, params, configuration_.mcpServer.serverName, threadID_, activeTurnID_,
        {configuration_.libraryFolder, configuration_.projectDirectory, configuration_.dataFolder,
         configuration_.runtimeFolder});
    const bool ofLiveTurn = mappedApproval && threadID_ && activeTurnID_ &&
                            mappedApproval->threadID == *threadID_ &&
                            mappedApproval->turnID == *activeTurnID_;
    // A refusal is an error answer, not a decision: no person declined. The real CLI (0.177.3,
    // measured) fails the command item (the model reads "approval request failed"), grants a
    // permission request nothing, and goes on with the turn; the sentence reaches its log.
    if (ofLiveTurn && mappedApproval->refusal) {
        writeError(id, -32602, *mappedApproval->refusal);
        showRefusedApprovalLocked(*mappedApproval);
        return;
    }
    if (!ofLiveTurn || mappedApproval->refusal) {
        writeError(id, -32602, "The approval request cannot be presented safely.");
        return;
    }
    if (mappedApproval->kind == RuntimeApprovalKind::fileChange &&
        mappedApproval->changedFiles.empty()) {
        // The files of the change item Codex started before asking; a change whose files are
        // unknown cannot be consented to.
        const auto files = fileChangePaths_.find(mappedApproval->itemID);
        if (files == fileChangePaths_.end()) {
            writeError(id, -32602, "The approval request cannot be presented safely.");
            return;
        }
        mappedApproval->changedFiles = files->second;
    }
    // Codex's own writes never reach the project or Mirel's data: such a change is refused in
    // its row and to Codex, as a write grant into the library is.
    if (mappedApproval->kind == RuntimeApprovalKind::fileChange) {
        if (auto refusal = CodexAppServerEventMapper::fileChangeRefusal(
                mappedApproval->changedFiles,
                {configuration_.libraryFolder, configuration_.projectDirectory,
                 configuration_.dataFolder, configuration_.runtimeFolder})) {
            mappedApproval->refusal = std::move(*refusal);
            writeError(id, -32602, *mappedApproval->refusal);
            showRefusedApprovalLocked(*mappedApproval);
            return;
        }
    }
    if (mappedApproval->kind == RuntimeApprovalKind::choice) {
        Bounds::validateChoiceRequests(
            mappedApproval->choiceRequests);  // a failure ends the connection
    }
    const std::string approvalID = "runtime_approval_" + support::makeLowercaseUUIDString();
    pendingApprovals_[approvalID] = {id,
                                     mappedApproval->kind,
                                     mappedApproval->threadID,
                                     mappedApproval->turnID,
                                     mappedApproval->availableDecisions,
                                     mappedApproval->responseShape};
    CodexMappedEvent event;
    event.kind = ProjectConversationEventKind::approvalRequested;
    event.threadID = mappedApproval->threadID;
    event.turnID = mappedApproval->turnID;
    event.itemID = mappedApproval->itemID;
    event.turnState = ProjectConversationTurnState::awaitingApproval;
    RuntimeApprovalPrompt prompt{approvalID,
                                 mappedApproval->kind,
                                 mappedApproval->itemID,
                                 mappedApproval->toolName,
                                 mappedApproval->title,
                                 mappedApproval->summary,
                                 mappedApproval->availableDecisions,
                                 mappedApproval->choiceRequests,
                                 mappedApproval->command,
                                 mappedApproval->workingDirectory,
                                 mappedApproval->changedFiles,
                                 mappedApproval->requestedPermissions,
                                 mappedApproval->commandActions,
                                 mappedApproval->proposedRules};
    emitLocked(event, std::move(prompt));
}

void CodexAppServerClient::showRefusedApprovalLocked(const CodexMappedApproval& approval) {
    if (refusedApprovals_.size() >= 16) {
        refusedApprovals_.erase(refusedApprovals_.begin());
    }
    refusedApprovals_[approval.itemID] = *approval.refusal;
    // The request's row says why: the item Codex started for it, or one of its own.
    ProjectConversationToolSummary tool;
    tool.id = approval.itemID;
    tool.turnID = approval.turnID;
    tool.serverName = "codex";
    if (approval.kind == RuntimeApprovalKind::fileChange) {
        tool.kind = ProjectConversationToolKind::fileChange;
        tool.toolName = "File changes";
    } else {
        tool.kind = ProjectConversationToolKind::command;
        tool.toolName = "Command";
    }
    tool.state = ProjectConversationToolState::failed;
    tool.startedAt = std::chrono::system_clock::now();
    tool.completedAt = tool.startedAt;
    tool.failureMessage = *approval.refusal;
    CodexMappedEvent event;
    event.kind = ProjectConversationEventKind::toolCompleted;
    event.threadID = approval.threadID;
    event.turnID = approval.turnID;
    event.itemID = approval.itemID;
    event.tool = std::move(tool);
    emitLocked(event);
}

void CodexAppServerClient::handleNotification(const std::string& method, const JSONValue& params) {
    std::lock_guard lock(mutex_);
    // A line read just before the transport ended reaches here after the end, perhaps after a
    // reconnect: the end already reported its turn, which must not become live again.
    if (state_ == State::shuttingDown || !fromTransportInUseLocked()) {
        return;
    }
    handleNotificationLocked(method, params);
}

void CodexAppServerClient::handleNotificationLocked(const std::string& method,
                                                    const JSONValue& params) {
    if (method == "thread/started") {
        if (const JSONValue* thread = member(params, "thread")) {
            if (const std::string* id = stringMember(*thread, "id")) {
                threadID_ = *id;
            }
        }
    }
    if (method == "serverRequest/resolved") {
        const JSONValue* requestID = member(params, "requestId");
        const auto wireID = requestID ? codexRPCID(*requestID) : std::nullopt;
        if (wireID) {
            const auto found =
                std::find_if(pendingApprovals_.begin(), pendingApprovals_.end(),
                             [&](const auto& entry) { return entry.second.wireID == *wireID; });
            if (found != pendingApprovals_.end()) {
                const std::string approvalID = found->first;
                const PendingApproval approval = found->second;
                pendingApprovals_.erase(found);
                const bool more = std::any_of(
                    pendingApprovals_.begin(), pendingApprovals_.end(),
                    [&](const auto& entry) { return entry.second.turnID == approval.turnID; });
                CodexMappedEvent event;
                event.kind = ProjectConversationEventKind::approvalResolved;
                event.threadID = approval.threadID;
                event.turnID = approval.turnID;
                event.text = approvalID;
                event.turnState = more ? ProjectConversationTurnState::awaitingApproval
                                       : ProjectConversationTurnState::running;
                emitLocked(event);
            }
        }
    }
    if (method == "item/started") {
        // The files of a change Codex may ask to make, for its approval card.
        const JSONValue* item = member(params, "item");
        const std::string* type = item ? stringMember(*item, "type") : nullptr;
        const std::string* itemID = item ? stringMember(*item, "id") : nullptr;
        if (type && *type == "fileChange" && itemID && !itemID->empty()) {
            if (auto files = CodexAppServerEventMapper::changedFiles(*item)) {
                if (fileChangePaths_.size() >= 16) {
                    fileChangePaths_.erase(fileChangePaths_.begin());
                }
                fileChangePaths_[*itemID] = std::move(*files);
            }
        }
    }
    auto event = CodexAppServerEventMapper::notification(
        method, params, {configuration_.projectID, threadID_, activeTurnID_},
        std::chrono::system_clock::now());
    if (!event) {
        return;
    }
    // The item of a refused approval keeps the refusal's reason in its row.
    if (event->tool && !event->tool->failureMessage) {
        if (const auto refused = refusedApprovals_.find(event->tool->id);
            refused != refusedApprovals_.end()) {
            event->tool->failureMessage = refused->second;
        }
    }
    // A turn this host ended itself is over for the application: what Codex still says of it
    // (its late end above all) would reopen or rewrite the stored turn.
    if (event->turnID && std::find(turnsEndedHere_.begin(), turnsEndedHere_.end(),
                                   *event->turnID) != turnsEndedHere_.end()) {
        // Unless a turn/start still waits for its answer, which may name this turn.
        if (turnStartInProgress_) {
            holdForStartLocked(method, params, *event);
        }
        return;
    }
    if (event->kind == ProjectConversationEventKind::turnStarted) {
        if (event->threadID) {
            threadID_ = event->threadID;
        }
        if (event->turnID) {
            activeTurnID_ = event->turnID;
            turnActive_ = true;
            rememberLiveTurnLocked();
        }
        emitLocked(*event);
        return;
    }
    if (event->kind == ProjectConversationEventKind::assistantTextDelta) {
        keepStreamedText(streamedText_, *event);
        if (event->itemID) {
            abandonedItems_.erase(*event->itemID);
        }
    } else if (event->kind == ProjectConversationEventKind::assistantMessageCompleted &&
               event->itemID) {
        streamedText_.erase(*event->itemID);
        abandonedItems_.erase(*event->itemID);
    } else if (event->kind == ProjectConversationEventKind::warning && event->failure &&
               event->failure->retryable &&
               event->turnState == ProjectConversationTurnState::running &&
               (!event->turnID || event->turnID == activeTurnID_)) {
        // Codex retries the model service: what the turn streamed so far is abandoned, unless
        // the retry streams on in the same item (it starts its answer anew in a new one).
        for (const auto& [itemID, text] : streamedText_) {
            abandonedItems_.insert(itemID);
        }
    }
    const bool ending = event->kind == ProjectConversationEventKind::turnCompleted ||
                        event->kind == ProjectConversationEventKind::failed;
    if (ending && activeTurnID_ && (!event->turnID || event->turnID == activeTurnID_)) {
        endTurnAsCodexEndedItLocked(*event);
        return;
    }
    if (ending) {
        publishTurnStateLocked(true, event->turnID);
    }
    emitLocked(*event);
    if (ending) {
        forgetEndedTurnLocked(event->turnID);
    }
}

}  // namespace mirel::runtimehost
