/*
 * Runs the lease through a small state machine, kept in Shared under one mutex and one condition
 * variable. `ensure` claims the acquisition by changing the phase, calls the retainer without the
 * lock, and settles the outcome in `finishAcquisition`, where callers that waited arrive too.
 * `update` passes through `ensure` before it uses the lease. `close` only marks the phase and
 * leaves waiting and releasing to a background job, which ends in `finishClosing`. That job owns a
 * share of the state, so it can end after the controller is gone. The retainer is never called
 * with the mutex held.
 */
#include "Mirel/Workspace/History/WorkspaceHistoryAssetRetentionController.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetaining.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::workspace {

namespace {

using repository::SceneHistoryAssetRetentionLease;
using scene::ProjectOperationFailure;

}  // namespace

// The state, shared with the background release so that it never outlives what it touches.
struct WorkspaceHistoryAssetRetentionController::Shared {
    // One acquisition of the lease; every caller that waits for it shares its outcome.
    struct Acquisition {
        std::uint64_t id = 0;
        // Set under the lock together with the outcome, so a waiter that sees it true can read the
        // lease and the failure.
        bool finished = false;
        // Once finished, either this or the failure is set: the retainer returned a lease or it
        // threw.
        std::optional<SceneHistoryAssetRetentionLease> lease;
        std::exception_ptr failure;
    };

    enum class Phase { idle, acquiring, retained, closing, closed };

    Shared(repository::SceneHistoryAssetRetaining& retainer, std::string projectID)
        : retainer(retainer), projectID(std::move(projectID)) {}

    // The background release calls through this reference as well, so the retainer has to last
    // until that job has ended.
    repository::SceneHistoryAssetRetaining& retainer;
    const std::string projectID;

    std::mutex mutex;
    // Serves two different waits, for a finished acquisition and for the closed phase; hence every
    // wait has its own predicate and every signal wakes all waiters.
    std::condition_variable changed;
    Phase phase = Phase::idle;
    std::uint64_t nextAcquisitionID = 0;
    std::shared_ptr<Acquisition> acquisition;  // the one of the acquiring state
    // Keeps its value after closing has begun, so it counts only together with the retained phase.
    std::optional<SceneHistoryAssetRetentionLease> lease;
    std::vector<std::function<void()>> closeWaiters;

    // The wait gives the lock up meanwhile, so the closing job can get in. Throwing only
    // afterwards means that a caller turned away here finds the closing finished.
    [[noreturn]] void failClosedAfterRelease(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [&] { return phase == Phase::closed; });
        throw closedFailure();
    }

    // What `ensure` does once `acquiring` has finished: keep the lease, or report how the
    // controller moved on meanwhile.
    void finishAcquisition(std::unique_lock<std::mutex>& lock,
                           const std::shared_ptr<Acquisition>& waited) {
        changed.wait(lock, [&] { return waited->finished; });
        // Comparing the pointer matters as well as the phase. Say A's acquisition fails while B
        // waits for it: A sets the phase to idle, C starts a second acquisition, and only then B
        // wakes. The phase is acquiring again, but the acquisition is C's, so B leaves it alone
        // and just reports A's failure.
        const bool stillCurrent = phase == Phase::acquiring && acquisition == waited;
        if (waited->failure) {
            if (stillCurrent) {
                phase = Phase::idle;
                acquisition.reset();
                changed.notify_all();
            }
            std::rethrow_exception(waited->failure);
        }
        if (stillCurrent) {
            phase = Phase::retained;
            lease = waited->lease;
            acquisition.reset();
            changed.notify_all();
            return;
        }
        // Another caller sharing this acquisition woke first and has already stored the lease.
        if (phase == Phase::retained) {
            return;
        }
        if (phase == Phase::closing) {
            failClosedAfterRelease(lock);
        }
        throw closedFailure();
    }

    // Ends `closing`; the waiters of every close run on the main thread.
    void finishClosing() {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::closing) {
                phase = Phase::closed;
            }
            // Taken out under the lock but posted after it is released, so each callback is handed
            // over once and no foreign code runs under the mutex.
            waiters.swap(closeWaiters);
            changed.notify_all();
        }
        for (std::function<void()>& waiter : waiters) {
            support::postToMainThread(std::move(waiter));
        }
    }
};

const ProjectOperationFailure& WorkspaceHistoryAssetRetentionController::closedFailure() {
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::cancelled, "The workspace is closing.", false, true,
        std::nullopt, "Reopen the project to continue editing.");
    return failure;
}

WorkspaceHistoryAssetRetentionController::WorkspaceHistoryAssetRetentionController(
    repository::SceneHistoryAssetRetaining& retainer, repository::SceneHistoryJournaling& journal,
    std::string projectID)
    : shared_(std::make_shared<Shared>(retainer, std::move(projectID))), journal_(journal) {}

