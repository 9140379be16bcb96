#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace mirel::workspace {

class WorkspaceAgentTurnGate;
class WorkspaceControlEndpoint;
class WorkspaceControlRequestHandling;
struct MirelAppWorkspaceControlRequest;
struct MirelAppWorkspaceControlResponse;

// The workspace control channel of this launch: the endpoint folder through which the agent's
// helper starts or pauses playback and steps undo or redo in an open workspace. From its
// creation the centre reads the endpoint's Requests folder every 100 ms (at most 32 files a
// pass, off the main thread), hands each well-formed request to the workspace of its project and
// writes the answer into Responses; the request file is removed once answered. Requests for a
// project with no registered workspace are answered with the workspace-unavailable failure. Several
// requests can be in flight at once; one request file is never answered twice. A request is
// carried out only when the agent turn gate admits it (its turn is live), and the gate's hold is
// kept until the workspace answered; without a gate every request is refused.
//
// One centre per application run, on the main thread. Endpoints of earlier launches are left
// where they are.
class MirelWorkspaceControlCenter final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Prepares a fresh endpoint in the per-user runtime folder (or in `runtimeRoot`). Throws
    // FileOperationFailure for the first folder that cannot be prepared; the application then
    // runs without the channel.
    explicit MirelWorkspaceControlCenter(QObject* parent = nullptr);
    explicit MirelWorkspaceControlCenter(const std::filesystem::path& runtimeRoot,
                                         QObject* parent = nullptr);
    ~MirelWorkspaceControlCenter() override;

    // The endpoint folder, handed to the agent's runtime as its control folder.
    const std::filesystem::path& endpointURL() const;
    const std::filesystem::path& requestsURL() const;
    const std::filesystem::path& responsesURL() const;

    // Registers an open workspace under the project identifier of its current document,
    // replacing an earlier registration of that project. The centre holds the workspace only as
    // long as `lifetime` (usually the workspace session itself) exists; requests that arrive
    // after it is gone are answered as for a closed workspace.
    void registerWorkspace(WorkspaceControlRequestHandling& workspace, const QObject& lifetime);
    void unregister(const std::string& projectID);
    // Who admits each request (see WorkspaceAgentTurnGate.h); none refuses every request.
    void setAgentTurnGate(std::shared_ptr<const WorkspaceAgentTurnGate> gate);

    // Whether the Requests folder is being read (a pass runs or the next one is due).
    bool isPolling() const;

private:
    struct Registration {
        QPointer<const QObject> lifetime;
        WorkspaceControlRequestHandling* workspace = nullptr;
    };

    // Forgets workspaces that are gone.
    void pruneRegistrations();
    void schedulePass(std::chrono::milliseconds delay);
    void runPass();
    void answer(const MirelAppWorkspaceControlRequest& request);

    std::shared_ptr<WorkspaceControlEndpoint> endpoint_;
    std::shared_ptr<const WorkspaceAgentTurnGate> turnGate_;
    std::map<std::string, Registration> registrations_;
    // Requests whose answer has started and not finished, by "id".
    std::set<std::string> processingIDs_;
    QTimer* pollTimer_;
    bool isPassRunning_ = false;
};

}  // namespace mirel::workspace
