/*
 * Moves a job record through its life in memory, from queued to running to succeeded, failed or
 * cancelled; saving the record is left to the caller. A change whose conditions do not hold leaves
 * the record untouched and reports nothing. Endings all pass through end, which sets the final
 * times and drops the worker lease. Ownership is judged by the session identifier in the record,
 * and an unexpired lease holds back recovery and interruption.
 */
#include "Mirel/Render/Jobs/RenderOutputJobChanges.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Render/Jobs/RenderJobFailures.h"
#include "Mirel/Render/Jobs/RenderOutputRendering.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

namespace mirel::render::RenderOutputJobChanges {
namespace {

using State = RenderOutputJobStateV2;
using Phase = RenderOutputJobPhaseV2;

constexpr std::chrono::milliseconds kProgressThrottle{500};

// Keeps updatedAt from moving backwards when the wall clock does: with updatedAt at 100 and now at
// 95 the result stays 100.
RenderJobTime stampedUpdate(const RenderOutputJobStatusV2& status, RenderJobTime now) {
    return std::max({status.updatedAt, now, status.startedAt.value_or(status.createdAt)});
}

// Callers set failure, artifact, quality and retryEligible themselves; only state, phase, times
// and lease are handled here.
void end(RenderOutputJobRecord& record, State state, RenderJobTime now) {
    auto& status = record.status;
    status.state = state;
    status.phase = state == State::succeeded ? Phase::succeeded
                   : state == State::failed  ? Phase::failed
                                             : Phase::cancelled;
    status.updatedAt = stampedUpdate(status, now);
    status.finishedAt = status.updatedAt;
    record.workerLeaseExpiresAt.reset();
}

void endCancelled(RenderOutputJobRecord& record, RenderJobTime now) {
    record.status.retryEligible = false;
    record.status.cancellationRequested = true;
    record.status.failure = scene::ProjectRequestValidator::cancelledFailure();
    record.status.artifact.reset();
    record.status.quality.reset();
    end(record, State::cancelled, now);
}

bool ownedBy(const RenderOutputJobRecord& record, const std::string& sessionID) {
    return record.workerSessionID && *record.workerSessionID == sessionID;
}

}  // namespace

// The lower bounds are inclusive: 0.96 is encoding, 0.97 validating and 0.99 committing.
RenderOutputJobPhaseV2 phaseForProgress(double progress) {
    if (progress >= 0.99) {
        return Phase::committing;
    }
    if (progress >= 0.97) {
        return Phase::validating;
    }
    return Phase::encoding;
}

// The session must already be recorded as the job's worker while the job is queued. A job with a
// pending cancellation request is not started.
void start(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
           Duration leaseLength) {
    auto& status = record.status;
    if (status.state != State::queued || !ownedBy(record, sessionID) ||
        status.cancellationRequested) {
        return;
    }
    // An existing start time is kept, and the result is never earlier than createdAt even if the
    // clock was set back.
    status.startedAt = std::max(status.createdAt, status.startedAt.value_or(now));
    status.updatedAt = std::max({*status.startedAt, status.updatedAt, now});
    status.state = State::running;
    status.phase = Phase::snapshotting;
    status.progress = 0;
    status.failure.reset();
    record.workerLeaseExpiresAt = now + leaseLength;
}

// Leaves updatedAt alone, so renewing the lease does not delay the next progress update.
void renewLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now,
                Duration leaseLength) {
    if (record.status.state == State::running && ownedBy(record, sessionID)) {
        record.workerLeaseExpiresAt = now + leaseLength;
    }
}

