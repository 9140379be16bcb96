#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

namespace mirel::conversation {

// The steer, cancel, approval and clear commands the service has run or is running, keyed by
// project, kind and request: a repeat of a command waits for the first run's answer instead of
// running again, and a finished one is kept (up to a retained count) so that a repeat answers at
// once.
//
// Called from any caller thread of the service. Its lock guards only the table: the command's
// operation, the registration hook and the wait on another run's answer all happen outside it,
// so an operation may call back into the ledger (a session closed from the hook forgets its
// project's commands) and no lock of another part is ever taken while it is held.
class ProjectConversationCommandLedger {
public:
    using Key = std::tuple<std::string, ProjectConversationCommandKind, std::string>;
    using Input =
        std::variant<SteerProjectConversationTurnRequest, CancelProjectConversationTurnRequest,
                     RespondToProjectConversationApprovalRequest, ClearProjectConversationRequest>;
    // Runs the command under the reservation token the ledger made for it.
    using Operation = std::function<ProjectConversationCommandResult(const std::string& token)>;
    // Told the project's id once a command is registered and about to run.
    using RegistrationHook = std::function<void(const std::string& projectID)>;

    ProjectConversationCommandLedger(std::size_t retainedExecutions, RegistrationHook registered);
    ProjectConversationCommandLedger(const ProjectConversationCommandLedger&) = delete;
    ProjectConversationCommandLedger& operator=(const ProjectConversationCommandLedger&) = delete;

    // Runs `operation` once for `key`, or answers with the run already registered for it; the
    // same key with other input fails as a reused request identifier.
    ProjectConversationCommandResult perform(const Key& key, const Input& input,
                                             const Operation& operation);
    // Drops every command of the project (its session closed); callers already waiting keep
    // their answers.
    void forgetProject(const std::string& projectID);
    std::size_t count() const;

private:
    struct Execution {
        std::string token;
        Input input;
        std::shared_future<ProjectConversationCommandResult> outcome;
    };

    void finish(const Key& key, const std::string& token);

    const std::size_t retainedExecutions_;
    const RegistrationHook registered_;
    mutable std::mutex mutex_;
    std::map<Key, Execution> executions_;
    std::vector<Key> completedOrder_;
};

}  // namespace mirel::conversation
