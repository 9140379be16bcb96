/*
 * Checks stored render jobs in three layers: the validator's rules for one record and for a step
 * between two, the change functions that produce such steps, and the file store that keeps the
 * records. Records are built in memory by queuedRecord and next, and the store tests register,
 * update and load them in a temporary folder. The generation ties the layers together: a step must
 * raise it by one, and the store takes an update when the caller names the generation now stored.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Mirel/Render/Jobs/RenderOutputJobChanges.h"
#include "Mirel/Render/Jobs/RenderOutputJobRecordValidator.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "RenderJobTestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using Code = scene::ProjectOperationFailure::Code;
using State = RenderOutputJobStateV2;
using Phase = RenderOutputJobPhaseV2;

// Builds a record that passes validateNew, so a test that alters one thing knows what caused a
// refusal. The job ID and fingerprint are computed from the request as first built, before the
// destination in the record's copy is replaced.
RenderOutputJobRecord queuedRecord(const std::string& requestID = "request-1") {
    const auto request = testing::movieRequest(requestID);
    const RenderJobTime now = RenderJobClock::now();
    RenderOutputJobRecord record;
    record.fingerprint = RenderOutputJobCoordinator::fingerprint(request, std::nullopt);
    record.request = request;
    record.resolvedDestination = {"file:///tmp/out/movie.mp4", false,
                                  RenderOutputRecoveryPolicy::none};
    // An authorised destination goes with the recovery policy none set above; RecordRules shows
    // that exclusiveManagedCreation is refused here.
    record.request.destination = RenderOutputDestinationIntentV2::authorized("output_ref_1", false);
    record.status.jobID = RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt);
    record.status.projectID = request.projectID;
    record.status.projectRevision = request.expectedRevision;
    record.status.requestID = request.requestID;
    record.status.createdAt = record.status.updatedAt = now;
    record.status.normalizedOutput = {request.definition};
    record.workerSessionID = "session";
    record.workerLeaseExpiresAt = now + std::chrono::seconds(120);
    return record;
}

// Works on its own copy and raises the generation by one after the change, as a valid step needs.
// A queued record at generation 0 becomes 1, and a second call on that result gives 2.
RenderOutputJobRecord next(RenderOutputJobRecord record,
                           const std::function<void(RenderOutputJobRecord&)>& change) {
    change(record);
    ++record.generation;
    return record;
}

// Returns true for a ProjectOperationFailure and fails the test if its code is not
// projectUnreadable. Other exception types pass through, so they are not counted as a refusal.
bool refused(const std::function<void()>& call) {
    try {
        call();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::projectUnreadable);
        return true;
    }
    return false;
}

TEST(RenderOutputJobRecordValidatorTest, RecordRules) {
    using Validator = RenderOutputJobRecord;
    const RenderOutputJobRecord valid = queuedRecord();
    EXPECT_FALSE(refused([&] { RenderOutputJobRecordValidator::validateNew(valid); }));
    struct Case {
        const char* name;
        // Validator is the alias above for the record type, so a change edits the record under
        // test.
        std::function<void(Validator&)> change;
    };
    const std::vector<Case> invalid{
        {"upper-case fingerprint",
         [](auto& r) {
             for (auto& c : r.fingerprint)
                 c = static_cast<char>(std::toupper(c));
         }},
        {"short fingerprint", [](auto& r) { r.fingerprint.pop_back(); }},
        {"no worker", [](auto& r) { r.workerSessionID.reset(); }},
        {"empty worker", [](auto& r) { r.workerSessionID = ""; }},
        {"no lease", [](auto& r) { r.workerLeaseExpiresAt.reset(); }},
        {"running while preparing",
         [](auto& r) {
             // startedAt is filled in too, so the refusal comes from running together with the
             // preparing phase and not from a missing start time.
             r.status.state = State::running;
             r.status.startedAt = r.status.createdAt;
         }},
        {"managed policy for a chosen place",
         [](auto& r) {
             r.resolvedDestination.recoveryPolicy =
                 RenderOutputRecoveryPolicy::exclusiveManagedCreation;
         }},
        {"updated before created",
         [](auto& r) { r.status.updatedAt = r.status.createdAt - std::chrono::seconds(1); }},
        {"revision differs", [](auto& r) { r.status.projectRevision = 9; }},
    };
    for (const Case& testCase : invalid) {
        RenderOutputJobRecord record = valid;
        testCase.change(record);
        EXPECT_TRUE(refused([&] { RenderOutputJobRecordValidator::validate(record); }))
            << testCase.name;
    }
}

TEST(RenderOutputJobRecordValidatorTest, TransitionRules) {
    const RenderOutputJobRecord queued = queuedRecord();
    const RenderJobTime now = queued.status.createdAt;
    const auto later = now + std::chrono::seconds(1);
    const auto validate = [](const RenderOutputJobRecord& from, const RenderOutputJobRecord& to) {
        return !refused([&] { RenderOutputJobRecordValidator::validateTransition(from, to); });
    };
    const RenderOutputJobRecord running = next(queued, [&](auto& r) {
        RenderOutputJobChanges::start(r, "session", later, std::chrono::seconds(120));
    });
    EXPECT_EQ(running.status.state, State::running);
    EXPECT_TRUE(validate(queued, running));
    EXPECT_FALSE(validate(queued, next(running, [](auto&) {})));  // generation raised by two
    auto sameGeneration = running;
    sameGeneration.generation = queued.generation;
    EXPECT_FALSE(validate(queued, sameGeneration));

    const auto validating = next(running, [&](auto& r) {
        RenderOutputJobChanges::progress(r, 0.98, later, std::chrono::seconds(120));
    });
    EXPECT_EQ(validating.status.phase, Phase::validating);
    EXPECT_TRUE(validate(running, validating));
    // The generation is right in this step and the next; what is refused is going back to an
    // earlier phase or state. Clearing startedAt and resetting the phase makes the queued record
    // fit together, which leaves the step itself at fault.
    auto backwards = next(validating, [](auto& r) { r.status.phase = Phase::encoding; });
    EXPECT_FALSE(validate(validating, backwards));
    EXPECT_FALSE(validate(running, next(running, [](auto& r) {
                              r.status.state = State::queued;
                              r.status.phase = Phase::preparing;
                              r.status.startedAt.reset();
                          })));
    const auto cancelled =
        next(queued, [&](auto& r) { RenderOutputJobChanges::cancelled(r, later); });
    EXPECT_TRUE(validate(queued, cancelled));
    // An ended record is closed to such edits. Both times move together so that they still agree,
    // which leaves the edit as the reason for refusal; the cancel receipt added below is still
    // allowed.
    auto touched = next(cancelled, [](auto& r) {
        r.status.updatedAt += std::chrono::seconds(1);
        r.status.finishedAt = r.status.updatedAt;
    });
    EXPECT_FALSE(validate(cancelled, touched));
    const auto receipt = next(cancelled, [](auto& r) {
        r.cancelReceipts.push_back({"cancel-1",
                                    {r.status.projectID, r.status.jobID, "cancel-1",
                                     r.status.projectRevision, false, State::cancelled}});
    });
    EXPECT_TRUE(validate(cancelled, receipt));
}

TEST(RenderOutputJobChangesTest, ProgressThrottleAndPhases) {
    RenderOutputJobRecord record = queuedRecord();
    const RenderJobTime start = record.status.createdAt;
    RenderOutputJobChanges::start(record, "session", start, std::chrono::seconds(120));
    const auto at = [&](int milliseconds) {
        return start + std::chrono::milliseconds(milliseconds);
    };
    RenderOutputJobChanges::progress(record, 0.5, at(600), std::chrono::seconds(120));
    const auto written = record;
    // 0.505 is a step of 0.005 and comes 200 ms after the last write, too small and too soon, so
    // the record stays equal. At the same moment 0.51 goes through because its step is 0.01.
    RenderOutputJobChanges::progress(record, 0.505, at(800), std::chrono::seconds(120));
    EXPECT_EQ(record, written);
    RenderOutputJobChanges::progress(record, 0.51, at(800), std::chrono::seconds(120));
    EXPECT_EQ(record.status.progress, 0.51);
    RenderOutputJobChanges::progress(record, 0.2, at(1400), std::chrono::seconds(120));
    EXPECT_EQ(record.status.progress, 0.51);
    // 1.3 is cut to 1, which lies past 0.99 and so moves the phase to committing. The report comes
    // 50 ms after the previous one, yet the throttle does not hold it back.
    RenderOutputJobChanges::progress(record, 1.3, at(1450), std::chrono::seconds(120));
    EXPECT_EQ(record.status.progress, 1);
    EXPECT_EQ(record.status.phase, Phase::committing);
    // Tries values just below and exactly on the limits: 0.97 already counts as validating and
    // 0.99 as committing.
    for (const auto& [progress, phase] :
         std::vector<std::pair<double, Phase>>{{0.969, Phase::encoding},
                                               {0.97, Phase::validating},
                                               {0.9899, Phase::validating},
                                               {0.99, Phase::committing}}) {
        EXPECT_EQ(RenderOutputJobChanges::phaseForProgress(progress), phase) << progress;
    }
    // A clock set back never moves the times backwards.
    RenderOutputJobChanges::failed(record,
                                   ProjectOperationFailure(Code::internalError, "x", true, true),
                                   start - std::chrono::hours(1));
    EXPECT_GE(record.status.updatedAt, at(1450));
    EXPECT_EQ(record.status.finishedAt, record.status.updatedAt);
    EXPECT_TRUE(record.status.retryEligible);
}

class RenderOutputJobStoreTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory temporary;
    // Members are initialised in order of declaration: the folder, this path, then the store. The
    // folder name matters, since a store in a folder called Jobs is refused further down.
    std::filesystem::path root = temporary.path() / "Mirel/RenderJobs";
    FileRenderOutputJobStore store{root};
};

TEST_F(RenderOutputJobStoreTest, RegistrationIsIdempotentAndRefusesOtherInput) {
    const RenderOutputJobRecord record = queuedRecord();
    EXPECT_TRUE(store.registerJob(record).startsNewJob);
    auto repeat = record;
    // The times differ from the stored ones but the fingerprint matches, so this is a repeat: the
    // first record comes back unchanged, and startsNewJob tells the caller that no new job begins.
    repeat.status.createdAt += std::chrono::seconds(5);
    repeat.status.updatedAt = repeat.status.createdAt;
    const auto second = store.registerJob(repeat);
    EXPECT_FALSE(second.startsNewJob);
    EXPECT_EQ(second.record, record);
    auto other = record;
    other.fingerprint = std::string(64, 'a');
    try {
        store.registerJob(other);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::requestIDReused);
    }
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        EXPECT_NE(entry.path().extension(), ".tmp");
    }
}

TEST_F(RenderOutputJobStoreTest, UpdateIsCompareAndSwapOnGeneration) {
    const RenderOutputJobRecord record = store.registerJob(queuedRecord()).record;
    const auto cancelled =
        next(record, [](auto& r) { RenderOutputJobChanges::cancelled(r, RenderJobClock::now()); });
    // The stored generation is 0 and the new record carries 1, so the first call succeeds. The
    // second still expects 0 but meets 1 and is refused, although the record is the same.
    EXPECT_EQ(store.update(cancelled, 0), cancelled);
    try {
        store.update(cancelled, 0);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::renderJobStateConflict);
    }
    EXPECT_EQ(store.load(record.jobID()), cancelled);
    auto missing = queuedRecord("request-2");
    missing.generation = 1;
    try {
        store.update(missing, 0);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::renderJobNotFound);
    }
}

TEST_F(RenderOutputJobStoreTest, UnusableRecordFilesAndNames) {
    const std::string jobID = queuedRecord().jobID();
    EXPECT_FALSE(store.load(jobID));
    // A malformed ID throws, while the well-formed one above without a file gives an empty result.
    // The list tries upper case, one character less and one more than 64, and a relative path.
    for (const std::string& bad :
         {"job_render_" + std::string(64, 'A'), "job_render_" + std::string(63, 'a'),
          "job_render_" + std::string(65, 'a'), std::string("../x")}) {
        try {
            store.load(bad);
            ADD_FAILURE() << bad;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::renderJobNotFound);
        }
    }
    const auto path = store.recordPath(jobID);
    const auto expectUnreadable = [&](const char* what) {
        try {
            store.load(jobID);
            ADD_FAILURE() << what;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::projectUnreadable) << what;
        }
    };
    // A file that exists but is empty is an error and does not count as a missing job.
    std::ofstream(path).close();
    expectUnreadable("empty file");
    std::filesystem::resize_file(path, FileRenderOutputJobStore::kMaximumRecordBytes + 1);
    expectUnreadable("oversized file");
    std::filesystem::remove(path);
    std::ofstream(temporary.path() / "other.json") << "{}";
    std::filesystem::create_symlink(temporary.path() / "other.json", path);
    expectUnreadable("link to a file");
    std::filesystem::remove(path);
    // A link whose target is gone counts as no record, unlike the link to an existing file above,
    // which is unreadable.
    std::filesystem::create_symlink(temporary.path() / "gone.json", path);
    EXPECT_FALSE(store.load(jobID));
    std::filesystem::remove(path);

    auto wrongVersion = queuedRecord();
    wrongVersion.recordSchemaVersion = 5;
    std::ofstream(path) << scene::LosslessJSONValueCodec::encode(wrongVersion.toJSON());
    expectUnreadable("schema 5");
}

TEST_F(RenderOutputJobStoreTest, FolderShapeAndLockFileAreChecked) {
    const auto expectUnavailable = [](FileRenderOutputJobStore& candidate) {
        try {
            candidate.load("job_render_" + std::string(64, 'a'));
            ADD_FAILURE();
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::projectLibraryUnavailable);
        }
    };
    // A folder named Jobs is refused, while RenderJobs itself and library-2 inside it are
    // accepted.
    FileRenderOutputJobStore misnamed(temporary.path() / "Jobs");
    expectUnavailable(misnamed);
    FileRenderOutputJobStore library(root / "library-2");
    EXPECT_FALSE(library.load("job_render_" + std::string(64, 'a')));
    // Widened permissions do not stop the load; it succeeds and sets the folder back to 0700.
    std::filesystem::permissions(root, std::filesystem::perms(0755));
    EXPECT_FALSE(store.load("job_render_" + std::string(64, 'a')));
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A directory in place of the lock file cannot serve as the lock, so the store reports itself
    // unavailable rather than work without one.
    std::filesystem::remove(root / ".lock");
    std::filesystem::create_directory(root / ".lock");
    expectUnavailable(store);
}

}  // namespace
}  // namespace mirel::render
