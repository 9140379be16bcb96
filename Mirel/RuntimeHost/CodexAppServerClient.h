#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "Mirel/Agent/Runtime/RuntimeConnector.h"
#include "Mirel/RuntimeHost/CodexAgentBounds.h"
#include "Mirel/RuntimeHost/CodexAppServerConfiguration.h"
#include "Mirel/RuntimeHost/CodexAppServerEventMapper.h"
#include "Mirel/RuntimeHost/CodexRPCProcess.h"

namespace mirel::support {
class FileLock;
}  // namespace mirel::support

namespace mirel::runtimehost {

// The runtime host's connection to one project's Codex app server ("codex app-server --listen
// stdio://"): it starts the process, speaks newline-delimited JSON-RPC over its pipes, keeps the
// project's thread and active turn, turns server requests into pending approvals (at most 16) and
// notifications into numbered conversation events for its subscribers.
//
// Thread-safe; operations block and are called by the host's request threads.
class CodexAppServerClient : public agent::RuntimeConnector,
                             public CodexRPCInboundHandling,
                             public std::enable_shared_from_this<CodexAppServerClient> {
public:
    explicit CodexAppServerClient(CodexAppServerConfiguration configuration);
    ~CodexAppServerClient() override;
    // Ends what Codex started inside its bounds that still runs (its own processes and the
    // helper's relays aside): called when a turn or the connection ends.
    void endStrayProcesses();

    const std::string& projectID() const override { return configuration_.projectID; }
    agent::RuntimeConnectResult connect(const agent::RuntimeConnectRequest& request,
                                        std::stop_token stop = {}) override;
    agent::AgentRuntimeAccount readAccount(const agent::RuntimeAccountReadRequest& request,
                                           std::stop_token stop = {}) override;
    agent::RuntimeModelListResult listModels(const agent::RuntimeModelListRequest& request,
                                             std::stop_token stop = {}) override;
    agent::RuntimeTurnStartResult startTurn(const agent::RuntimeTurnStartRequest& request,
                                            std::stop_token stop = {}) override;
    agent::RuntimeTurnSteerResult steerTurn(const agent::RuntimeTurnSteerRequest& request,
                                            std::stop_token stop = {}) override;
    agent::RuntimeTurnInterruptResult interruptTurn(
        const agent::RuntimeTurnInterruptRequest& request, std::stop_token stop = {}) override;
    agent::RuntimeApprovalResponseResult respondToApproval(
        const agent::RuntimeApprovalResponseRequest& request, std::stop_token stop = {}) override;
    std::shared_ptr<agent::ConversationEventStream> eventStream(
        const agent::ObserveProjectConversationEventsRequest& request) override;
    void shutdown() override;

    // Inbound traffic from the transport.
    void handleNotification(const std::string& method, const JSONValue& params) override;
    void handleServerRequest(const CodexRPCID& id, const std::string& method,
                             const JSONValue& params) override;
    void transportEnded(const ProjectConversationFailure& failure, bool processExited) override;
    void oversizedMessageDropped(const CodexRPCLineSketch& sketch) override;

    // The pid of the running Codex process, for tests and diagnostics.
    std::optional<int> processID();
    // Runs on the caller's thread once Codex has answered a turn/start and before the answer is
    // handled, so that a test can end the connection between the two.
    void setTurnStartAnsweredForTesting(std::function<void()> hook);

private:
    enum class State { disconnected, connecting, connected, shuttingDown };

    struct PendingApproval {
        CodexRPCID wireID;
        agent::RuntimeApprovalKind kind;
        std::string threadID;
        std::string turnID;
        std::vector<agent::RuntimeApprovalDecision> availableDecisions;
        CodexApprovalResponseShape responseShape;
    };

    void validateProject(const std::string& projectID) const;
    agent::RuntimeConnectResult establish(std::stop_token stop);
    // Sends a request on the transport in use, which `sentOn` receives when given.
    JSONValue request(const std::string& method, const JSONValue& params, std::stop_token stop,
                      std::shared_ptr<CodexRPCProcess>* sentOn = nullptr);
    // Whether the inbound message being handled comes from the reader of the transport in use,
    // not from that of one that ended: what it says of a turn would outlive the connection.
    bool fromTransportInUseLocked() const;
    void handleNotificationLocked(const std::string& method, const JSONValue& params);
    ProjectConversationFailure mapped(std::exception_ptr error) const;
    ProjectConversationFailure timeoutFailure(const std::string& method) const;
    bool proxyConfigured() const;
    CodexRPCTransportTexts transportTexts();
    void disconnectLocked(const ProjectConversationFailure& failure);
    void emitLocked(const CodexMappedEvent& event,
                    std::optional<agent::RuntimeApprovalPrompt> approval = std::nullopt);
    // Shows a refused approval's reason in its row.
    void showRefusedApprovalLocked(const CodexMappedApproval& approval);
    // Hands `event` to the subscribers now.
    // Numbers the event in the order it is reported and hands it to the subscribers.
    void deliverLocked(agent::ProjectConversationEvent event);
    // Ends any wait of a delivery for room in a subscriber's buffer, now and until a connect.
    void stopDeliveries();
    // Reports nothing emitted from here on until the project lock was had once: a helper commit
    // that heard "live" holds that lock until it lands, so what follows (a turn's end above all)
    // is reported only once no such commit can land any more.
    void holdReportsUntilProjectLockLocked(const std::optional<std::string>& endedTurn);
    // The thread that reports the held events in order, waiting for the project lock at each
    // mark without the client's mutex, so the client's other calls go on meanwhile.
    void reportHeldEvents(std::stop_token stop);
    std::string prepareThread(const agent::RuntimeTurnStartRequest& request, std::stop_token stop);
    std::string openThread(const std::string& method, JSONObject params, std::stop_token stop);
    // Delivers, as finished messages, the streamed text of messages that never completed, marked
    // with the state the turn `endedAs` when its end cut them short.
    void emitKeptTextLocked(const std::optional<std::string>& threadID,
                            const std::optional<std::string>& turnID,
                            std::optional<agent::ProjectConversationTurnState> endedAs);
    // Ends the live turn with `ending` (a failure or a cancellation this host decides), after its
    // kept text; later notifications of that turn are dropped.
    void endTurnHereLocked(const CodexMappedEvent& ending);
    // The bookkeeping of a turn's end: no live turn, its approvals gone.
    void forgetEndedTurnLocked(const std::optional<std::string>& turnID);
    // Ends the live turn as Codex ended it (`ending`, its end line mapped): what was streamed of
    // a message Codex abandoned in a completed turn is dropped, and a message lost to the line
    // limit adds a note to a turn that did not fail.
    void endTurnAsCodexEndedItLocked(CodexMappedEvent ending);
    // Holds a line of a turn this host ended while a turn/start waits (bounded by lines and bytes).
    void holdForStartLocked(const std::string& method, const JSONValue& params,
                            const CodexMappedEvent& event);
    // Tells the `mirel` helper which turn is live here: the active turn, or any new one while a
    // turn/start waits, unless `mayBeLive` is false; `endingTurn` is not live whatever else holds.
    void publishTurnStateLocked(bool mayBeLive,
                                const std::optional<std::string>& endingTurn = std::nullopt);
    // Writes the word the app reads before it carries out a helper's workspace control request
    // (see AgentTurnQuery.h), when it changed: the live turn, or none. A file that cannot be
    // written is removed, which the app reads as not live.
    void writeTurnMarkerLocked(const std::optional<std::string>& liveTurn);
    // Records the active turn among the turns this connection has known, and publishes it live.
    void rememberLiveTurnLocked();
    JSONValue threadParameters(const std::optional<std::string>& modelID) const;
    void writeError(const CodexRPCID& id, std::int64_t code, const std::string& message);

    const CodexAppServerConfiguration configuration_;
    std::recursive_mutex mutex_;
    State state_ = State::disconnected;
    std::optional<std::shared_future<agent::RuntimeConnectResult>> connectionTask_;
    std::shared_ptr<CodexRPCProcess> transport_;
    std::shared_ptr<CodexAgentBounds> bounds_;
    std::uint64_t nextEventSequence_ = 1;
    std::map<std::string, PendingApproval> pendingApprovals_;
    agent::ConversationEventSubscribers eventSubscribers_;
    // Requested by shutdown before it waits for the lock: a delivery waiting for a full
    // subscriber (holding the lock) gives up at once. Renewed by the next connect.
    std::mutex deliveryStopMutex_;
    std::stop_source deliveryStop_;
    std::optional<std::string> threadID_;
    std::optional<std::string> activeTurnID_;
    bool turnStartInProgress_ = false;
    std::function<void()> turnStartAnsweredForTesting_;
    // Turns whose end was already reported: a turn/start result read after the turn's end
    // (its lines may be handled before the caller wakes) must not make the turn active again.
    std::deque<std::string> endedTurnIDs_;
    // Turns this host ended itself when Codex refused their interrupt as for no running turn; a
    // turn/start answer naming one (Codex still ran it) makes it live again.
    std::deque<std::string> turnsEndedHere_;
    // What Codex says of a turn this host ended while a turn/start waits for its answer: the
    // answer may name that turn (Codex added the message to it), and these lines, read first by
    // the reader thread, are then handled in order. Bounded; past the bound none is kept.
    std::deque<std::pair<std::string, JSONValue>> heldForStart_;
    std::size_t heldForStartBytes_ = 0;
    bool heldForStartOverflowed_ = false;
    // The text the held lines streamed, by item, kept past an overflow of the held lines: a
    // joined turn that can no longer be replayed ends with it.
    std::map<std::string, std::string> heldStreamedText_;
    std::atomic<bool> turnActive_ = false;
    // Every turn made live on this connection, newest last (bounded): while a turn/start waits,
    // a tool call of any of them is refused.
    static constexpr std::size_t kMaximumKnownTurns = 256;
    // The files of the file change items of the live turn, by item (bounded), for approvals.
    std::map<std::string, std::vector<std::string>> fileChangePaths_;
    std::deque<std::string> knownTurnIDs_;
    // The live turn's streamed assistant text by item, until the item completes.
    std::map<std::string, std::string> streamedText_;
    // Items that streamed before Codex retried the model service and not since: abandoned, they
    // are never the turn's last word.
    std::set<std::string> abandonedItems_;
    // The live turn Codex agreed to interrupt.
    std::optional<std::string> interruptedTurnID_;
    // The live turn a turn/interrupt was sent for: Codex may end it before its answer is read.
    std::optional<std::string> interruptAskedTurnID_;
    // The live turn lost a message to the line limit: its end reports the loss.
    bool activeTurnLostMessage_ = false;
    // The reasons of the approvals refused lately, by item (bounded).
    std::map<std::string, std::string> refusedApprovals_;
    // What the app's turn file holds as this client last wrote it; none before the first write.
    std::optional<std::string> writtenTurnMarker_;
    // Held exclusive from the first write of the turn file for as long as this client lives, so
    // the app reads the file of a host that is gone (crashed, killed) as not live.
    std::shared_ptr<support::FileLock> hostLock_;
    // Events emitted behind a wait for the project lock, in order; an empty entry marks where
    // the lock must be had before what follows is reported.
    std::deque<std::optional<agent::ProjectConversationEvent>> heldReports_;
    // The turn whose end the latest wait for the project lock holds back.
    std::optional<std::string> heldEndedTurnID_;
    std::condition_variable_any heldReportsChanged_;
    // Last, so it ends (and stops using the members above) before they go.
    std::jthread heldReporter_;
};

}  // namespace mirel::runtimehost
