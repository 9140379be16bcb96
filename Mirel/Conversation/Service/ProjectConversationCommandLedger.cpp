/*
 * Runs a command once per key and gives repeated calls with the same key and input the same
 * outcome, be it a result or an exception. perform registers the execution under the lock, runs it
 * unlocked and then calls finish, which limits how many completed outcomes are kept.
 */
#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"

#include <algorithm>

#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Support/UUID.h"

namespace mirel::conversation {

ProjectConversationCommandLedger::ProjectConversationCommandLedger(std::size_t retainedExecutions,
                                                                   RegistrationHook registered)
    : retainedExecutions_(retainedExecutions), registered_(std::move(registered)) {}

ProjectConversationCommandResult ProjectConversationCommandLedger::perform(
    const Key& key, const Input& input, const Operation& operation) {
    std::promise<ProjectConversationCommandResult> promise;
    std::shared_future<ProjectConversationCommandResult> outcome;
    std::string token;
    {
        std::unique_lock lock(mutex_);
        const auto found = executions_.find(key);
        if (found != executions_.end()) {
            if (!(found->second.input == input)) {
                throw ProjectConversationServiceFailures::requestIDReused();
            }
            const auto existing = found->second.outcome;
            // Waiting with the lock held would block other commands for as long as this one runs.
            // The future was copied first because the entry may be erased once the lock is
            // released.
            lock.unlock();
            return existing.get();
        }
        token = support::makeLowercaseUUIDString();
        outcome = promise.get_future().share();
        executions_[key] = Execution{token, input, outcome};
    }
    // The promise is always kept: a session closed meanwhile may drop the entry, never the
    // answer a waiting caller holds.
    try {
        // Inside the try, so that an exception from the hook also reaches the waiting callers.
        if (registered_) {
            registered_(std::get<0>(key));
        }
        promise.set_value(operation(token));
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
    finish(key, token);
    return outcome.get();
}

void ProjectConversationCommandLedger::finish(const Key& key, const std::string& token) {
    std::lock_guard lock(mutex_);
    const auto found = executions_.find(key);
    // The token tells this execution from a newer one registered under the same key after
    // forgetProject.
    if (found != executions_.end() && found->second.token == token) {
        completedOrder_.push_back(key);
    }
    // Running commands are not in completedOrder_ and so are not evicted by the limit. With a
    // limit of 2, finishing A, B and C drops A, and a later request for A runs again.
    while (completedOrder_.size() > retainedExecutions_) {
        executions_.erase(completedOrder_.front());
        completedOrder_.erase(completedOrder_.begin());
    }
}

void ProjectConversationCommandLedger::forgetProject(const std::string& projectID) {
    std::lock_guard lock(mutex_);
    std::erase_if(executions_,
                  [&](const auto& entry) { return std::get<0>(entry.first) == projectID; });
    // A key left behind here could later evict a new execution registered under it.
    std::erase_if(completedOrder_, [&](const Key& key) { return std::get<0>(key) == projectID; });
}

std::size_t ProjectConversationCommandLedger::count() const {
    std::lock_guard lock(mutex_);
    return executions_.size();
}

}  // namespace mirel::conversation
