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

// queued, owned by `sessionID`, no cancellation: running / snapshotting with a fresh lease.
void start(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
           Duration leaseLength);
// running under `sessionID`: the lease runs `leaseLength` from now.
void renewLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
                Duration leaseLength);
// running: progress (throttled, never lower, capped at 1), the phase it implies, a fresh lease.
void progress(RenderOutputJobRecord& record, double value, RenderJobTime now, Duration leaseLength);
// running and (`recovering` false) owned by `sessionID`, or (`recovering` true) with no worker
// in this process, an ended lease and a managed destination: succeeded with the artifact.
void succeeded(RenderOutputJobRecord& record, const RenderOutputCommittedArtifact& artifact,
               const std::string& sessionID, bool recovering, bool hasLocalWorker,
               RenderJobTime now);
// Not ended: failed with `failure`, retry eligibility from its `retryable`.
void failed(RenderOutputJobRecord& record, const scene::ProjectOperationFailure& failure,
            RenderJobTime now);
// Not ended: cancelled with the standard cancelled failure.
void cancelled(RenderOutputJobRecord& record, RenderJobTime now);
// Not ended, no worker in this process and its lease ended: cancelled when that was requested,
// otherwise failed with "render_job_interrupted".
void interrupted(RenderOutputJobRecord& record, bool hasLocalWorker, RenderJobTime now);
// Still active: `cancellationRequested` set. Ended jobs are left alone.
void requestCancellation(RenderOutputJobRecord& record, RenderJobTime now);
// running under `sessionID`: the lease ends now, so the next status query settles the job.
void expireLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now);
// The phase a stored progress implies.
RenderOutputJobPhaseV2 phaseForProgress(double progress);
}  // namespace RenderOutputJobChanges

}  // namespace mirel::render
