#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

#include <utility>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

namespace {

std::exception_ptr cancelledFailure() {
    return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
}

}  // namespace

WorkspaceMutationIntentQueue::WorkspaceMutationIntentQueue(QObject* parent) : QObject(parent) {}

WorkspaceMutationIntentQueue::~WorkspaceMutationIntentQueue() = default;

void WorkspaceMutationIntentQueue::acquireTurn(TurnHandler onTurn) {
    if (isSealed_) {
        onTurn(cancelledFailure());
        return;
    }
    if (isPerforming_) {
        waiters_.push_back(std::move(onTurn));
        return;
    }
    isPerforming_ = true;
    onTurn(nullptr);
}

void WorkspaceMutationIntentQueue::acquireTurn(std::weak_ptr<const void> holder,
                                               TurnHandler onTurn) {
    // The handler runs only while the queue exists: at once, or posted with the queue as context.
    acquireTurn(
        [this, holder = std::move(holder), onTurn = std::move(onTurn)](std::exception_ptr failure) {
            if (holder.expired()) {
                if (!failure) {
                    releaseTurn();
                }
                return;
            }
            onTurn(failure);
        });
}

void WorkspaceMutationIntentQueue::releaseTurn() {
    if (!waiters_.empty()) {
        TurnHandler next = std::move(waiters_.front());
        waiters_.pop_front();
        // The turn passes straight to the oldest waiter; it continues at a later turn of the
        // event loop, after this release has returned.
        support::postToMainThread(this, [next = std::move(next)] { next(nullptr); });
        return;
    }
    isPerforming_ = false;
    std::deque<std::function<void()>> drained;
    drained.swap(drainWaiters_);
    for (auto& resume : drained) {
        support::postToMainThread(this, std::move(resume));
    }
}

void WorkspaceMutationIntentQueue::beginClosingAndDrain(std::function<void()> onDrained) {
    isSealed_ = true;
    if (!isPerforming_) {
        onDrained();
        return;
    }
    drainWaiters_.push_back(std::move(onDrained));
}

void WorkspaceMutationIntentQueue::performInTurn(std::stop_token stop, Body body, Finish done) {
    acquireTurn([this, stop = std::move(stop), body = std::move(body),
                 done = std::move(done)](std::exception_ptr failure) mutable {
        if (failure) {
            done(failure);
            return;
        }
        if (stop.stop_requested()) {
            releaseTurn();
            done(cancelledFailure());
            return;
        }
        auto finished = std::make_shared<bool>(false);
        Finish finish = [this, finished, done](std::exception_ptr bodyFailure) {
            if (*finished)
                return;  // a body that reports twice releases once
            *finished = true;
            releaseTurn();
            done(cancellationAsFailure(std::move(bodyFailure)));
        };
        try {
            body(finish);
        } catch (...) {
            finish(std::current_exception());
        }
    });
}

}  // namespace mirel::workspace
