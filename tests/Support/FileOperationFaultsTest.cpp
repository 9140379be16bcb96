/*
 * Arms faults for single file operation steps and checks when consulting the injector returns an
 * error number and when it returns 0. The number given when arming is how many consultations of
 * that step pass first. Faults and counts are static state shared by all threads, so tests must
 * clear or reset them. One test goes through writeFileAtomically to tie the counts to real file
 * operations.
 */
#include "Mirel/Support/FileOperationFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

class FileOperationFaultsTest : public ::testing::Test {
protected:
    // Runs after a failed test too, so a fault left armed cannot hit the file operations of a
    // later test.
    void TearDown() override { FileOperationFaultInjector::clear(); }
};

TEST_F(FileOperationFaultsTest, FailsExactlyTheCountedConsultationOnce) {
    // With 2 to let through, fsync consultations one and two return 0, the third returns EROFS and
    // the fourth returns 0 again, as the fault is then used up.
    FileOperationFaultInjector::failAt(FileOperationStep::fsync, 2, EROFS);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::fsync), 0);
    // Other steps neither fire nor move the countdown.
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::write), 0);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::fsync), 0);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::fsync), EROFS);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::fsync), 0);
    EXPECT_FALSE(FileOperationFaultInjector::isArmed(FileOperationStep::fsync));
}

TEST_F(FileOperationFaultsTest, PersistentFaultsKeepFailingUntilCleared) {
    // One consultation passes, then each one fails until the step is cleared. No error number is
    // given, so EIO is reported.
    FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::write, 1);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::write), 0);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::write), EIO);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::write), EIO);
    FileOperationFaultInjector::clear(FileOperationStep::write);
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::write), 0);
}

TEST_F(FileOperationFaultsTest, ScopedFaultClearsItsStepOnExit) {
    {
        // The step is not consulted inside the block, so it is the end of the scope that disarms
        // the fault, not its firing.
        ScopedFileOperationFault fault(FileOperationStep::rename, 5);
        EXPECT_TRUE(FileOperationFaultInjector::isArmed(FileOperationStep::rename));
    }
    EXPECT_FALSE(FileOperationFaultInjector::isArmed(FileOperationStep::rename));
    EXPECT_EQ(FileOperationFaultInjector::consult(FileOperationStep::rename), 0);
}

TEST_F(FileOperationFaultsTest, CountsOneFsyncPerAtomicWrite) {
    // Later crash tests rely on these counts: "the 2nd write's fsync" is failAt(fsync, 1).
    mirel::testing::TemporaryDirectory directory;
    const auto path = directory.path() / "file";
    // Earlier tests in the same process have already moved the counts, so they must start from
    // zero here.
    FileOperationFaultInjector::resetCounts();
    writeFileAtomically(path, "one");
    EXPECT_EQ(FileOperationFaultInjector::consultationCount(FileOperationStep::fsync), 1);
    EXPECT_EQ(FileOperationFaultInjector::consultationCount(FileOperationStep::open), 2);
    EXPECT_EQ(FileOperationFaultInjector::consultationCount(FileOperationStep::fsyncDirectory), 1);

    // "two" uses up the one fsync let through, "three" fails, and "four" succeeds because the
    // fault fires once.
    FileOperationFaultInjector::failAt(FileOperationStep::fsync, 1);
    writeFileAtomically(path, "two");
    EXPECT_THROW(writeFileAtomically(path, "three"), FileOperationFailure);
    writeFileAtomically(path, "four");
}

TEST_F(FileOperationFaultsTest, OneArmedFaultFiresOnceAcrossThreads) {
    // Eight threads make 400 consultations: 100 pass, the next one fails and the other 299 pass,
    // in whatever order the threads run. Counting down and disarming must therefore act as one
    // step, or two threads could both see the failure.
    FileOperationFaultInjector::failAt(FileOperationStep::read, 100);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int call = 0; call < 50; ++call) {
                if (FileOperationFaultInjector::consult(FileOperationStep::read) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 1);
}

}  // namespace
}  // namespace mirel::support
