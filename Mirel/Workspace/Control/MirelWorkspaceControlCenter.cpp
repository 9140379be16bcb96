#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"

#include <QPointer>
#include <QTimer>
#include <utility>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlResponse.h"
#include "Mirel/Workspace/Control/WorkspaceAgentTurnGate.h"
#include "Mirel/Workspace/Control/WorkspaceControlEndpoint.h"
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"

namespace mirel::workspace {

namespace {

using Request = MirelAppWorkspaceControlRequest;
using Response = MirelAppWorkspaceControlResponse;
using scene::ProjectOperationFailure;

// A failed request's answer: a cancellation as the shared cancelled failure, a project failure as
// it is, anything else as the channel's internal failure. A scene failure (an editor that could
// not reload the stepped document) is the workspace's fault, not the request's: internal too.
Response failedResponse(const Request& request, const std::exception_ptr& failure) {
    const std::optional<ProjectOperationFailure> shown =
        support::presentedFailure(failure, WorkspaceControlFailures::internalFailure());
    return Response::failed(request.id, request.projectID, request.requestID,
                            shown.value_or(scene::ProjectRequestValidator::cancelledFailure()));
}

// Hands one request to an open workspace (none when it is gone) and answers through `respond`.
void handleRequest(WorkspaceControlRequestHandling* workspace, const Request& request,
                   const std::function<void(Response)>& respond) {
    if (workspace == nullptr || workspace->controlledProjectID() != request.projectID) {
        respond(Response::failed(request.id, request.projectID, request.requestID,
                                 WorkspaceControlFailures::workspaceUnavailable()));
        return;
    }
    try {
        if (request.kind == Request::kPlaybackSetKind) {
            const auto state = workspaceControlPlaybackStateFromString(request.value);
            if (!state) {
                throw WorkspaceControlFailures::invalidRequest();
            }
            workspace->setPlayback(
                {request.projectID, request.expectedRevision, request.requestID, *state},
                [request, respond](support::Outcome<WorkspaceControlPlaybackResult> outcome) {
                    respond(outcome.succeeded() ? Response::playback(request.id, outcome.get())
                                                : failedResponse(request, outcome.failure()));
                });
        } else if (request.kind == Request::kHistoryNavigateKind) {
            const auto direction = workspaceControlHistoryDirectionFromString(request.value);
            if (!direction) {
                throw WorkspaceControlFailures::invalidRequest();
            }
            workspace->navigateHistory(
                {request.projectID, request.expectedRevision, request.requestID, *direction},
                [request, respond](support::Outcome<WorkspaceControlHistoryStepResult> outcome) {
                    respond(outcome.succeeded() ? Response::historyStep(request.id, outcome.get())
                                                : failedResponse(request, outcome.failure()));
                });
        } else {
            throw WorkspaceControlFailures::invalidRequest();
        }
    } catch (...) {
        respond(failedResponse(request, std::current_exception()));
    }
}

}  // namespace

MirelWorkspaceControlCenter::MirelWorkspaceControlCenter(QObject* parent)
    : MirelWorkspaceControlCenter(support::runtimeDirectory(), parent) {}

MirelWorkspaceControlCenter::MirelWorkspaceControlCenter(const std::filesystem::path& runtimeRoot,
                                                         QObject* parent)
    : QObject(parent),
      endpoint_(std::make_shared<WorkspaceControlEndpoint>(runtimeRoot)),
      pollTimer_(new QTimer(this)) {
    pollTimer_->setSingleShot(true);
    pollTimer_->setTimerType(Qt::PreciseTimer);
    connect(pollTimer_, &QTimer::timeout, this, &MirelWorkspaceControlCenter::runPass);
    // Polling runs for the life of the centre, so a request for a project that is not open
    // is still answered.
    schedulePass(std::chrono::milliseconds(0));
}

MirelWorkspaceControlCenter::~MirelWorkspaceControlCenter() = default;

const std::filesystem::path& MirelWorkspaceControlCenter::endpointURL() const {
    return endpoint_->directory();
}

const std::filesystem::path& MirelWorkspaceControlCenter::requestsURL() const {
    return endpoint_->requestsDirectory();
}

const std::filesystem::path& MirelWorkspaceControlCenter::responsesURL() const {
    return endpoint_->responsesDirectory();
}

void MirelWorkspaceControlCenter::registerWorkspace(WorkspaceControlRequestHandling& workspace,
                                                    const QObject& lifetime) {
    registrations_[workspace.controlledProjectID()] = Registration{&lifetime, &workspace};
}

void MirelWorkspaceControlCenter::setAgentTurnGate(
    std::shared_ptr<const WorkspaceAgentTurnGate> gate) {
    turnGate_ = std::move(gate);
}

void MirelWorkspaceControlCenter::unregister(const std::string& projectID) {
    registrations_.erase(projectID);
}

void MirelWorkspaceControlCenter::pruneRegistrations() {
    std::erase_if(registrations_, [](const auto& entry) { return entry.second.lifetime.isNull(); });
}

bool MirelWorkspaceControlCenter::isPolling() const {
    return isPassRunning_ || pollTimer_->isActive();
}

void MirelWorkspaceControlCenter::schedulePass(std::chrono::milliseconds delay) {
    pollTimer_->start(delay);
}

void MirelWorkspaceControlCenter::runPass() {
    pruneRegistrations();
    isPassRunning_ = true;
    std::shared_ptr<WorkspaceControlEndpoint> endpoint = endpoint_;
    support::runInBackground(
        this,
        [endpoint, processing = processingIDs_] { return endpoint->takeRequests(processing); },
        [this](support::Outcome<std::vector<Request>> outcome) {
            isPassRunning_ = false;
            if (outcome.succeeded()) {
                for (const Request& request : outcome.get()) {
                    if (!processingIDs_.insert(request.id).second) {
                        continue;  // its answer is under way
                    }
                    support::postToMainThread(this, [this, request] { answer(request); });
                }
            }
            // The next pass starts one interval after this one ended.
            schedulePass(kPollInterval);
        });
}

void MirelWorkspaceControlCenter::answer(const Request& request) {
    QPointer<MirelWorkspaceControlCenter> self(this);
    auto answered = std::make_shared<bool>(false);
    // Carried out only while its turn is live: the hold keeps the host's report of the turn's end
    // waiting until the workspace answered (released with the answer, before it is written).
    auto hold = std::make_shared<std::shared_ptr<support::FileLock>>();
    // Written and cleaned up off the main thread; the "id" is released once the request file is
    // gone, so a later pass cannot take the same file again.
    const std::function<void(Response)> respond = [self, endpoint = endpoint_, answered, hold,
                                                   id = request.id](Response response) {
        if (*answered) {
            return;  // a workspace that answers twice is heard once
        }
        *answered = true;
        hold->reset();
        support::runInBackground(
            nullptr,
            [endpoint, id, response = std::move(response)] {
                endpoint->writeResponse(response);
                endpoint->removeRequest(id);
            },
            [self, id](support::Outcome<void>) {
                if (self) {
                    self->processingIDs_.erase(id);
                }
            });
    };
    // A workspace that is gone, or never registered, is answered as closed.
    const auto registration = registrations_.find(request.projectID);
    WorkspaceControlRequestHandling* workspace =
        registration == registrations_.end() || registration->second.lifetime.isNull()
            ? nullptr
            : registration->second.workspace;
    if (workspace == nullptr || workspace->controlledProjectID() != request.projectID) {
        handleRequest(workspace, request, respond);  // answered as a closed workspace
        return;
    }
    try {
        if (!turnGate_) {
            throw scene::ProjectOperationFailure(
                scene::ProjectOperationFailure::Code::permissionDenied,
                "Mirel cannot check whether the agent's turn is live, so it did not carry out "
                "this request; the project is as it was.",
                false, true, std::nullopt,
                "Stop working on this request; the user can ask again in a new message.");
        }
        *hold = turnGate_->admit(request);
    } catch (...) {
        respond(failedResponse(request, std::current_exception()));
        return;
    }
    handleRequest(workspace, request, respond);
}

}  // namespace mirel::workspace
