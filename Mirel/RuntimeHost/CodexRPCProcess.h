#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Mirel/Agent/Runtime/ChildProcess.h"
#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/RuntimeHost/CodexRPCMessages.h"

namespace mirel::runtimehost {

using agent::ProjectConversationFailure;

// The failures a transport builds; the project session and the provider check word them
// differently.
struct CodexRPCTransportTexts {
    std::function<ProjectConversationFailure()> notRunning;
    std::function<ProjectConversationFailure()> requestTooLarge;
    std::function<ProjectConversationFailure()> endOfFile;
    std::function<ProjectConversationFailure()> readError;
    // The failure of a request whose response is over the line limit.
    std::function<ProjectConversationFailure()> oversized;
    // A line that is not a valid message (nothing) or whose handling threw a failure.
    std::function<ProjectConversationFailure(const ProjectConversationFailure* thrown)> invalidLine;
    std::function<ProjectConversationFailure(const CodexRPCErrorPayload& error)> errorResponse;
    std::function<ProjectConversationFailure(int status)> exited;
};

// What the owner of a transport hears of inbound messages and of the transport's end. The calls
// come from the transport's reader threads, one at a time and in arrival order.
class CodexRPCInboundHandling {
public:
    virtual ~CodexRPCInboundHandling() = default;
    virtual void handleNotification(const std::string& method, const JSONValue& params) = 0;
    // Throwing ends the transport (the failure's message survives for a
    // ProjectConversationFailure).
    virtual void handleServerRequest(const CodexRPCID& id, const std::string& method,
                                     const JSONValue& params) = 0;
    // A message with neither a method nor an identifier; throwing ends the transport (the
    // project session's rule), returning ignores the message.
    virtual void handleMessageWithoutIdentifierOrMethod();
    // A line over the limit that answered no waiting request was dropped; `sketch` says what its
    // head named (method, turn, item). The transport stays up.
    virtual void oversizedMessageDropped(const CodexRPCLineSketch& sketch) { (void)sketch; }
    // The transport ended by itself (end of output, a bad line, a read error or the process's
    // exit); every waiting request has failed with `failure` already.
    virtual void transportEnded(const ProjectConversationFailure& failure, bool processExited) = 0;
};

// Thrown by sendRequest when no response came in time; the caller builds the failure.
struct CodexRequestTimedOut {
    std::string method;
};

// A request Codex answered with a JSON-RPC error: the failure the transport texts make of it,
// with the wire error kept for callers whose next step depends on what Codex said.
struct CodexErrorAnswer : ProjectConversationFailure {
    CodexErrorAnswer(ProjectConversationFailure failure, CodexRPCErrorPayload wire)
        : ProjectConversationFailure(std::move(failure)), wireError(std::move(wire)) {}
    CodexRPCErrorPayload wireError;
};

// One Codex process speaking newline-delimited JSON-RPC over its standard input and output: line
// framing with a line limit (a longer line is skipped in bounded memory and fails only the request
// it answers), requests paired with their responses, time-outs and cancellation,
// standard error drained and discarded, and the end of the process noticed through its pidfd.
class CodexRPCProcess : public std::enable_shared_from_this<CodexRPCProcess> {
public:
    // How `codex app-server` is started to speak JSON-RPC over its standard input and output: in
    // `workingDirectory`, with the Codex launch environment built from this process's environment
    // and `proxy`.
    static agent::ChildProcess::Launch appServerLaunch(
        const std::filesystem::path& codexExecutable, const std::filesystem::path& workingDirectory,
        const std::optional<agent::CodexProcessProxyEnvironment>& proxy);

    // Launches the process and its readers. Throws std::system_error when it cannot start.
    static std::shared_ptr<CodexRPCProcess> start(const agent::ChildProcess::Launch& launch,
                                                  std::size_t maximumLineBytes,
                                                  CodexRPCTransportTexts texts,
                                                  std::weak_ptr<CodexRPCInboundHandling> handler);
    ~CodexRPCProcess();

    // Sends a request and waits for its result (an empty object when the response has none).
    // Throws ProjectConversationFailure, support::OperationCancelled or CodexRequestTimedOut.
    JSONValue sendRequest(const std::string& method, const JSONValue& params,
                          std::chrono::milliseconds timeout, std::stop_token stop = {});
    // Writes one message line. Throws ProjectConversationFailure.
    void writeLine(const std::string& line);

    // Ends the transport: waiting requests fail with `failure`, the readers stop, the pipes close
    // and the process group is sent SIGTERM (then SIGKILL 2 s later, waited for when `wait`).
    void close(const ProjectConversationFailure& failure, bool wait);
    bool isRunning();
    std::shared_ptr<agent::ChildProcess> process() const { return process_; }
    // Whether the calling thread is the one that reads Codex's output and hands its messages to
    // the owner: a reader may hand on a line it read just before its transport ended.
    bool isReaderThread() const { return std::this_thread::get_id() == readerThread_; }

private:
    struct Pending;
    CodexRPCProcess(std::size_t maximumLineBytes, CodexRPCTransportTexts texts,
                    std::weak_ptr<CodexRPCInboundHandling> handler);
    void receive(const std::string& chunk);
    void handleLine(const std::string& line);
    // Takes the bytes [begin, end) of the oversized line being skipped.
    void skipOversized(std::string_view bytes);
    void dropOversizedLine();
    void endTransport(const ProjectConversationFailure& failure, bool processExited);
    void failPending(const ProjectConversationFailure& failure);
    void standardOutputEnded(bool readError);

    const std::size_t maximumLineBytes_;
    const CodexRPCTransportTexts texts_;
    const std::weak_ptr<CodexRPCInboundHandling> handler_;
    std::shared_ptr<agent::ChildProcess> process_;
    std::shared_ptr<agent::WakeSignal> wake_;
    std::thread::id readerThread_;
    std::string buffer_;
    // The oversized line being skipped: whether one is, and its first and last bytes.
    bool skipping_ = false;
    std::string skippedHead_;
    std::string skippedTail_;
    std::mutex mutex_;
    std::mutex writeMutex_;
    bool ended_ = false;
    std::int64_t nextRequestID_ = 1;
    std::map<std::int64_t, std::shared_ptr<Pending>> pending_;
};

}  // namespace mirel::runtimehost