WorkspaceHistoryAssetRetentionController::~WorkspaceHistoryAssetRetentionController() = default;

void WorkspaceHistoryAssetRetentionController::ensure() {
    // Kept alive for the whole call, whatever happens to the controller meanwhile.
    const std::shared_ptr<Shared> keeper = shared_;
    Shared& shared = *keeper;
    std::unique_lock lock(shared.mutex);
    switch (shared.phase) {
        case Shared::Phase::retained:
            return;
        case Shared::Phase::acquiring: {
            // A copy, not the member itself: `finishAcquisition` takes it by reference and resets
            // the member, which would empty the pointer it is still working with.
            const std::shared_ptr<Shared::Acquisition> running = shared.acquisition;
            shared.finishAcquisition(lock, running);
            return;
        }
        case Shared::Phase::idle:
            break;
        case Shared::Phase::closing:
            shared.failClosedAfterRelease(lock);
        case Shared::Phase::closed:
            throw closedFailure();
    }

    // Idle: this caller acquires, on its own thread and without the lock; callers arriving
    // meanwhile wait for this acquisition.
    auto acquisition = std::make_shared<Shared::Acquisition>();
    acquisition->id = ++shared.nextAcquisitionID;
    shared.acquisition = acquisition;
    // Set before the lock is released, so a caller arriving during the retainer's call waits
    // instead of acquiring a second lease.
    shared.phase = Shared::Phase::acquiring;
    lock.unlock();

    std::optional<SceneHistoryAssetRetentionLease> lease;
    std::exception_ptr failure;
    try {
        lease = shared.retainer.retainSceneHistoryAssets(shared.projectID,
                                                         journal_.retainedDocuments(), {});
    } catch (...) {
        // Stored rather than let through: the phase would otherwise stay at acquiring and the
        // waiters would never wake.
        failure = std::current_exception();
    }

    lock.lock();
    acquisition->lease = std::move(lease);
    acquisition->failure = failure;
    acquisition->finished = true;
    shared.changed.notify_all();
    shared.finishAcquisition(lock, acquisition);
}

void WorkspaceHistoryAssetRetentionController::update(
    const std::vector<scene::SceneDocument>& documents) {
    ensure();
    std::optional<SceneHistoryAssetRetentionLease> lease;
    {
        std::lock_guard lock(shared_->mutex);
        // Checked again because a close may have slipped in between the return of `ensure` and
        // this lock.
        if (shared_->phase != Shared::Phase::retained || !shared_->lease) {
            throw closedFailure();
        }
        lease = shared_->lease;
    }
    shared_->retainer.updateSceneHistoryAssetRetention(*lease, documents, {});
}

void WorkspaceHistoryAssetRetentionController::close(std::function<void()> done) {
    std::shared_ptr<Shared> shared = shared_;
    std::unique_lock lock(shared->mutex);
    switch (shared->phase) {
        case Shared::Phase::idle:
            shared->phase = Shared::Phase::closed;
            shared->changed.notify_all();
            // Unlocked first, because `done` runs right here and may call back into the
            // controller, whose mutex is not recursive.
            lock.unlock();
            done();
            return;
        case Shared::Phase::closed:
            lock.unlock();
            done();
            return;
        case Shared::Phase::closing:
            shared->closeWaiters.push_back(std::move(done));
            return;
        case Shared::Phase::acquiring:
        case Shared::Phase::retained:
            break;
    }

    // The release waits for a running acquisition and gives up what it acquired, off the main
    // thread; a release failure is ignored.
    const std::shared_ptr<Shared::Acquisition> acquisition = shared->acquisition;
    // Just one of the two sources is filled: while acquiring no lease is stored yet, and once
    // retained the acquisition has been reset.
    const std::optional<SceneHistoryAssetRetentionLease> heldLease = shared->lease;
    shared->phase = Shared::Phase::closing;
    shared->closeWaiters.push_back(std::move(done));
    shared->changed.notify_all();
    lock.unlock();

    support::runInBackground(
        nullptr,
        [shared, acquisition, heldLease] {
            std::optional<SceneHistoryAssetRetentionLease> lease = heldLease;
            if (acquisition) {
                std::unique_lock waitLock(shared->mutex);
                shared->changed.wait(waitLock, [&] { return acquisition->finished; });
                // Empty when the acquisition failed, and then there is nothing to release.
                lease = acquisition->lease;
            }
            if (lease) {
                shared->retainer.releaseSceneHistoryAssetRetention(*lease);
            }
            shared->finishClosing();
        },
        [](support::Outcome<void>) {});
}

}  // namespace mirel::workspace
