#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"
#include "Mirel/Render/Jobs/RenderOutputJobRequests.h"

namespace mirel::repository {
class LibraryProjectSnapshotReading;
struct LibraryProjectSnapshot;
}  // namespace mirel::repository

namespace mirel::render {

class RenderAuthorizedOutputReferenceResolving;
class RenderOutputDestinationResolving;
class RenderOutputJobPersisting;
class RenderOutputRendering;
struct RenderOutputExecutionRequest;

// Owns render jobs: accepts submissions as persisted jobs whose identifier follows from the
// request, runs one worker thread per job that holds a renewed lease on the job record, answers
// status queries (settling jobs whose worker is gone) and records cancellations with receipts.
// One per process; several processes may share one job store.
//
// Every public call may be made from any thread. The coordinator's own state (the workers it
// runs) is guarded by one mutex that is never held across a store or renderer call.
class RenderOutputJobCoordinator {
public:
    struct Timing {
        std::chrono::microseconds leaseLength = std::chrono::seconds(120);
        // Measured on the boot-time clock, which keeps counting while the computer sleeps.
        std::chrono::microseconds leaseRenewalInterval = std::chrono::seconds(30);
    };

    RenderOutputJobCoordinator(repository::LibraryProjectSnapshotReading& repository,
                               RenderOutputJobPersisting& persistence,
                               RenderOutputDestinationResolving& destinations,
                               RenderOutputRendering& renderer,
                               RenderAuthorizedOutputReferenceResolving* authorizedReferences,
                               Timing timing);
    RenderOutputJobCoordinator(repository::LibraryProjectSnapshotReading& repository,
                               RenderOutputJobPersisting& persistence,
                               RenderOutputDestinationResolving& destinations,
                               RenderOutputRendering& renderer,
                               RenderAuthorizedOutputReferenceResolving* authorizedReferences);
    // Stops every worker this process runs and waits for them; their jobs are settled by a
    // later status query once their leases end.
    ~RenderOutputJobCoordinator();
    RenderOutputJobCoordinator(const RenderOutputJobCoordinator&) = delete;
    RenderOutputJobCoordinator& operator=(const RenderOutputJobCoordinator&) = delete;

    // Registers the job (or finds the one registered for the same request) and starts its
    // worker; returns without waiting for the render. Throws ProjectOperationFailure, or
    // support::OperationCancelled when `stop` fires before anything was registered.
    RenderOutputJobAcceptedV2 submit(const SubmitRenderOutputRequest& request,
                                     const std::optional<std::string>& retryOfJobID = std::nullopt,
                                     std::stop_token stop = {});
    CheckRenderOutputCapabilityResult capability(const CheckRenderOutputCapabilityRequest& request,
                                                 std::stop_token stop = {});
    RenderOutputJobStatusV2 status(const GetRenderOutputJobStatusRequest& request,
                                   std::stop_token stop = {});
    CancelRenderOutputJobResult cancel(const CancelRenderOutputJobRequest& request);
    // Only a failed job whose failure is retryable; a repeated retry finds the same new job.
    RenderOutputJobAcceptedV2 retry(const RetryRenderOutputJobRequest& request,
                                    std::stop_token stop = {});

    // The read-modify-write every record change goes through: three attempts against
    // concurrent writers, nothing written when the change leaves the record equal.
    RenderOutputJobRecord mutate(const std::string& jobID,
                                 const std::function<void(RenderOutputJobRecord&)>& change);
    RenderOutputJobRecord markCancelled(const std::string& jobID);

    const std::string& sessionID() const { return sessionID_; }
    bool runsWorker(const std::string& jobID) const;
    // Blocks until this process runs no worker for the job.
    void waitForWorker(const std::string& jobID) const;
    // Blocks until this process runs no worker at all.
    void waitForAllWorkers() const;

    // "job_render_" + SHA-256 of "render.submit", "2", project, request and retry job (or
    // "initial") joined by U+001F.
    static std::string deterministicJobID(const SubmitRenderOutputRequest& request,
                                          const std::optional<std::string>& retryOfJobID);
    // SHA-256 of the request's sorted-key JSON, U+001F and the retry job (or "initial").
    static std::string fingerprint(const SubmitRenderOutputRequest& request,
                                   const std::optional<std::string>& retryOfJobID);

private:
    struct Worker;

    void startWorker(std::shared_ptr<const repository::LibraryProjectSnapshot> snapshot,
                     std::shared_ptr<const RenderOutputExecutionRequest> execution,
                     const std::string& jobID);
    void execute(const std::shared_ptr<Worker>& worker,
                 const std::shared_ptr<const RenderOutputExecutionRequest>& execution);
    void maintainWorkerLease(const std::shared_ptr<Worker>& worker);
    void reportProgress(const std::shared_ptr<Worker>& worker, double value);
    void recordRenderFailure(const std::shared_ptr<Worker>& worker, std::exception_ptr error);
    bool preserveManagedCommitOutcome(const std::string& jobID);
    RenderOutputJobRecord markInterrupted(const RenderOutputJobRecord& record,
                                          std::stop_token stop);
    RenderOutputJobRecord ownedRecord(const std::string& projectID, const std::string& jobID);
    std::optional<RenderOutputJobRecord> findRepeat(const std::string& jobID,
                                                    const std::string& fingerprint,
                                                    const SubmitRenderOutputRequest& request,
                                                    const std::optional<std::string>& retryOfJobID);
    void releaseReferenceIfUnused(const RenderOutputJobRecord& record) noexcept;
    void finishWorker(const std::shared_ptr<Worker>& worker);
    void joinRetiredWorkers();

    repository::LibraryProjectSnapshotReading& repository_;
    RenderOutputJobPersisting& persistence_;
    RenderOutputDestinationResolving& destinations_;
    RenderOutputRendering& renderer_;
    RenderAuthorizedOutputReferenceResolving* authorizedReferences_;
    Timing timing_;
    const std::string sessionID_;

    mutable std::mutex mutex_;
    mutable std::condition_variable workersChanged_;
    std::map<std::string, std::shared_ptr<Worker>> tasks_;
    std::vector<std::shared_ptr<Worker>> retired_;
};

}  // namespace mirel::render
