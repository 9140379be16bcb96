#pragma once

#include <chrono>
#include <string>

#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"

namespace mirel::render {

struct RenderOutputCommittedArtifact;

// The changes the coordinator applies to a job record, each on the record as last read and
// deciding from it alone whether anything changes. Times never run backwards: a new `updatedAt`
// is the latest of the stored `updatedAt`, `now` and `startedAt` (or `createdAt`).
namespace RenderOutputJobChanges {
using Duration = std::chrono::microseconds;

// Who records a success: the worker that owns the running job, or the recovery of a job whose
// worker is gone and whose managed output was committed all the same.
enum class SuccessRecorder { owningWorker, recovery };
// Whether a worker of the job runs in this process.
enum class LocalWorker { none, running };

// queued, owned by `sessionID`, no cancellation: running / snapshotting with a fresh lease.
void start(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
           Duration leaseLength);
// running under `sessionID`: the lease runs `leaseLength` from now.
void renewLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
                Duration leaseLength);
// running: progress (throttled, never lower, capped at 1), the phase it implies, a fresh lease.
void progress(RenderOutputJobRecord& record, double value, RenderJobTime now, Duration leaseLength);
// running and, for the owning worker, owned by `sessionID`, or, for the recovery, with no worker
// in this process, an ended lease and a managed destination: succeeded with the artifact.
void succeeded(RenderOutputJobRecord& record, const RenderOutputCommittedArtifact& artifact,
               const std::string& sessionID, SuccessRecorder recorder, LocalWorker localWorker,
               RenderJobTime now);
// Not ended: failed with `failure`, retry eligibility from its `retryable`.
void failed(RenderOutputJobRecord& record, const scene::ProjectOperationFailure& failure,
            RenderJobTime now);
// Not ended: cancelled with the standard cancelled failure.
void cancelled(RenderOutputJobRecord& record, RenderJobTime now);
// Not ended, no worker in this process and its lease ended: cancelled when that was requested,
// otherwise failed with "render_job_interrupted".
void interrupted(RenderOutputJobRecord& record, LocalWorker localWorker, RenderJobTime now);
// Still active: `cancellationRequested` set. Ended jobs are left alone.
void requestCancellation(RenderOutputJobRecord& record, RenderJobTime now);
// running under `sessionID`: the lease ends now, so the next status query settles the job.
void expireLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now);
// The phase a stored progress implies.
RenderOutputJobPhaseV2 phaseForProgress(double progress);
}  // namespace RenderOutputJobChanges

}  // namespace mirel::render
