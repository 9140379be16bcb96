/*
 * Runs job coordinators in forked child processes over the same folder as the test process, to
 * check what the job store keeps when a worker is killed or when two processes submit at once.
 * Each process builds its own environment on the one temporary path, so job records, staged files
 * and the render log reach the others only through the file system. A child answers through its
 * exit status alone; the parent reads the store and the log for the rest. Neither test makes a
 * coordinator in the parent before it forks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "RenderJobTestSupport.h"

namespace mirel::render {
namespace {

using testing::eventually;
using testing::movieRequest;
using State = RenderOutputJobStateV2;

// Reads the file byte for byte. A file that cannot be opened gives an empty text, so a lost
// destination shows up as a failed comparison and not as an exception.
std::string destinationText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Runs `body` in a forked child, which ends with its result as exit status (99 on an exception).
pid_t runInChild(const std::function<int()>& body) {
    // The parent gets the child's identifier, or -1 when the fork fails, which the tests reject
    // before they wait.
    const pid_t pid = ::fork();
    // The child never leaves this block: `_exit` ends it without unwinding into the test, so its
    // copies of the parent's locals are not destroyed a second time. Locals of `body` itself are
    // destroyed as usual.
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// Waits for the child and folds both ways of ending into one number: the exit code itself, or 128
// plus the signal, so SIGKILL (9) gives 137. It also reaps the child, so a second call for the
// same one gives -1.
int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A worker killed in the middle of a job leaves the old destination file, and the next status
// query settles the job as interrupted and removes the staged partial output.
TEST(RenderJobProcessTest, KilledWorkerLeavesOldFileAndIsSettledAsInterrupted) {
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment(temporary.path());
    const std::filesystem::path destination = environment.outputs / "movie.mp4";
    std::ofstream(destination) << "old content";
    const auto request =
        movieRequest("request-kill", RenderOutputDestinationIntentV2::authorized(
                                         environment.registry.registerOutput(destination), true));
    // The identifier follows from the request alone, so the parent can poll for the record before
    // the child has submitted anything.
    const std::string jobID = RenderOutputJobCoordinator::deterministicJobID(request, std::nullopt);

    const pid_t child = runInChild([&] {
        testing::RenderJobEnvironment childEnvironment(temporary.path());
        // Two of the default four frames are written before the render blocks, and `ignoreStop`
        // keeps it blocked until the process is killed.
        childEnvironment.renderer.blockAfterFrame = 2;
        childEnvironment.renderer.ignoreStop = true;
        auto coordinator = childEnvironment.makeCoordinator(
            {std::chrono::seconds(1), std::chrono::milliseconds(200)});
        coordinator->submit(request);
        // `pause` returns after each handled signal, hence the loop.
        for (;;) {
            ::pause();
        }
        // Never reached, but it gives the lambda the `int` result that `runInChild` needs.
        return 0;
    });
    ASSERT_GT(child, 0);
    // The second of four frames reports 0.94 * 2 / 4 = 0.47, so the job is caught with a staged
    // file that is only half written.
    const bool midway = eventually([&] {
        const auto record = environment.store.load(jobID);
        return record && record->status.state == State::running &&
               record->status.progress >= 0.47 &&
               std::filesystem::exists(testing::FakeRenderer::stagingPath(destination));
    });
    ::kill(child, SIGKILL);
    // The child is killed and reaped before `midway` is asserted, so a poll that timed out leaves
    // no paused process behind.
    EXPECT_EQ(exitStatus(child), 128 + SIGKILL);
    ASSERT_TRUE(midway);
    EXPECT_EQ(destinationText(destination), "old content");

    auto coordinator = environment.makeCoordinator();
    // While the dead worker's lease lasts the job is left alone; once it ends, it is settled.
    RenderOutputJobStatusV2 status;
    ASSERT_TRUE(eventually([&] {
        status = coordinator->status({"project_render", jobID});
        return status.state != State::running;
    }));
    EXPECT_EQ(status.state, State::failed);
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->code, scene::ProjectOperationFailure::Code::renderJobInterrupted);
    EXPECT_TRUE(status.retryEligible);
    EXPECT_FALSE(std::filesystem::exists(testing::FakeRenderer::stagingPath(destination)));
    EXPECT_EQ(destinationText(destination), "old content");
    // The repeat is answered from the settled record and renders nothing again.
    EXPECT_EQ(coordinator->submit(request).state, State::failed);
}

// Two processes submitting overlapping requests to one store lose no record and run every job
// exactly once.
TEST(RenderJobProcessTest, TwoProcessesShareOneStoreWithoutLosingOrRepeatingJobs) {
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment(temporary.path());
    constexpr int kSharedRequests = 5;
    constexpr int kOwnRequests = 3;

    const auto runProcess = [&](int processIndex) {
        // `processIndex` is captured by value because the outer call has returned by the time the
        // body runs; the rest lives in the test's own frame.
        return [&, processIndex] {
            testing::RenderJobEnvironment childEnvironment(temporary.path());
            childEnvironment.renderer.frames = 3;
            childEnvironment.renderer.frameDelay = std::chrono::milliseconds(5);
            auto coordinator = childEnvironment.makeCoordinator(
                {std::chrono::seconds(30), std::chrono::milliseconds(100)});
            std::vector<std::string> jobs;
            for (int index = 0; index < kSharedRequests + kOwnRequests; ++index) {
                const std::string requestID =
                    index < kSharedRequests
                        ? "shared-" + std::to_string(index)
                        : "own-" + std::to_string(processIndex) + "-" + std::to_string(index);
                jobs.push_back(coordinator->submit(movieRequest(requestID)).jobID);
            }
            const bool settled = eventually(
                [&] {
                    // A job that ended as failed is not succeeded either, so it holds the poll
                    // until the 60 s limit and the child then exits with 1.
                    for (const auto& jobID : jobs) {
                        if (coordinator->status({"project_render", jobID}).state !=
                            State::succeeded) {
                            return false;
                        }
                    }
                    return true;
                },
                std::chrono::seconds(60));
            coordinator->waitForAllWorkers();
            return settled ? 0 : 1;
        };
    };
    // Both children are started before either is waited for, so that their submissions can
    // overlap.
    const pid_t first = runInChild(runProcess(0));
    const pid_t second = runInChild(runProcess(1));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_EQ(exitStatus(second), 0);

    // Every render call appends one line with its job identifier, so a job rendered by both
    // processes would count 2.
    std::map<std::string, int> renders;
    std::ifstream log(environment.renderer.renderLog);
    for (std::string line; std::getline(log, line);) {
        ++renders[line];
    }
    // 16 submissions make 5 + 2 * 3 = 11 distinct jobs, as the five shared requests must fall
    // together.
    EXPECT_EQ(renders.size(), static_cast<std::size_t>(kSharedRequests + 2 * kOwnRequests));
    for (const auto& [jobID, count] : renders) {
        EXPECT_EQ(count, 1) << jobID;
        const auto record = environment.store.load(jobID);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status.state, State::succeeded)
            << (record->status.failure ? record->status.failure->message : std::string());
    }
}

}  // namespace
}  // namespace mirel::render
