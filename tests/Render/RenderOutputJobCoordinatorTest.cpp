/*
 * Runs render jobs from submission to their end state against a fake renderer and checks what is
 * recorded on the way. A submission registers a queued record, and a worker then takes it to
 * running, through the phases and to succeeded, failed or cancelled; tests call waitForWorker
 * before they read an end state. The stored record is what callers, the worker and other
 * coordinators share, so several tests read it directly or wrap the store to hold or fail a write.
 * The first fixture covers submission, cancelling and delivery, the second leases, uncertain
 * commits and retries.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "Mirel/Render/Jobs/RenderOutputJobChanges.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Support/SHA256.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"
#include "RenderJobTestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using testing::eventually;
using testing::failureCode;
using testing::movieRequest;
using Code = scene::ProjectOperationFailure::Code;
using State = RenderOutputJobStateV2;

class RenderOutputJobCoordinatorTest : public ::testing::Test {
protected:
    // The environment is built from this folder's path, so the folder must be declared first; it
    // is then also destroyed last.
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment{temporary.path()};

    // Waits for the worker before asking, so the answer is not a passing moment of its progress.
    // The query can itself settle a job that its worker left open, as
    // ManagedCommitFailureWithoutOutputEndsInterrupted shows.
    RenderOutputJobStatusV2 settledStatus(RenderOutputJobCoordinator& coordinator,
                                          const std::string& jobID) {
        coordinator.waitForWorker(jobID);
        return coordinator.status({"project_render", jobID});
    }

    // Counts the log lines equal to this job ID, so a job rendered twice would give 2. A log that
    // cannot be opened, for instance because nothing was rendered yet, gives 0.
    int renderCount(const std::string& jobID) {
        std::ifstream log(environment.renderer.renderLog);
        int count = 0;
        for (std::string line; std::getline(log, line);) {
            count += line == jobID ? 1 : 0;
        }
        return count;
    }
};

TEST_F(RenderOutputJobCoordinatorTest, JobIdentifierFollowsProjectRequestAndRetry) {
    const auto request = movieRequest("request-1");
    // The ID is a prefix plus the hash of five fields joined by the byte 0x1f, the last being
    // "initial" for a job that is no retry. The literal is split after the first separator because
    // a hex escape takes in all the hex digits that follow it: the 2 would otherwise become part
    // of the escape.
    EXPECT_EQ(RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt),
              "job_render_" + support::sha256Hex("render.submit\x1f"
                                                 "2\x1fproject_render\x1frequest-1\x1finitial"));
    // A changed output keeps the job ID but changes the fingerprint. That pair is what tells a
    // reused request ID from a plain repeat.
    auto otherOutput = request;
    std::get<RenderMovieDefinitionV2>(otherOutput.definition.payload).frames.quality = 0.5;
    EXPECT_EQ(RenderOutputJobCoordinator::deterministicJobID(otherOutput, std::nullopt),
              RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt));
    EXPECT_NE(RenderOutputJobCoordinator::fingerprint(otherOutput, std::nullopt),
              RenderOutputJobCoordinator::fingerprint(request, std::nullopt));
    // The ID of the job being retried goes into the hash, so a retry gets a record of its own
    // beside the failed one.
    EXPECT_NE(RenderOutputJobCoordinator::deterministicJobID(request, std::string("job_x")),
              RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt));
}

TEST_F(RenderOutputJobCoordinatorTest, ManagedMovieRunsToSuccessAndRepeatReturnsSameJob) {
    auto coordinator = environment.makeCoordinator();
    const auto request = movieRequest("request-1");
    const RenderOutputJobAcceptedV2 accepted = coordinator->submit(request);
    EXPECT_EQ(accepted.state, State::queued);
    const RenderOutputJobStatusV2 status = settledStatus(*coordinator, accepted.jobID);
    ASSERT_EQ(status.state, State::succeeded) << (status.failure ? status.failure->message : "");
    EXPECT_EQ(status.progress, 1);
    ASSERT_TRUE(status.artifact && status.quality);
    const auto output = RenderFileURL::toPath(status.artifact->outputURI);
    ASSERT_TRUE(output);
    EXPECT_EQ(std::filesystem::file_size(*output), 4u * 4096u);
    EXPECT_FALSE(std::filesystem::exists(testing::FakeRenderer::stagingPath(*output)));

    // The same request gives the same ID and fingerprint, so the stored job answers with its
    // present state. The log count of 1 shows that no second render was started.
    const RenderOutputJobAcceptedV2 repeat = coordinator->submit(request);
    EXPECT_EQ(repeat.jobID, accepted.jobID);
    EXPECT_EQ(repeat.state, State::succeeded);
    EXPECT_EQ(renderCount(accepted.jobID), 1);

    // With quality 0.5 the job ID still matches the stored one but the fingerprint does not. The
    // refusal must leave the finished record as it was.
    auto changed = request;
    std::get<RenderMovieDefinitionV2>(changed.definition.payload).frames.quality = 0.5;
    EXPECT_EQ(failureCode([&] { coordinator->submit(changed); }), Code::requestIDReused);
    EXPECT_EQ(environment.store.load(accepted.jobID)->status, status);
}

TEST_F(RenderOutputJobCoordinatorTest, RefusedSubmissionsLeaveNoRecord) {
    auto coordinator = environment.makeCoordinator();
    auto negative = movieRequest("request-1");
    negative.expectedRevision = -1;
    EXPECT_EQ(failureCode([&] { coordinator->submit(negative); }), Code::revisionConflict);

    // The format check has to come before registration. In the reverse order a refused job would
    // leave a record behind, and a later submission of request-2 would find it.
    environment.renderer.supported = false;
    const auto request = movieRequest("request-2");
    EXPECT_EQ(failureCode([&] { coordinator->submit(request); }), Code::unsupportedFormat);
    EXPECT_FALSE(environment.store.load(
        RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt)));

    const auto capability = coordinator->capability(
        {"project_render",
         3,
         {RenderStillImageDefinitionV2{{1920, 1080}, 99, RenderStillImageFormat::png, 1, true}}});
    EXPECT_EQ(capability.capability,
              RenderOutputCapability::unsupported(
                  RenderOutputUnsupportedReason::unsupportedFormatCombination));
}

TEST_F(RenderOutputJobCoordinatorTest, ProgressMovesThroughThePhases) {
    auto coordinator = environment.makeCoordinator();
    // Stopping after 3 of 6 frames holds the job in the middle of encoding, so the running record
    // can be read without racing the worker to its end.
    environment.renderer.frames = 6;
    environment.renderer.blockAfterFrame = 3;
    const auto accepted = coordinator->submit(movieRequest("request-1"));
    // Polls the store and not the coordinator, since the progress has to be written there to
    // count. The 1e-9 allows for floating-point rounding.
    ASSERT_TRUE(eventually([&] {
        const auto record = environment.store.load(accepted.jobID);
        return record && record->status.phase == RenderOutputJobPhaseV2::encoding &&
               record->status.progress >= 0.47 - 1e-9;
    }));
    const auto running = environment.store.load(accepted.jobID);
    EXPECT_EQ(running->status.state, State::running);
    EXPECT_TRUE(running->status.startedAt.has_value());
    // The renderer is still blocked at this point, so the cancellation is what brings the job to
    // its end.
    coordinator->cancel({"project_render", accepted.jobID, "cancel-1"});
    const auto status = settledStatus(*coordinator, accepted.jobID);
    EXPECT_EQ(status.state, State::cancelled);
    EXPECT_EQ(status.failure->code, Code::cancelled);
    EXPECT_GE(status.progress, 0.47 - 1e-9);
}

// Holds the worker's first write of a running record until released, so a test can act on a job
// that is registered but not yet started.
class StartHoldingStore final : public RenderOutputJobPersisting {
public:
    explicit StartHoldingStore(RenderOutputJobPersisting& store) : store_(store) {}

    RenderOutputJobRegistration registerJob(const RenderOutputJobRecord& record) override {
        return store_.registerJob(record);
    }
    std::optional<RenderOutputJobRecord> load(const std::string& jobID) override {
        return store_.load(jobID);
    }
    RenderOutputJobRecord update(const RenderOutputJobRecord& record,
                                 std::int64_t expectedGeneration) override {
        // Holds a record in the running state; registration and the cancellation of a queued job
        // pass straight through, which lets the test cancel while the worker waits here. The wait
        // gives up the mutex, so waitForStartAttempt and release can take it, and the record is
        // passed on after the lock is gone. Once released_ is set, later running writes no longer
        // stop.
        if (record.status.state == State::running) {
            std::unique_lock lock(mutex_);
            startAttempted_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return store_.update(record, expectedGeneration);
    }
    bool jobMayStillUseReference(const std::string& referenceID) override {
        return store_.jobMayStillUseReference(referenceID);
    }

    // The flag is the wait condition, so a start attempt made before this call is not missed.
    void waitForStartAttempt() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return startAttempted_; });
    }
    // Has to be called before the test waits for the worker, which would otherwise stay in update
    // for good. The flag stays set, so a release that comes before the start attempt works too.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    RenderOutputJobPersisting& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool startAttempted_ = false;
    bool released_ = false;
};

// A cancellation that arrives after registration but before the worker starts takes effect at
// once (the job stays queued until its worker sees it) and the job ends cancelled, unrendered.
TEST_F(RenderOutputJobCoordinatorTest, CancelBeforeTheWorkerStartsEndsTheJobUnrendered) {
    // Declared before the coordinator so that it is destroyed after it, as the worker calls into
    // this store.
    StartHoldingStore holding(environment.store);
    RenderOutputJobCoordinator coordinator(environment.snapshots, holding, environment.resolver,
                                           environment.renderer, &environment.registry);
    const auto accepted = coordinator.submit(movieRequest("request-1"));
    holding.waitForStartAttempt();
    // The worker has tried to start, but its running record is still held in the wrapper, so the
    // store shows the job as queued.
    EXPECT_EQ(environment.store.load(accepted.jobID)->status.state, State::queued);

    // This write goes through while the start is held, and it raises the stored generation. The
    // held start then arrives with an outdated expected generation and is refused, so the worker
    // has to go by the newer record, which carries the cancellation.
    const auto answer = coordinator.cancel({"project_render", accepted.jobID, "cancel-1"});
    EXPECT_TRUE(answer.cancellationRequested);
    EXPECT_EQ(answer.state, State::queued);
    holding.release();

    coordinator.waitForWorker(accepted.jobID);
    const auto status = coordinator.status({"project_render", accepted.jobID});
    EXPECT_EQ(status.state, State::cancelled);
    EXPECT_EQ(status.failure->code, Code::cancelled);
    EXPECT_TRUE(status.cancellationRequested);
    EXPECT_EQ(renderCount(accepted.jobID), 0);
    EXPECT_EQ(environment.renderer.framesWritten.load(), 0);
}

TEST_F(RenderOutputJobCoordinatorTest, CancelReceiptsAnswerRepeatsAndEndedJobs) {
    auto coordinator = environment.makeCoordinator();
    const auto accepted = coordinator->submit(movieRequest("request-1"));
    coordinator->waitForWorker(accepted.jobID);
    // The job has ended, so there is nothing left to cancel: the answer says false and gives the
    // end state. It is kept as a receipt under cancel-1.
    const auto first = coordinator->cancel({"project_render", accepted.jobID, "cancel-1"});
    EXPECT_FALSE(first.cancellationRequested);
    EXPECT_EQ(first.state, State::succeeded);
    const auto generation = environment.store.load(accepted.jobID)->generation;
    // The repeat is answered from that receipt, and the unchanged generation shows that it caused
    // no write.
    EXPECT_EQ(coordinator->cancel({"project_render", accepted.jobID, "cancel-1"}), first);
    EXPECT_EQ(environment.store.load(accepted.jobID)->generation, generation);
    // An existing job asked for under another project is denied, while an ID of the wrong form
    // counts as a job that is not found.
    EXPECT_EQ(failureCode([&] {
                  coordinator->status({"project_other", accepted.jobID});
              }),
              Code::permissionDenied);
    EXPECT_EQ(failureCode([&] {
                  coordinator->status({"project_render", "job_render_ABC"});
              }),
              Code::renderJobNotFound);
}

TEST_F(RenderOutputJobCoordinatorTest, RendererFailureIsRecordedWithItsRetryFlag) {
    auto coordinator = environment.makeCoordinator();
    environment.renderer.failure =
        ProjectOperationFailure(Code::persistenceFailed, "The disk is full.", true, true);
    const auto accepted = coordinator->submit(movieRequest(
        "request-1",
        RenderOutputDestinationIntentV2::authorized(
            environment.registry.registerOutput(environment.outputs / "a.mp4"), false)));
    const auto status = settledStatus(*coordinator, accepted.jobID);
    EXPECT_EQ(status.state, State::failed);
    EXPECT_EQ(status.failure->code, Code::persistenceFailed);
    EXPECT_TRUE(status.retryEligible);
    EXPECT_FALSE(std::filesystem::exists(environment.outputs / "a.mp4"));
}

// An export into a folder reached through a symbolic link is delivered and recorded as such.
TEST_F(RenderOutputJobCoordinatorTest, ExportThroughLinkedFolderSucceeds) {
    auto coordinator = environment.makeCoordinator();
    std::filesystem::create_directory_symlink(environment.outputs, temporary.path() / "linked");
    // Registers the path as spelled through the link. The file is looked for in the real folder
    // below, which shows that delivery followed the link.
    const std::string reference =
        environment.registry.registerOutput(temporary.path() / "linked" / "movie.mp4");
    const auto accepted = coordinator->submit(
        movieRequest("request-1", RenderOutputDestinationIntentV2::authorized(reference, false)));
    const auto status = settledStatus(*coordinator, accepted.jobID);
    ASSERT_EQ(status.state, State::succeeded) << (status.failure ? status.failure->message : "");
    EXPECT_TRUE(std::filesystem::exists(environment.outputs / "movie.mp4"));
}

// Authorised output records are removed once no unfinished job names them.
TEST_F(RenderOutputJobCoordinatorTest, FinishedJobReleasesItsOutputReference) {
    auto coordinator = environment.makeCoordinator();
    const std::string reference =
        environment.registry.registerOutput(environment.outputs / "a.mp4");
    const auto accepted = coordinator->submit(
        movieRequest("request-1", RenderOutputDestinationIntentV2::authorized(reference, false)));
    EXPECT_EQ(settledStatus(*coordinator, accepted.jobID).state, State::succeeded);
    EXPECT_FALSE(std::filesystem::exists(environment.registry.recordPath(reference)));
    EXPECT_EQ(
        failureCode([&] { environment.registry.resolveAuthorizedOutputReference(reference); }),
        Code::permissionDenied);
}

// Fails the first progress write of a job, as a full disk or a broken folder would.
class FlakyStore final : public RenderOutputJobPersisting {
public:
    explicit FlakyStore(RenderOutputJobPersisting& store) : store_(store) {}
    RenderOutputJobRegistration registerJob(const RenderOutputJobRecord& record) override {
        return store_.registerJob(record);
    }
    std::optional<RenderOutputJobRecord> load(const std::string& jobID) override {
        return store_.load(jobID);
    }
    RenderOutputJobRecord update(const RenderOutputJobRecord& record,
                                 std::int64_t expectedGeneration) override {
        // Fails one update whose record is in the encoding phase. The count drops before the
        // throw, so the later write that records the failure gets through; if that one failed as
        // well, the test would find no failed state to read.
        if (record.status.phase == RenderOutputJobPhaseV2::encoding && failuresLeft > 0) {
            --failuresLeft;
            throw ProjectOperationFailure(Code::projectLibraryUnavailable,
                                          "Mirel could not access persistent render job storage.",
                                          false, true);
        }
        return store_.update(record, expectedGeneration);
    }
    bool jobMayStillUseReference(const std::string& referenceID) override {
        return store_.jobMayStillUseReference(referenceID);
    }
    std::atomic<int> failuresLeft{1};

private:
    RenderOutputJobPersisting& store_;
};

// A progress write that fails is a retryable failure of the job, not a user cancellation.
TEST_F(RenderOutputJobCoordinatorTest, FailedProgressWriteIsRecordedAsRetryableFailure) {
    FlakyStore flaky(environment.store);
    RenderOutputJobCoordinator coordinator(environment.snapshots, flaky, environment.resolver,
                                           environment.renderer, &environment.registry, {});
    const auto accepted = coordinator.submit(movieRequest("request-1"));
    coordinator.waitForWorker(accepted.jobID);
    const auto status = coordinator.status({"project_render", accepted.jobID});
    ASSERT_EQ(status.state, State::failed);
    // The code is the one the store threw, so the job names the storage problem as its cause. A
    // worker that took the failed write for a stop signal would end as cancelled instead.
    EXPECT_EQ(status.failure->code, Code::projectLibraryUnavailable);
    EXPECT_TRUE(status.failure->retryable);
    EXPECT_TRUE(status.retryEligible);
    EXPECT_FALSE(status.cancellationRequested);
}

}  // namespace
}  // namespace mirel::render

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using testing::eventually;
using testing::movieRequest;
using Code = scene::ProjectOperationFailure::Code;
using State = RenderOutputJobStateV2;

class RenderOutputJobRecoveryTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment{temporary.path()};
};

// A managed output that reached its place before the commit reported a failure is adopted.
TEST_F(RenderOutputJobRecoveryTest, ManagedOutputCommittedDespiteFailureSucceeds) {
    environment.renderer.failure = ProjectOperationFailure(Code::internalError, "lost", true, true);
    // The renderer now throws after its output is in place, so the error alone does not tell
    // whether the work was done. The file decides: found at its managed destination, it makes the
    // job a success with an artifact.
    environment.renderer.failAfterCommit = true;
    auto coordinator = environment.makeCoordinator();
    const auto accepted = coordinator->submit(movieRequest("request-1"));
    coordinator->waitForWorker(accepted.jobID);
    const auto status = coordinator->status({"project_render", accepted.jobID});
    EXPECT_EQ(status.state, State::succeeded);
    EXPECT_TRUE(status.artifact.has_value());
}

// Without the output in place the worker leaves the decision to the next status query.
TEST_F(RenderOutputJobRecoveryTest, ManagedCommitFailureWithoutOutputEndsInterrupted) {
    environment.renderer.failure = ProjectOperationFailure(Code::internalError, "lost", true, true);
    auto coordinator = environment.makeCoordinator();
    const auto accepted = coordinator->submit(movieRequest("request-1"));
    coordinator->waitForWorker(accepted.jobID);
    const auto status = coordinator->status({"project_render", accepted.jobID});
    EXPECT_EQ(status.state, State::failed);
    // The code is not the internalError that was thrown, because the status query decides from the
    // missing output and not from the worker's error.
    EXPECT_EQ(status.failure->code, Code::renderJobInterrupted);
    EXPECT_TRUE(status.retryEligible);
}

// A worker that reports no progress still notices a cancellation written by another process at
// its next lease renewal; the other process leaves the job alone while the lease lasts.
TEST_F(RenderOutputJobRecoveryTest, LeaseRenewalNoticesCancellationFromAnotherProcess) {
    environment.renderer.blockAfterFrame = 1;
    // With a 120 s lease renewed at intervals of 100 ms, the lease does not lapse during the test
    // and the cancellation is noticed soon after it is written.
    auto worker =
        environment.makeCoordinator({std::chrono::seconds(120), std::chrono::milliseconds(100)});
    // A second coordinator on the same store plays the other process: it has no worker of its own
    // for this job.
    auto other = environment.makeCoordinator();
    const auto accepted = worker->submit(movieRequest("request-1"));
    ASSERT_TRUE(eventually(
        [&] { return environment.store.load(accepted.jobID)->status.state == State::running; }));
    // The lease is still running, so the other coordinator reports the job as running and does not
    // declare it interrupted.
    EXPECT_EQ(other->status({"project_render", accepted.jobID}).state, State::running);
    const auto answer = other->cancel({"project_render", accepted.jobID, "cancel-1"});
    EXPECT_TRUE(answer.cancellationRequested);
    EXPECT_EQ(answer.state, State::running);
    worker->waitForWorker(accepted.jobID);
    const auto status = other->status({"project_render", accepted.jobID});
    EXPECT_EQ(status.state, State::cancelled);
    EXPECT_TRUE(status.cancellationRequested);
}

// A job whose worker runs in this process is returned as stored even after its lease passed.
TEST_F(RenderOutputJobRecoveryTest, LocalWorkerIsNeverInterruptedByItsOwnLease) {
    environment.renderer.blockAfterFrame = 1;
    // A lease of 1 ms with renewals 60 s apart is bound to lapse and is not renewed while the test
    // looks at it.
    auto coordinator =
        environment.makeCoordinator({std::chrono::milliseconds(1), std::chrono::seconds(60)});
    const auto accepted = coordinator->submit(movieRequest("request-1"));
    ASSERT_TRUE(eventually(
        [&] { return environment.store.load(accepted.jobID)->status.state == State::running; }));
    // 20 ms is well past the 1 ms lease. By the lease alone the job would now look abandoned, but
    // this coordinator has its worker running and must not end it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(coordinator->status({"project_render", accepted.jobID}).state, State::running);
    coordinator->cancel({"project_render", accepted.jobID, "cancel-1"});
    coordinator->waitForWorker(accepted.jobID);
    EXPECT_EQ(coordinator->status({"project_render", accepted.jobID}).state, State::cancelled);
}

TEST_F(RenderOutputJobRecoveryTest, AUserChosenFolderStaysAuthorisedUntilNoRetryCanUseIt) {
    // The reference has to outlive the first job, because a retry writes to the same destination
    // and needs the same permission. The registry's record file stands for that permission.
    const std::string reference =
        environment.registry.registerOutput(environment.outputs / "a.mp4");
    const auto authorized = [&] {
        return std::filesystem::exists(environment.registry.recordPath(reference));
    };
    environment.renderer.failure =
        ProjectOperationFailure(Code::persistenceFailed, "full", true, true);
    auto coordinator = environment.makeCoordinator();
    const auto failed = coordinator->submit(
        movieRequest("request-1", RenderOutputDestinationIntentV2::authorized(reference, false)));
    coordinator->waitForWorker(failed.jobID);
    ASSERT_EQ(coordinator->status({"project_render", failed.jobID}).state, State::failed);
    EXPECT_TRUE(authorized()) << "a retryable failure keeps the folder for its retry";

    // The retry fails again: it may itself be retried, so the folder stays.
    const auto retried = coordinator->retry({"project_render", failed.jobID});
    coordinator->waitForWorker(retried.jobID);
    ASSERT_EQ(coordinator->status({"project_render", retried.jobID}).state, State::failed);
    EXPECT_TRUE(authorized());

    // The second retry succeeds: no job is left that could write there.
    environment.renderer.failure.reset();
    const auto succeeded = coordinator->retry({"project_render", retried.jobID});
    coordinator->waitForWorker(succeeded.jobID);
    ASSERT_EQ(coordinator->status({"project_render", succeeded.jobID}).state, State::succeeded);
    // Two failed jobs named this reference as well, but both have been retried, so they no longer
    // hold it. Counting them as possible users would keep the folder authorised for good.
    EXPECT_FALSE(authorized());

    // A failure that cannot be retried lets the folder go at once.
    const std::string other = environment.registry.registerOutput(environment.outputs / "b.mp4");
    environment.renderer.failure =
        ProjectOperationFailure(Code::unsupportedFormat, "refused", false, true);
    const auto refused = coordinator->submit(
        movieRequest("request-2", RenderOutputDestinationIntentV2::authorized(other, false)));
    coordinator->waitForWorker(refused.jobID);
    ASSERT_EQ(coordinator->status({"project_render", refused.jobID}).state, State::failed);
    EXPECT_FALSE(std::filesystem::exists(environment.registry.recordPath(other)));
}

TEST_F(RenderOutputJobRecoveryTest, RetryResubmitsAFailedJobUnderANewIdentifier) {
    environment.renderer.failure =
        ProjectOperationFailure(Code::persistenceFailed, "full", true, true);
    auto coordinator = environment.makeCoordinator();
    const auto failed = coordinator->submit(movieRequest("request-1"));
    coordinator->waitForWorker(failed.jobID);
    ASSERT_EQ(coordinator->status({"project_render", failed.jobID}).state, State::failed);

    environment.renderer.failure.reset();
    const auto retried = coordinator->retry({"project_render", failed.jobID});
    EXPECT_NE(retried.jobID, failed.jobID);
    coordinator->waitForWorker(retried.jobID);
    const auto status = coordinator->status({"project_render", retried.jobID});
    EXPECT_EQ(status.state, State::succeeded);
    EXPECT_EQ(status.retryOfJobID, failed.jobID);
    // The retry's ID is derived from the request and the failed job's ID, so asking again yields
    // the same ID and finds the existing job instead of starting another.
    EXPECT_EQ(coordinator->retry({"project_render", failed.jobID}).jobID, retried.jobID);
    try {
        coordinator->retry({"project_render", retried.jobID});
        ADD_FAILURE() << "a succeeded job is not retried";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::invalidOperation);
    }
}

}  // namespace
}  // namespace mirel::render