void progress(RenderOutputJobRecord& record, double value, RenderJobTime now,
              Duration leaseLength) {
    auto& status = record.status;
    if (status.state != State::running) {
        return;
    }
    // Limits how often the record changes. With 0.40 stored, 0.405 after 100 ms is dropped, while
    // 0.42 is taken at once; after 500 ms any value is taken.
    const bool due = now - status.updatedAt >= kProgressThrottle || value >= 1 ||
                     value - status.progress >= 0.01;
    if (!due) {
        return;
    }
    // A NaN or infinite value leaves the progress as it is, but a due call still refreshes the
    // time and the lease.
    if (std::isfinite(value)) {
        status.progress = std::min(std::max(value, status.progress), 1.0);
    }
    // Progress and phase only move forward; this comparison depends on the phase enumerators being
    // declared in working order.
    status.phase = std::max(status.phase, phaseForProgress(status.progress));
    status.updatedAt = stampedUpdate(status, now);
    status.failure.reset();
    record.workerLeaseExpiresAt = now + leaseLength;
}

void succeeded(RenderOutputJobRecord& record, const RenderOutputCommittedArtifact& artifact,
               const std::string& sessionID, SuccessRecorder recorder, LocalWorker localWorker,
               RenderJobTime now) {
    const bool recovering = recorder == SuccessRecorder::recovery;
    const bool hasLocalWorker = localWorker == LocalWorker::running;
    auto& status = record.status;
    if (status.state != State::running) {
        return;
    }
    if (!recovering && !ownedBy(record, sessionID)) {
        return;
    }
    // Recovery may record success only when no local worker runs, the lease is absent or expired,
    // and the destination has the exclusive managed policy.
    if (recovering &&
        (hasLocalWorker || (record.workerLeaseExpiresAt && *record.workerLeaseExpiresAt > now) ||
         record.resolvedDestination.recoveryPolicy !=
             RenderOutputRecoveryPolicy::exclusiveManagedCreation)) {
        return;
    }
    const bool isFolder =
        std::holds_alternative<RenderImageSequenceDefinitionV2>(record.request.definition.payload);
    status.progress = 1;
    status.artifact = RenderOutputArtifactV2{RenderFileURL::fromPath(artifact.url, isFolder),
                                             artifact.quality.byteCount};
    status.quality = artifact.quality;
    status.retryEligible = false;
    status.failure.reset();
    end(record, State::succeeded, now);
}

// The first ending wins: a failure that arrives after the job has ended changes nothing.
void failed(RenderOutputJobRecord& record, const scene::ProjectOperationFailure& failure,
            RenderJobTime now) {
    if (isTerminal(record.status.state)) {
        return;
    }
    record.status.failure = failure;
    record.status.retryEligible = failure.retryable;
    end(record, State::failed, now);
}

void cancelled(RenderOutputJobRecord& record, RenderJobTime now) {
    if (!isTerminal(record.status.state)) {
        endCancelled(record, now);
    }
}

// Ends a job whose worker is gone. A lease that expires exactly at now already counts as expired.
void interrupted(RenderOutputJobRecord& record, LocalWorker localWorker, RenderJobTime now) {
    if (isTerminal(record.status.state) || localWorker == LocalWorker::running ||
        (record.workerLeaseExpiresAt && *record.workerLeaseExpiresAt > now)) {
        return;
    }
    // A pending cancellation takes precedence, so the job ends as cancelled and cannot be retried.
    if (record.status.cancellationRequested) {
        endCancelled(record, now);
        return;
    }
    record.status.retryEligible = true;
    record.status.cancellationRequested = false;
    record.status.failure = RenderJobFailures::interrupted();
    end(record, State::failed, now);
}

// Only marks the wish and leaves the state alone; the job ends later through cancelled,
// interrupted or another ending.
void requestCancellation(RenderOutputJobRecord& record, RenderJobTime now) {
    auto& status = record.status;
    if (isTerminal(status.state)) {
        return;
    }
    status.cancellationRequested = true;
    status.failure.reset();
    status.updatedAt = stampedUpdate(status, now);
}

// Sets the lease to now instead of clearing it, which is enough for interrupted and recovery to
// proceed without waiting out the remaining time.
void expireLease(RenderOutputJobRecord& record, const std::string& sessionID, RenderJobTime now) {
    if (record.status.state == State::running && ownedBy(record, sessionID)) {
        record.workerLeaseExpiresAt = now;
    }
}

}  // namespace mirel::render::RenderOutputJobChanges
