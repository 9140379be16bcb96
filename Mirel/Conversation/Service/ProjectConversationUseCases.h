#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Agent/Runtime/ConversationEventStream.h"
#include "Mirel/Agent/Runtime/RuntimeConnector.h"
#include "Mirel/Conversation/Records/ProjectConversationRecords.h"
#include "Mirel/Conversation/Service/ProjectConversationAttachmentPorts.h"

namespace mirel::conversation {

struct LoadProjectConversationResult {
    ProjectConversationSnapshot snapshot;
};

// The ports through which a workspace's conversation panel reaches the conversation. Every call
// blocks (run it off the main thread) and fails with a ProjectConversationFailure.
class ProjectConversationLoading {
public:
    virtual ~ProjectConversationLoading() = default;
    virtual LoadProjectConversationResult load(const std::string& projectID) = 0;
};
class ProjectConversationConnecting {
public:
    virtual ~ProjectConversationConnecting() = default;
    virtual ConnectProjectConversationResult connectProjectConversation(
        const ConnectProjectConversationRequest& request, std::stop_token stop = {}) = 0;
};
class ProjectConversationTurnStarting {
public:
    virtual ~ProjectConversationTurnStarting() = default;
    virtual StartProjectConversationTurnResult startConversationTurn(
        const StartProjectConversationTurnRequest& request, std::stop_token stop = {}) = 0;
};
class ProjectConversationTurnSteering {
public:
    virtual ~ProjectConversationTurnSteering() = default;
    virtual SteerProjectConversationTurnResult steerConversationTurn(
        const SteerProjectConversationTurnRequest& request) = 0;
};
class ProjectConversationTurnCancelling {
public:
    virtual ~ProjectConversationTurnCancelling() = default;
    virtual CancelProjectConversationTurnResult cancelConversationTurn(
        const CancelProjectConversationTurnRequest& request) = 0;
};
class ProjectConversationApprovalResponding {
public:
    virtual ~ProjectConversationApprovalResponding() = default;
    virtual RespondToProjectConversationApprovalResult respondToConversationApproval(
        const RespondToProjectConversationApprovalRequest& request) = 0;
};
class ProjectConversationClearing {
public:
    virtual ~ProjectConversationClearing() = default;
    virtual ClearProjectConversationResult clearConversation(
        const ClearProjectConversationRequest& request) = 0;
};
class ProjectConversationSessionClosing {
public:
    virtual ~ProjectConversationSessionClosing() = default;
    virtual CloseProjectConversationSessionResult closeConversationSession(
        const CloseProjectConversationSessionRequest& request) = 0;
};
class ProjectConversationEventObserving {
public:
    virtual ~ProjectConversationEventObserving() = default;
    // A stream of the project's events from now on (at most 512 undelivered, deltas of one
    // message coalesced); it finishes when the session closes. A reader that falls a whole buffer
    // behind gets a batch marked overrun and re-reads the stored conversation.
    virtual std::shared_ptr<agent::ConversationEventStream> observeConversationEvents(
        const agent::ObserveProjectConversationEventsRequest& request) = 0;
};

// The one object through which a workspace's conversation panel reaches the conversation
// subsystem: nine ports served by the conversation service and the attachment registry. Copies
// share the objects.
struct ProjectConversationUseCases {
    std::shared_ptr<ProjectConversationLoading> load;
    std::shared_ptr<ProjectConversationConnecting> connect;
    std::shared_ptr<ProjectConversationTurnStarting> startTurn;
    std::shared_ptr<ProjectConversationTurnSteering> steerTurn;
    std::shared_ptr<ProjectConversationTurnCancelling> cancelTurn;
    std::shared_ptr<ProjectConversationApprovalResponding> respondToApproval;
    std::shared_ptr<ProjectConversationClearing> clear;
    std::shared_ptr<ProjectConversationSessionClosing> closeSession;
    std::shared_ptr<ProjectConversationEventObserving> observeEvents;
    std::shared_ptr<ProjectConversationAttachmentReferenceRegistering> attachmentReferences;

    // Fills the first nine ports with `service` and the last with `attachments`.
    template <typename Service>
    static ProjectConversationUseCases make(
        const std::shared_ptr<Service>& service,
        std::shared_ptr<ProjectConversationAttachmentReferenceRegistering> attachments) {
        return {service, service, service, service, service,
                service, service, service, service, std::move(attachments)};
    }
};

}  // namespace mirel::conversation
