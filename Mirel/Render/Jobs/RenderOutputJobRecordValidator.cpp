/*
 * Decides whether a job record is consistent in itself and whether one record may replace another.
 * Both validateNew and validateTransition run the full validate on the incoming record and add
 * their own rules. Rules pass through require, so the first broken one ends the check with an
 * exception, and the records are never altered. validateTransition does not validate the current
 * record again, only compares the next one with it.
 */
#include "Mirel/Render/Jobs/RenderOutputJobRecordValidator.h"

#include <cmath>
#include <limits>
#include <set>

#include "Mirel/Render/Jobs/RenderJobFailures.h"
#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"
#include "Mirel/Render/Output/RenderFileURL.h"

namespace mirel::render::RenderOutputJobRecordValidator {
namespace {

using State = RenderOutputJobStateV2;
using Phase = RenderOutputJobPhaseV2;

// Because a false condition throws, later statements may rely on earlier ones, for example
// dereferencing an optional that was just required. Within one call, only the order of the &&
// operands gives that protection.
void require(bool condition) {
    if (!condition) {
        throw RenderJobFailures::recordUnreadable();
    }
}

// Matches the text form of a SHA-256 digest, 32 bytes as 64 digits; uppercase digits are refused.
bool isLowerHex64(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char character : text) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Preparing is left out because it belongs to queued jobs.
bool isRunningPhase(Phase phase) {
    return phase == Phase::snapshotting || phase == Phase::encoding || phase == Phase::validating ||
           phase == Phase::committing;
}

// A lease exists exactly as long as the job has not ended. The update that ends a job must
// therefore set finishedAt and clear the lease together; the session identifier may stay.
void validateWorker(const RenderOutputJobRecord& record) {
    const auto& status = record.status;
    if (!isTerminal(status.state)) {
        require(!status.finishedAt);
        require(record.workerSessionID && !record.workerSessionID->empty());
        require(record.workerLeaseExpiresAt.has_value());
    } else {
        require(status.finishedAt.has_value());
        require(!record.workerLeaseExpiresAt);
    }
}

void validateReceipts(const RenderOutputJobRecord& record) {
    require(record.cancelReceipts.size() <= RenderOutputJobRecord::kMaximumCancelReceipts);
    std::set<std::string> seen;
    for (const auto& receipt : record.cancelReceipts) {
        // insert reports false for an identifier already seen, so a request identifier has at most
        // one receipt per job.
        require(seen.insert(receipt.requestID).second);
        require(receipt.requestID == receipt.result.requestID);
        require(receipt.result.projectID == record.status.projectID);
        require(receipt.result.jobID == record.status.jobID);
        require(receipt.result.projectRevision == record.status.projectRevision);
    }
}

void validateCommittedOutput(const RenderOutputJobStatusV2& status) {
    // Must come first, since the checks below dereference both optionals.
    require(status.artifact && status.quality);
    require(RenderFileURL::toPath(status.artifact->outputURI).has_value());
    require(status.quality->validationPassed);
    require(status.quality->itemCount > 0 && status.quality->byteCount > 0);
    // The artifact may omit its size, but a stated one must match: 1000 against a quality count of
    // 1000 passes, 999 fails.
    require(!status.artifact->byteCount ||
            *status.artifact->byteCount == status.quality->byteCount);
}

void validateStatusOfState(const RenderOutputJobStatusV2& status) {
    const bool noOutput = !status.artifact && !status.quality;
    switch (status.state) {
        case State::queued:
            require(status.phase == Phase::preparing && status.progress == 0 && !status.startedAt &&
                    noOutput && !status.failure && !status.retryEligible);
            break;
        case State::running:
            // Progress is not tied to the state here, so a running job may already stand at 1.
            require(isRunningPhase(status.phase) && status.startedAt && noOutput &&
                    !status.failure && !status.retryEligible);
            break;
        case State::succeeded:
            require(status.phase == Phase::succeeded && status.progress == 1 && !status.failure &&
                    !status.retryEligible);
            validateCommittedOutput(status);
            break;
        case State::failed:
            // retryEligible has to mirror the failure's own retryable flag, so both must be set in
            // the same change.
            require(status.phase == Phase::failed && noOutput && status.failure &&
                    status.retryEligible == status.failure->retryable);
            break;
        case State::cancelled:
            // A cancelled job also carries a failure, with the code cancelled, and keeps
            // cancellationRequested set.
            require(status.phase == Phase::cancelled && noOutput && status.failure &&
                    status.failure->code == scene::ProjectOperationFailure::Code::cancelled &&
                    !status.retryEligible && status.cancellationRequested);
            break;
    }
}

}  // namespace

void validate(const RenderOutputJobRecord& record) {
    const auto& status = record.status;
    require(record.recordSchemaVersion == RenderOutputJobRecord::kRecordSchemaVersion &&
            status.recordSchemaVersion == RenderOutputJobStatusV2::kRecordSchemaVersion);
    require(record.generation >= 0);
    require(isLowerHex64(record.fingerprint));
    require(record.request.projectID == status.projectID &&
            record.request.expectedRevision == status.projectRevision &&
            record.request.requestID == status.requestID &&
            record.request.definition == status.normalizedOutput.definition);
    require(RenderFileURL::toPath(record.resolvedDestination.url).has_value());
    require(status.warnings.size() <= 64);
    require(status.createdAt <= status.updatedAt);
    // updatedAt is the upper bound for both times, so a change that sets either must advance it
    // too. With creation at 10 and updatedAt at 20, finishing at 21 is refused. Unset times pass.
    for (const auto& time : {status.startedAt, status.finishedAt}) {
        require(!time || (*time >= status.createdAt && *time <= status.updatedAt));
    }
    require(std::isfinite(status.progress) && status.progress >= 0 && status.progress <= 1);
    validateWorker(record);
    validateReceipts(record);
    validateStatusOfState(status);
    if (status.artifact) {
        require(RenderFileURL::sameLocation(status.artifact->outputURI,
                                            record.resolvedDestination.url));
    }
    // This policy lets an item found at the destination count as the job's own output, which would
    // not hold if the job could overwrite an earlier item there.
    if (record.resolvedDestination.recoveryPolicy ==
        RenderOutputRecoveryPolicy::exclusiveManagedCreation) {
        require(!record.resolvedDestination.allowsOverwrite &&
                record.request.destination.isManaged());
    }
}

// The full check of a queued job also demands a worker session and a lease, so both must be filled
// in before registration.
void validateNew(const RenderOutputJobRecord& record) {
    require(record.generation == 0 && record.status.state == State::queued &&
            record.cancelReceipts.empty());
    validate(record);
}

void validateTransition(const RenderOutputJobRecord& current, const RenderOutputJobRecord& next) {
    validate(next);
    const auto& was = current.status;
    const auto& now = next.status;
    // The worker session is frozen as well: a job is never handed over to another session.
    require(current.recordSchemaVersion == next.recordSchemaVersion &&
            current.fingerprint == next.fingerprint && current.request == next.request &&
            current.resolvedDestination == next.resolvedDestination &&
            current.workerSessionID == next.workerSessionID);
    require(was.jobID == now.jobID && was.projectID == now.projectID &&
            was.projectRevision == now.projectRevision && was.requestID == now.requestID &&
            was.retryOfJobID == now.retryOfJobID && was.createdAt == now.createdAt &&
            was.normalizedOutput == now.normalizedOutput && was.warnings == now.warnings);
    // The maximum is tested first so that adding 1 cannot overflow. A stored generation 7 accepts
    // only 8.
    require(current.generation < std::numeric_limits<std::int64_t>::max() &&
            next.generation == current.generation + 1);
    // Equal values pass. A job that fails at 0.6 must keep at least 0.6 and not reset to 0.
    require(now.updatedAt >= was.updatedAt && now.progress >= was.progress);
    require(!was.cancellationRequested || now.cancellationRequested);
    // An unset start time may be filled in by this step; once set, it stays.
    require(!was.startedAt || now.startedAt == was.startedAt);
    require(!was.finishedAt || now.finishedAt == was.finishedAt);
    if (isTerminal(was.state)) {
        // The whole status is frozen after the end, updatedAt included, yet receipts may still be
        // appended under a new generation.
        require(now == was);
    } else if (was.state == State::queued) {
        // A queued job may stay queued, run, fail or be cancelled, but success needs a stored
        // running state first.
        require(now.state != State::succeeded);
    } else if (now.state == State::queued) {
        require(false);
    } else if (now.state == State::running) {
        // Phases compare by enumerator value, so their declaration order matters. Staying in a
        // phase or skipping one is allowed, going back is not.
        require(isRunningPhase(was.phase) && isRunningPhase(now.phase) && now.phase >= was.phase);
    }
    // Checking the size first keeps the index below in range. From A, B the list A, B, C is
    // accepted, while A alone or B, A is refused.
    require(next.cancelReceipts.size() >= current.cancelReceipts.size());
    for (std::size_t index = 0; index < current.cancelReceipts.size(); ++index) {
        require(current.cancelReceipts[index] == next.cancelReceipts[index]);
    }
}

}  // namespace mirel::render::RenderOutputJobRecordValidator
