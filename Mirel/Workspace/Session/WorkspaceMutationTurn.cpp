/*
 * Carries the link to the queue from value to value and turns the end of the holding value into
 * one releaseTurn call, made on the main thread while the application object exists.
 */
#include "Mirel/Workspace/Session/WorkspaceMutationTurn.h"

#include <QCoreApplication>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

WorkspaceMutationTurn::WorkspaceMutationTurn(WorkspaceMutationTurn&& other) noexcept
    : queue_(std::exchange(other.queue_, {})) {}

WorkspaceMutationTurn& WorkspaceMutationTurn::operator=(WorkspaceMutationTurn&& other) noexcept {
    if (this != &other) {
        // A turn already held here goes back first; overwriting it would leave the queue busy for
        // good.
        release();
        queue_ = std::exchange(other.queue_, {});
    }
    return *this;
}

WorkspaceMutationTurn::~WorkspaceMutationTurn() {
    release();
}

void WorkspaceMutationTurn::release() {
    // Emptied before the hand-back, so a second release, or the destructor after a release, finds
    // an expired link and returns.
    std::weak_ptr<QueueLink> queue = std::exchange(queue_, {});
    if (queue.expired())
        return;
    if (QCoreApplication::instance() != nullptr && !support::isMainThread()) {
        // The queue lives on the main thread: only there may it be reached, and only if it
        // still exists then.
        support::postToMainThread([queue] {
            if (auto link = queue.lock())
                link->queue->releaseTurn();
        });
        return;
    }
    if (auto link = queue.lock())
        link->queue->releaseTurn();
}

}  // namespace mirel::workspace
