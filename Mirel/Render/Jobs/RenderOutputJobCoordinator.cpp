/*
 * Accepts render submissions, stores each as a job record and renders it on a thread of its own,
 * answering status, retry and cancel requests from the stored record. A submission passes from
 * submit through registerJob to startWorker and execute, which renders, records the outcome and
 * leaves through finishWorker. The record is what processes share: it is rewritten against the
 * generation last read, and a lease on it shows that its owner is still at work. Once that lease
 * has ended and no local worker runs the job, a status query settles it. Within the process,
 * mutex_ guards tasks_ and retired_, and workersChanged_ signals their changes.
 */
#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"

#include <time.h>

#include <thread>

#include "Mirel/Render/Destinations/RenderAuthorizedOutputReferenceResolving.h"
#include "Mirel/Render/Destinations/RenderOutputDestinationResolving.h"
#include "Mirel/Render/Jobs/RenderJobFailures.h"
#include "Mirel/Render/Jobs/RenderOutputJobChanges.h"
#include "Mirel/Render/Jobs/RenderOutputJobPersisting.h"
#include "Mirel/Render/Jobs/RenderOutputRendering.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render {
namespace {

constexpr std::string_view kLogArea = "render jobs";

RenderOutputJobChanges::LocalWorker localWorkerOf(bool runs) {
    return runs ? RenderOutputJobChanges::LocalWorker::running
                : RenderOutputJobChanges::LocalWorker::none;
}

using scene::ProjectOperationFailure;
using scene::ProjectRequestValidator::cancelledFailure;
using State = RenderOutputJobStateV2;
using Phase = RenderOutputJobPhaseV2;
namespace Changes = RenderOutputJobChanges;

// Stands between the hashed parts so that neighbours cannot run together: without it, "ab" with
// "c" and "a" with "bc" would hash alike.
constexpr char kUnitSeparator = '\x1f';
// Counts all tries, not just the repeats: attempts 0, 1 and 2 are made, and a conflict on the
// third ends in changedConcurrently. Both mutate and cancel keep to it.
constexpr int kMutationAttempts = 3;

// CLOCK_BOOTTIME keeps counting while the device is suspended, so intervals measured with it
// include that time.
std::chrono::nanoseconds bootTimeNow() {
    timespec time{};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// Sleeps `duration` on the boot-time clock; false when `stop` ended the sleep early.
bool sleepOnBootClock(std::chrono::nanoseconds duration, std::stop_token stop) {
    // Fixed once before the loop, so late or early wake-ups do not add up: a sleep of 2.5 s is
    // waited for in slices of about 1 s, 1 s and 0.5 s.
    const auto deadline = bootTimeNow() + duration;
    std::mutex mutex;
    // Nobody notifies this condition variable. The _any variant is used because its waits accept a
    // stop token, which is what can end a slice early.
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    for (;;) {
        const auto remaining = deadline - bootTimeNow();
        // A zero or negative duration returns true at once, before the stop token is looked at.
        if (remaining <= std::chrono::nanoseconds::zero()) {
            return true;
        }
        // Short slices, so that time spent asleep (which the steady clock skips) is noticed.
        wake.wait_for(lock, stop,
                      std::min<std::chrono::nanoseconds>(remaining, std::chrono::seconds(1)),
                      [] { return false; });
        // The predicate is constantly false, so the result of wait_for cannot tell a stop from a
        // finished slice; the token has to be asked.
        if (stop.stop_requested()) {
            return false;
        }
    }
}

// A failure that broke the job record's upkeep, recorded as a retryable failure of the job.
ProjectOperationFailure storageFault(std::exception_ptr error) {
    // Rethrowing is the way to learn the type behind an exception_ptr. A typed failure keeps its
    // code and details and has just its retryable flag raised, which is what later makes the
    // failed job eligible for retry.
    try {
        std::rethrow_exception(error);
    } catch (const ProjectOperationFailure& failure) {
        ProjectOperationFailure fault = failure;
        fault.retryable = true;
        return fault;
    } catch (...) {
        return RenderJobFailures::storageUnavailable();
    }
}

// Any other error of the render path, as a job failure: typed failures as they are, file-system
// conditions as their own failures, anything else as the render path's internal failure.
ProjectOperationFailure renderFailure(std::exception_ptr error) {
    return RenderSceneOutputFailureMapper::map(std::move(error));
}

}  // namespace

// One run of a job, shared by the maps of the coordinator, the two threads and the progress
// callback. Destroying a joinable std::thread terminates the process, so a finished worker is
// parked in retired_ and let go after its join.
struct RenderOutputJobCoordinator::Worker {
    std::string jobID;
    // Held rather than read: the execution request carries the snapshot's contentRoot, so the
    // snapshot lives as long as the worker does.
    std::shared_ptr<const repository::LibraryProjectSnapshot> snapshot;
    // Ends the render. The lease thread listens to leaseStop instead, so a render that is asked to
    // stop does not lose its renewals by that request alone while it winds down.
    std::stop_source stop;
    std::thread thread;
    std::stop_source leaseStop;
    std::thread leaseThread;
    std::mutex faultMutex;
    // Written by the lease thread or the progress callback and read by the worker thread, hence
    // faultMutex.
    std::optional<ProjectOperationFailure> storageFault;
    // Serialises the job's own record upkeep (progress writes and lease renewals), so that the
    // two never spend each other's conflict retries.
    std::mutex upkeepMutex;

    // The first fault wins, as later ones may merely follow from it. It is stored before the stop
    // is requested, so recordRenderFailure finds it when the render ends as cancelled. The request
    // itself comes after the lock is released, because request_stop runs registered callbacks on
    // the calling thread.
    void noteStorageFault(const ProjectOperationFailure& fault) {
        {
            const std::lock_guard guard(faultMutex);
            if (!storageFault) {
                storageFault = fault;
            }
        }
        stop.request_stop();
    }
    std::optional<ProjectOperationFailure> fault() {
        const std::lock_guard guard(faultMutex);
        return storageFault;
    }
    // Waits out a renewal in progress, so that after the return no renewal can compete with the
    // final write to the record. Do not call it with upkeepMutex held: the lease thread may be
    // waiting for that mutex and the join would not end.
    void stopLease() {
        leaseStop.request_stop();
        if (leaseThread.joinable()) {
            leaseThread.join();
        }
    }
};

// The session ID is made anew for each coordinator. Records left running by an earlier one
// therefore carry a different owner and are not taken for work of this instance.
RenderOutputJobCoordinator::RenderOutputJobCoordinator(
    repository::LibraryProjectSnapshotReading& repository, RenderOutputJobPersisting& persistence,
    RenderOutputDestinationResolving& destinations, RenderOutputRendering& renderer,
    RenderAuthorizedOutputReferenceResolving* authorizedReferences, Timing timing)
    : repository_(repository),
      persistence_(persistence),
      destinations_(destinations),
      renderer_(renderer),
      authorizedReferences_(authorizedReferences),
      timing_(timing),
      sessionID_(support::makeLowercaseUUIDString()) {}

RenderOutputJobCoordinator::RenderOutputJobCoordinator(
    repository::LibraryProjectSnapshotReading& repository, RenderOutputJobPersisting& persistence,
    RenderOutputDestinationResolving& destinations, RenderOutputRendering& renderer,
    RenderAuthorizedOutputReferenceResolving* authorizedReferences)
    : RenderOutputJobCoordinator(repository, persistence, destinations, renderer,
                                 authorizedReferences, Timing{}) {}

RenderOutputJobCoordinator::~RenderOutputJobCoordinator() {
    {
        std::unique_lock lock(mutex_);
        for (auto& [jobID, worker] : tasks_) {
            worker->stop.request_stop();
        }
        // The wait gives up mutex_ while it sleeps; finishWorker needs that mutex to remove its
        // entry from tasks_.
        workersChanged_.wait(lock, [this] { return tasks_.empty(); });
    }
    // An entry leaves tasks_ while its thread is still inside finishWorker, so an empty map is not
    // enough: the join makes sure that no worker thread touches the members after destruction. It
    // takes mutex_ itself and so comes after the lock's scope.
    joinRetiredWorkers();
}

// Project, request ID and retried job alone decide the ID, so a repeated submission leads to the
// stored job in whatever process it arrives. The remaining content of the request is left to the
// fingerprint to tell apart.
std::string RenderOutputJobCoordinator::deterministicJobID(
    const SubmitRenderOutputRequest& request, const std::optional<std::string>& retryOfJobID) {
    std::string text = "render.submit";
    for (const std::string& part : {std::string("2"), request.projectID, request.requestID,
                                    retryOfJobID.value_or("initial")}) {
        text += kUnitSeparator;
        text += part;
    }
    return "job_render_" + support::sha256Hex(text);
}

// Covers the whole request as JSON, unlike the job ID. The hash is stored in the record, so a
// change to the encoding would make repeats of already stored jobs look like a reused request ID.
std::string RenderOutputJobCoordinator::fingerprint(
    const SubmitRenderOutputRequest& request, const std::optional<std::string>& retryOfJobID) {
    std::string bytes = scene::LosslessJSONValueCodec::encode(request.toJSON());
    bytes += kUnitSeparator;
    bytes += retryOfJobID.value_or("initial");
    return support::sha256Hex(bytes);
}

// Stays true until finishWorker has removed the entry, thus also while the outcome is being
// written. It locks mutex_, so call it without holding that.
bool RenderOutputJobCoordinator::runsWorker(const std::string& jobID) const {
    const std::lock_guard guard(mutex_);
    return tasks_.contains(jobID);
}

// Returns at once when the job has no worker here. On return the thread may still be leaving
// finishWorker; joining is left to joinRetiredWorkers.
void RenderOutputJobCoordinator::waitForWorker(const std::string& jobID) const {
    std::unique_lock lock(mutex_);
    workersChanged_.wait(lock, [&] { return !tasks_.contains(jobID); });
}

void RenderOutputJobCoordinator::waitForAllWorkers() const {
    std::unique_lock lock(mutex_);
    workersChanged_.wait(lock, [&] { return tasks_.empty(); });
}

// Loads the record, changes a copy and stores it on condition that the generation is still the one
// read: read at 7, it is written as 8 with 7 expected. On a conflict it starts again from a fresh
// load, so the change can run up to three times and must decide from the record it is given.
RenderOutputJobRecord RenderOutputJobCoordinator::mutate(
    const std::string& jobID, const std::function<void(RenderOutputJobRecord&)>& change) {
    for (int attempt = 0;; ++attempt) {
        std::optional<RenderOutputJobRecord> loaded = persistence_.load(jobID);
        if (!loaded) {
            throw RenderJobFailures::jobNotFound();
        }
        RenderOutputJobRecord changed = *loaded;
        change(changed);
        // A change that had nothing to do costs no write and no generation. The comparison has to
        // come before the generation is raised, or the two records would always differ.
        if (changed == *loaded) {
            return *loaded;
        }
        changed.generation = loaded->generation + 1;
        try {
            return persistence_.update(changed, loaded->generation);
        } catch (const ProjectOperationFailure& failure) {
            if (failure.code != ProjectOperationFailure::Code::renderJobStateConflict) {
                throw;
            }
            if (attempt + 1 >= kMutationAttempts) {
                throw RenderJobFailures::changedConcurrently();
            }
        }
    }
}

RenderOutputJobRecord RenderOutputJobCoordinator::markCancelled(const std::string& jobID) {
    return mutate(jobID, [](RenderOutputJobRecord& record) {
        Changes::cancelled(record, RenderJobClock::now());
    });
}

// Empty means that the job ID is new, a record means a true repeat, and the same ID with different
// content throws.
std::optional<RenderOutputJobRecord> RenderOutputJobCoordinator::findRepeat(
    const std::string& jobID, const std::string& fingerprint,
    const SubmitRenderOutputRequest& request, const std::optional<std::string>& retryOfJobID) {
    std::optional<RenderOutputJobRecord> stored = persistence_.load(jobID);
    if (!stored) {
        return std::nullopt;
    }
    if (stored->fingerprint != fingerprint || !(stored->request == request) ||
        stored->status.retryOfJobID != retryOfJobID) {
        throw RenderJobFailures::requestIDReused();
    }
    return stored;
}

// Repeats are looked up before the project is read, and the job is registered after the checks
// have passed, so a refused submission leaves no record of its own.
RenderOutputJobAcceptedV2 RenderOutputJobCoordinator::submit(
    const SubmitRenderOutputRequest& request, const std::optional<std::string>& retryOfJobID,
    std::stop_token stop) {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    if (request.expectedRevision < 0) {
        throw RenderJobFailures::invalidRevision();
    }
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    if (const auto& reference = request.destination.authorizedFileReference) {
        scene::ProjectRequestValidator::validateRequestID(reference->id);
    }
    // Apart from the destructor, this is where ended threads are joined, which keeps them from
    // piling up in a long-lived coordinator.
    joinRetiredWorkers();

    const std::string jobID = deterministicJobID(request, retryOfJobID);
    const std::string jobFingerprint = fingerprint(request, retryOfJobID);
    // A repeat gets the stored job whatever state it is in, without reading the snapshot again.
    // Sending a failed submission once more thus returns the failed job; a new run takes retry.
    if (auto repeat = findRepeat(jobID, jobFingerprint, request, retryOfJobID)) {
        return RenderOutputJobAcceptedV2::from(repeat->status);
    }

    std::shared_ptr<const repository::LibraryProjectSnapshot> snapshot;
    auto execution = std::make_shared<RenderOutputExecutionRequest>();
    try {
        snapshot = std::make_shared<const repository::LibraryProjectSnapshot>(
            repository_.readLibraryProjectSnapshot({request.projectID, request.expectedRevision},
                                                   stop));
        const scene::SceneDocument& document = snapshot->project.document;
        request.definition.validate(document);
        if (!renderer_.capability(request.definition, document).isSupported) {
            throw RenderJobFailures::outputNotAvailable();
        }
        const auto projectPath = RenderFileURL::toPath(snapshot->project.projectURL);
        if (!projectPath) {
            throw RenderJobFailures::storageUnavailable();
        }
        const ResolvedRenderOutputDestination destination =
            destinations_.resolveDestination(request.destination, jobID, request.projectID,
                                             request.requestID, request.definition, *projectPath);
        *execution = {jobID,      document, *projectPath, snapshot->contentRoot, request.definition,
                      destination};
        renderer_.validateStorageAvailability(*execution);
        // The last point at which a cancellation leaves nothing registered.
        support::throwIfCancelled(stop);
    } catch (...) {
        // Another submission of the same request (in this process or another) may have
        // registered the job meanwhile, and its managed output may already exist: the repeat is
        // answered with that job rather than refused.
        std::optional<RenderOutputJobRecord> repeat;
        support::ignoringFailure(kLogArea, "looking for a repeat of a refused submission", [&] {
            repeat = findRepeat(jobID, jobFingerprint, request, retryOfJobID);
        });
        if (repeat) {
            return RenderOutputJobAcceptedV2::from(repeat->status);
        }
        // Also reached when the lookup found a reused request ID or failed itself; the caller then
        // sees the error that refused the submission, not that of the lookup.
        throw;
    }

    const RenderJobTime now = RenderJobClock::now();
    RenderOutputJobRecord record;
    record.fingerprint = jobFingerprint;
    record.request = request;
    record.resolvedDestination = execution->destination;
    auto& status = record.status;
    status.jobID = jobID;
    status.projectID = request.projectID;
    status.projectRevision = execution->document.revision;
    status.requestID = request.requestID;
    status.retryOfJobID = retryOfJobID;
    status.createdAt = now;
    status.updatedAt = now;
    status.normalizedOutput = {request.definition};
    // Owner and lease are set before the worker exists. A status query from another process then
    // does not take the new job for an abandoned one, and should this process end before the
    // start, the lease runs out and the job can be settled.
    record.workerSessionID = sessionID_;
    record.workerLeaseExpiresAt = now + timing_.leaseLength;

    const RenderOutputJobRegistration registration = persistence_.registerJob(record);
    // Without startsNewJob no worker is started here, and the answer comes from the record that
    // registerJob returned.
    if (registration.startsNewJob) {
        if (stop.stop_requested()) {
            // The caller is told of the cancellation either way; a job left registered is
            // settled by its lease.
            support::ignoringFailure(kLogArea, "marking a job cancelled before it started",
                                     [&] { markCancelled(jobID); });
            throw cancelledFailure();
        }
        startWorker(std::move(snapshot), std::move(execution), jobID);
    }
    // This is the status at registration; the worker just started may have moved the record on
    // already.
    return RenderOutputJobAcceptedV2::from(registration.record.status);
}

CheckRenderOutputCapabilityResult RenderOutputJobCoordinator::capability(
    const CheckRenderOutputCapabilityRequest& request, std::stop_token stop) {
    support::throwIfCancelled(stop);
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    if (request.expectedRevision < 0) {
        throw RenderJobFailures::invalidRevision();
    }
    const repository::LibraryProjectSnapshot snapshot =
        repository_.readLibraryProjectSnapshot({request.projectID, request.expectedRevision}, stop);
    const scene::SceneDocument& document = snapshot.project.document;
    RenderOutputCapability capability;
    // A definition that does not validate is an answer here, reported as unsupported, while bad
    // IDs, a negative revision or a failed snapshot read are thrown to the caller.
    try {
        request.definition.validate(document);
        capability = renderer_.capability(request.definition, document);
    } catch (const ProjectOperationFailure&) {
        capability = RenderOutputCapability::unsupported(
            RenderOutputUnsupportedReason::unsupportedFormatCombination);
    }
    support::throwIfCancelled(stop);
    return {document.projectID, document.revision, capability};
}

void RenderOutputJobCoordinator::startWorker(
    std::shared_ptr<const repository::LibraryProjectSnapshot> snapshot,
    std::shared_ptr<const RenderOutputExecutionRequest> execution, const std::string& jobID) {
    auto worker = std::make_shared<Worker>();
    worker->jobID = jobID;
    worker->snapshot = std::move(snapshot);
    // Held until the thread is assigned, so a worker that ends very quickly waits in finishWorker
    // until its entry and its thread member are in place.
    const std::lock_guard guard(mutex_);
    // Overwriting the entry could drop a worker whose thread is not yet joined, so the old one is
    // kept in retired_.
    if (auto existing = tasks_.find(jobID); existing != tasks_.end()) {
        retired_.push_back(existing->second);
    }
    tasks_[jobID] = worker;
    worker->thread = std::thread([this, worker, execution] { execute(worker, execution); });
}

// Body of the worker thread. Each way out goes through finishWorker, since the destructor and the
// wait methods sleep until the entry has left tasks_.
void RenderOutputJobCoordinator::execute(
    const std::shared_ptr<Worker>& worker,
    const std::shared_ptr<const RenderOutputExecutionRequest>& execution) {
    const std::string& jobID = worker->jobID;
    std::optional<RenderOutputJobRecord> started;
    try {
        started = mutate(jobID, [this](RenderOutputJobRecord& record) {
            Changes::start(record, sessionID_, RenderJobClock::now(), timing_.leaseLength);
        });
    } catch (...) {
        recordRenderFailure(worker, std::current_exception());
        finishWorker(worker);
        return;
    }
    // start leaves a record as it is when the job is no longer queued, is owned elsewhere or is
    // cancelled, so a mutate that returns does not prove that the job runs here; the returned
    // record does.
    const bool runsHere = started->status.state == State::running &&
                          started->workerSessionID == sessionID_ &&
                          !started->status.cancellationRequested;
    if (!runsHere) {
        if (started->status.cancellationRequested) {
            // Unsettled, the job ends cancelled at the next status query once its lease ends.
            support::ignoringFailure(kLogArea, "marking a job cancelled that never ran here",
                                     [&] { markCancelled(jobID); });
        }
        finishWorker(worker);
        return;
    }
    // The destructor requests a stop without marking the record, so the check above can miss it.
    // The job then takes the ordinary cancellation path and ends cancelled.
    if (worker->stop.stop_requested()) {
        recordRenderFailure(worker, std::make_exception_ptr(support::OperationCancelled()));
        finishWorker(worker);
        return;
    }
    // Renewal has a thread of its own because the render may go longer than a lease without
    // reporting progress.
    worker->leaseThread = std::thread([this, worker] { maintainWorkerLease(worker); });
    try {
        const RenderOutputCommittedArtifact artifact = renderer_.render(
            *execution, [this, worker](double value) { reportProgress(worker, value); },
            worker->stop.get_token());
        // Renewals end before the success is written; one arriving in between would raise the
        // generation and use up attempts of that write.
        worker->stopLease();
        // The inner try keeps an error in recording the success away from the outer handler, which
        // would record a finished render as failed.
        try {
            mutate(jobID, [&](RenderOutputJobRecord& record) {
                Changes::succeeded(record, artifact, sessionID_,
                                   Changes::SuccessRecorder::owningWorker,
                                   Changes::LocalWorker::none, RenderJobClock::now());
            });
        } catch (...) {
            // The job stays running until its lease ends; a status query then settles it.
        }
    } catch (...) {
        worker->stopLease();
        recordRenderFailure(worker, std::current_exception());
    }
    finishWorker(worker);
}

// Lets no exception out, as it runs on the worker thread. Cancellation comes in two forms,
// OperationCancelled and a typed failure with the code cancelled, and both lead to the same
// branch; other errors are first checked for a commit that may have gone through.
void RenderOutputJobCoordinator::recordRenderFailure(const std::shared_ptr<Worker>& worker,
                                                     std::exception_ptr error) {
    const std::string& jobID = worker->jobID;
    bool cancellation = false;
    try {
        std::rethrow_exception(error);
    } catch (const support::OperationCancelled&) {
        cancellation = true;
    } catch (const ProjectOperationFailure& failure) {
        cancellation = failure.code == ProjectOperationFailure::Code::cancelled;
    } catch (...) {
        // Any other error is a failure of the job, not a cancellation.
    }
    try {
        if (cancellation) {
            // A stop that the worker's own record upkeep caused is a storage failure of the job,
            // not the user's cancellation, unless the user did ask for one.
            if (const auto fault = worker->fault()) {
                mutate(jobID, [&](RenderOutputJobRecord& record) {
                    const RenderJobTime now = RenderJobClock::now();
                    // Decided inside the change, so a cancellation stored by someone else between
                    // two attempts is still honoured.
                    if (record.status.cancellationRequested) {
                        Changes::cancelled(record, now);
                    } else {
                        Changes::failed(record, *fault, now);
                    }
                });
            } else {
                markCancelled(jobID);
            }
            return;
        }
        // An error in the committing phase may come after the output was already in place, so that
        // is examined before a failure is recorded.
        if (preserveManagedCommitOutcome(jobID)) {
            return;
        }
        const ProjectOperationFailure failure = renderFailure(error);
        mutate(jobID, [&](RenderOutputJobRecord& record) {
            Changes::failed(record, failure, RenderJobClock::now());
        });
    } catch (...) {
        // The record keeps its last state; its lease ends and a status query settles it.
    }
}

// True means that the outcome is dealt with and the caller must not record a failure; false hands
// the error back as an ordinary one. A record that cannot be loaded counts as false.
bool RenderOutputJobCoordinator::preserveManagedCommitOutcome(const std::string& jobID) {
    std::optional<RenderOutputJobRecord> record;
    try {
        record = persistence_.load(jobID);
    } catch (...) {
        return false;
    }
    if (!record || record->status.state != State::running ||
        record->status.phase != Phase::committing || record->workerSessionID != sessionID_ ||
        record->resolvedDestination.recoveryPolicy !=
            RenderOutputRecoveryPolicy::exclusiveManagedCreation) {
        return false;
    }
    // Remains false when the location cannot be converted, when inspection or writing throws, or
    // when the record refused the change.
    bool succeeded = false;
    support::ignoringFailure(kLogArea, "recording a committed output after a failed commit", [&] {
        const auto location = RenderFileURL::toPath(record->resolvedDestination.url);
        if (location) {
            // The empty stop token keeps a stop already requested of this worker from cutting the
            // inspection short.
            const RenderOutputCommittedArtifact artifact =
                renderer_.inspectCommittedArtifact(*location, record->request.definition, {});
            const RenderOutputJobRecord result = mutate(jobID, [&](RenderOutputJobRecord& changed) {
                Changes::succeeded(changed, artifact, sessionID_,
                                   Changes::SuccessRecorder::owningWorker,
                                   Changes::LocalWorker::none, RenderJobClock::now());
            });
            // A mutate that returns is no proof, because succeeded leaves a record alone that is
            // no longer running under this session.
            succeeded = result.status.state == State::succeeded;
        }
    });
    if (succeeded) {
        return true;
    }
    // Not provable here: the lease ends now, so the next status query settles the job.
    support::ignoringFailure(kLogArea, "ending the lease of a job whose commit is unproven", [&] {
        mutate(jobID, [this](RenderOutputJobRecord& changed) {
            Changes::expireLease(changed, sessionID_, RenderJobClock::now());
        });
    });
    // True even if ending the lease failed: its renewals have stopped by now, so it runs out by
    // itself.
    return true;
}

// Sleeps before the first renewal, since start has just granted a full lease. The interval must be
// shorter than the lease: with a lease of 30 s and an interval of 10 s, the renewal at 10 s moves
// the end from 30 s to 40 s, but with an interval of 40 s another process could settle the job
// while it still renders.
void RenderOutputJobCoordinator::maintainWorkerLease(const std::shared_ptr<Worker>& worker) {
    const std::stop_token stop = worker->leaseStop.get_token();
    while (sleepOnBootClock(timing_.leaseRenewalInterval, stop)) {
        RenderOutputJobRecord record;
        try {
            const std::lock_guard upkeep(worker->upkeepMutex);
            record = mutate(worker->jobID, [this](RenderOutputJobRecord& changed) {
                Changes::renewLease(changed, sessionID_, RenderJobClock::now(),
                                    timing_.leaseLength);
            });
        } catch (const support::OperationCancelled&) {
            return;
        } catch (...) {
            // The render is stopped as well, because without renewals another process could take
            // the job for abandoned.
            worker->noteStorageFault(storageFault(std::current_exception()));
            return;
        }
        // This is how a cancellation made in another process reaches the render: cancel can stop a
        // local worker directly, but elsewhere it leaves just the flag in the record.
        if (record.status.state != State::running || record.status.cancellationRequested) {
            worker->stop.request_stop();
            return;
        }
    }
}

// Called by the renderer, which must not see record errors. Such an error becomes the worker's
// fault and a stop; the render then ends as cancelled, and recordRenderFailure turns that into a
// retryable failure unless the user had asked to cancel.
void RenderOutputJobCoordinator::reportProgress(const std::shared_ptr<Worker>& worker,
                                                double value) {
    try {
        const std::lock_guard upkeep(worker->upkeepMutex);
        const RenderOutputJobRecord record =
            mutate(worker->jobID, [&](RenderOutputJobRecord& changed) {
                Changes::progress(changed, value, RenderJobClock::now(), timing_.leaseLength);
            });
        if (record.status.state != State::running || record.status.cancellationRequested) {
            worker->stop.request_stop();
        }
    } catch (...) {
        worker->noteStorageFault(storageFault(std::current_exception()));
    }
}

void RenderOutputJobCoordinator::finishWorker(const std::shared_ptr<Worker>& worker) {
    // A reference left behind is released by the next job of the project that ends.
    support::ignoringFailure(kLogArea, "releasing the output reference of an ended job", [&] {
        // Loaded afresh, because the outcome may not have been stored. A job that has not ended
        // keeps its reference. Releasing before the entry leaves tasks_ means that waitForWorker
        // returns after the release.
        if (const auto record = persistence_.load(worker->jobID)) {
            if (isTerminal(record->status.state)) {
                releaseReferenceIfUnused(*record);
            }
        }
    });
    const std::lock_guard guard(mutex_);
    // The entry may belong to a newer run of the same job, which must stay listed.
    if (auto entry = tasks_.find(worker->jobID); entry != tasks_.end() && entry->second == worker) {
        tasks_.erase(entry);
    }
    // A thread cannot join itself, so the worker is handed to the next joinRetiredWorkers.
    retired_.push_back(worker);
    workersChanged_.notify_all();
}

// The list is taken under the lock but joined without it, since a thread that is still finishing
// needs mutex_ to get through finishWorker.
void RenderOutputJobCoordinator::joinRetiredWorkers() {
    std::vector<std::shared_ptr<Worker>> retired;
    {
        const std::lock_guard guard(mutex_);
        retired.swap(retired_);
    }
    for (const auto& worker : retired) {
        // A worker replaced in startWorker can be listed twice, once from there and once from its
        // own finishWorker; the second time there is nothing left to join.
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

// Several jobs can share one reference, as a retry submits the stored request again with the same
// one. The persistence is therefore asked before it is released.
void RenderOutputJobCoordinator::releaseReferenceIfUnused(
    const RenderOutputJobRecord& record) noexcept {
    const auto& reference = record.request.destination.authorizedFileReference;
    if (authorizedReferences_ == nullptr || !reference) {
        return;
    }
    try {
        if (!persistence_.jobMayStillUseReference(reference->id)) {
            authorizedReferences_->releaseAuthorizedOutputReference(reference->id);
        }
    } catch (...) {
        // Kept for a later job end to release.
    }
}

RenderOutputJobRecord RenderOutputJobCoordinator::ownedRecord(const std::string& projectID,
                                                              const std::string& jobID) {
    std::optional<RenderOutputJobRecord> record = persistence_.load(jobID);
    if (!record) {
        throw RenderJobFailures::jobNotFound();
    }
    if (record->status.projectID != projectID) {
        throw RenderJobFailures::jobOfOtherProject();
    }
    return *record;
}

RenderOutputJobStatusV2 RenderOutputJobCoordinator::status(
    const GetRenderOutputJobStatusRequest& request, std::stop_token stop) {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    const RenderOutputJobRecord record = ownedRecord(request.projectID, request.jobID);
    // A missing lease counts as ended, and so does one that ends exactly now.
    const bool leaseEnded =
        !record.workerLeaseExpiresAt || *record.workerLeaseExpiresAt <= RenderJobClock::now();
    // A local worker is asked for as well, because its lease can lapse through a late renewal
    // while it still renders. This query may therefore write to the record, not just read it.
    if (!isTerminal(record.status.state) && leaseEnded && !runsWorker(request.jobID)) {
        return markInterrupted(record, stop).status;
    }
    return record.status;
}

// Tries first to prove from the output that the job had succeeded, and records an interruption if
// it cannot. Errors in the proof are logged and lead on to the interruption, whereas a cancelled
// query is thrown and settles nothing.
RenderOutputJobRecord RenderOutputJobCoordinator::markInterrupted(
    const RenderOutputJobRecord& record, std::stop_token stop) {
    const std::string& jobID = record.jobID();
    const auto location = RenderFileURL::toPath(record.resolvedDestination.url);
    if (record.resolvedDestination.recoveryPolicy ==
            RenderOutputRecoveryPolicy::exclusiveManagedCreation &&
        location) {
        if (stop.stop_requested()) {
            throw cancelledFailure();
        }
        std::optional<RenderOutputCommittedArtifact> artifact;
        try {
            artifact =
                renderer_.inspectCommittedArtifact(*location, record.request.definition, stop);
        } catch (const support::OperationCancelled&) {
            throw cancelledFailure();
        } catch (...) {
            support::logIgnoredFailure(kLogArea,
                                       "inspecting the output of an interrupted job (it is "
                                       "recorded as interrupted)",
                                       std::current_exception());
        }
        if (artifact) {
            try {
                const RenderOutputJobRecord result =
                    mutate(jobID, [&](RenderOutputJobRecord& changed) {
                        // Asked inside the change, so that each attempt sees the current workers.
                        // As runsWorker locks mutex_, this method must not be entered with it
                        // held.
                        Changes::succeeded(changed, *artifact, sessionID_,
                                           Changes::SuccessRecorder::recovery,
                                           localWorkerOf(runsWorker(jobID)), RenderJobClock::now());
                    });
                // The change may have been refused because the job came back to life; its staging
                // and its reference are then still in use and stay untouched.
                if (isTerminal(result.status.state)) {
                    renderer_.discardAbandonedStaging(result.resolvedDestination);
                    releaseReferenceIfUnused(result);
                }
                return result;
            } catch (const support::OperationCancelled&) {
                throw cancelledFailure();
            } catch (...) {
                support::logIgnoredFailure(kLogArea,
                                           "recording the committed output of an interrupted job "
                                           "(it is recorded as interrupted)",
                                           std::current_exception());
            }
        }
    }
    // The conditions are checked again on the record as stored now. If the query read an ended
    // lease at generation 4 and a renewal then wrote generation 5, the interruption finds a
    // running lease and leaves the job alone.
    const RenderOutputJobRecord result = mutate(jobID, [&](RenderOutputJobRecord& changed) {
        Changes::interrupted(changed, localWorkerOf(runsWorker(jobID)), RenderJobClock::now());
    });
    if (isTerminal(result.status.state)) {
        renderer_.discardAbandonedStaging(result.resolvedDestination);
        releaseReferenceIfUnused(result);
    }
    return result;
}

RenderOutputJobAcceptedV2 RenderOutputJobCoordinator::retry(
    const RetryRenderOutputJobRequest& request, std::stop_token stop) {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    const RenderOutputJobRecord record = ownedRecord(request.projectID, request.jobID);
    if (record.status.state != State::failed || !record.status.retryEligible) {
        throw RenderJobFailures::notRetryable();
    }
    // The stored request goes in unchanged, with its request ID and revision; the retried job's ID
    // is what makes the new ID differ. If job A fails, its retry becomes B, and retrying A again
    // returns B; once B fails, retrying B gives a further job.
    return submit(record.request, request.jobID, stop);
}

// Runs its own loop instead of mutate, since it may answer from a receipt without writing. A
// repeated request gets its first answer back, even if the job has ended meanwhile.
CancelRenderOutputJobResult RenderOutputJobCoordinator::cancel(
    const CancelRenderOutputJobRequest& request) {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    for (int attempt = 0;; ++attempt) {
        RenderOutputJobRecord record = ownedRecord(request.projectID, request.jobID);
        for (const auto& receipt : record.cancelReceipts) {
            if (receipt.requestID == request.requestID) {
                return receipt.result;
            }
        }
        // Checked after the search, so repeats of known requests are still answered when the list
        // is full.
        if (record.cancelReceipts.size() >= RenderOutputJobRecord::kMaximumCancelReceipts) {
            throw RenderJobFailures::receiptLimitReached();
        }
        const bool active = !isTerminal(record.status.state);
        // Describes the job as it was before this request: a running job is answered with true and
        // running. An ended job gives false and its final state, and that answer is stored as a
        // receipt too.
        const CancelRenderOutputJobResult answer{request.projectID,
                                                 request.jobID,
                                                 request.requestID,
                                                 record.status.projectRevision,
                                                 active,
                                                 record.status.state};
        const std::int64_t readGeneration = record.generation;
        Changes::requestCancellation(record, RenderJobClock::now());
        record.cancelReceipts.push_back({request.requestID, answer});
        record.generation = readGeneration + 1;
        try {
            // Flag and receipt go into one update, so neither can be stored without the other.
            persistence_.update(record, readGeneration);
        } catch (const ProjectOperationFailure& failure) {
            if (failure.code != ProjectOperationFailure::Code::renderJobStateConflict) {
                throw;
            }
            if (attempt + 1 >= kMutationAttempts) {
                throw RenderJobFailures::changedConcurrently();
            }
            // Starts again from a fresh record, as the other writer may have ended the job or
            // stored a receipt for this very request.
            continue;
        }
        // The worker is stopped after the update has gone through. The other way round, a failed
        // update would leave a render stopped without a stored cancellation.
        if (active) {
            const std::lock_guard guard(mutex_);
            if (auto entry = tasks_.find(request.jobID); entry != tasks_.end()) {
                entry->second->stop.request_stop();
            }
        }
        return answer;
    }
}

}  // namespace mirel::render
