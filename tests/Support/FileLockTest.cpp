/*
 * Checks a file-based lock by making real contenders meet on one path: a forked child, second
 * threads, and further acquisitions in the same thread. Pipes, short sleeps or a count of open
 * descriptors put the contenders in order before an expectation is checked. The later tests turn
 * to the lock file itself: its mode, the kinds of path that are refused, and what happens when the
 * file is removed or replaced while locked.
 */
#include "Mirel/Support/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    // Nothing exists here until an acquisition or a test creates it. Each call gives the same
    // path, so separate acquisitions within a test compete for one file.
    fs::path lockPath() const { return directory_.path() / "project.lock"; }

    mirel::testing::TemporaryDirectory directory_;
};

TEST_F(FileLockTest, ExcludesAnotherProcessUntilItExits) {
    // The child writes to `ready` once it holds the lock and then blocks reading `release`, so the
    // parent decides how long the lock stays held.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stays 1 unless the lock, the write and the read all succeed. The child leaves through
        // _exit so that it does not return into the test runner or destroy the fixture it shares
        // with the parent.
        int status = 1;
        try {
            FileLock lock = FileLock::acquireExclusive(lockPath());
            char byte = 'r';
            if (::write(ready[1], &byte, 1) == 1 && ::read(release[0], &byte, 1) == 1) {
                status = 0;
            }
        } catch (...) {
        }
        ::_exit(status);
    }
    char byte = 0;
    // Blocks until the child holds the lock; without this the attempts below could win the race
    // and succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // A busy lock is an empty optional for the try functions, not an exception. The child holds it
    // exclusively, so a shared request fails as well.
    EXPECT_FALSE(FileLock::tryAcquireExclusive(lockPath()).has_value());
    EXPECT_FALSE(FileLock::tryAcquireShared(lockPath()).has_value());
    FileLockOptions bounded;
    bounded.timeout = 30ms;
    // A wait that runs out of time does throw, and the caught failure is examined because its step
    // and error number are what tell a timeout from other failures.
    try {
        FileLock::acquire(lockPath(), FileLockMode::shared, {}, bounded);
        ADD_FAILURE() << "expected the wait to time out";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::lock);
        EXPECT_EQ(failure.errorNumber(), EWOULDBLOCK);
    }

    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    // Reaping the child first guarantees that its hold is gone before the lock is tried again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto lock = FileLock::tryAcquireExclusive(lockPath());
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->isHeld());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

TEST_F(FileLockTest, BlockedAcquisitionEndsWhenCancelled) {
    FileLock holder = FileLock::acquireExclusive(lockPath());
    std::stop_source source;
    std::atomic<bool> cancelled{false};
    std::thread waiter([&] {
        try {
            // Blocks although `holder` belongs to the same process: two acquisitions exclude each
            // other even between threads.
            FileLock::acquireExclusive(lockPath(), source.get_token());
        } catch (const OperationCancelled&) {
            cancelled = true;
        }
    });
    // Gives the waiter time to start waiting, so that the next check would notice a wait that
    // ended before the stop was requested.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cancelled.load());
    source.request_stop();
    waiter.join();
    EXPECT_TRUE(cancelled.load());
    EXPECT_TRUE(holder.isHeld());
}

TEST_F(FileLockTest, BlockedAcquisitionProceedsOnceReleased) {
    FileLock holder = FileLock::acquireExclusive(lockPath());
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        FileLock lock = FileLock::acquireShared(lockPath());
        acquired = lock.isHeld();
    });
    // A waiter that starts late only makes the next check pass trivially; it cannot make a correct
    // lock fail.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(acquired.load());
    // Releases explicitly while `holder` is still in scope, so the waiter is freed by this call
    // and not by a destructor.
    holder.release();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST_F(FileLockTest, SharedLocksCoexistAndExcludeExclusive) {
    FileLock first = FileLock::acquireShared(lockPath());
    auto second = FileLock::tryAcquireShared(lockPath());
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(FileLock::tryAcquireExclusive(lockPath()).has_value());
    // One shared holder remains, so an exclusive request must still fail; only the last release
    // frees the file.
    first.release();
    EXPECT_FALSE(FileLock::tryAcquireExclusive(lockPath()).has_value());
    // The move hands the hold over. The optional still contains a FileLock, but one that no longer
    // holds anything, so releasing `moved` is enough to free the file.
    FileLock moved = std::move(*second);
    EXPECT_FALSE(second->isHeld());
    moved.release();
    EXPECT_TRUE(FileLock::tryAcquireExclusive(lockPath()).has_value());
}

TEST_F(FileLockTest, CreatesPrivateLockFilesAndResetsTheirMode) {
    { FileLock lock = FileLock::acquireExclusive(lockPath()); }
    EXPECT_EQ(fs::status(lockPath()).permissions(), fs::perms(0600));
    // Loosens the mode by hand; the next acquisition must bring it back to 0600 even though the
    // file already exists.
    fs::permissions(lockPath(), fs::perms(0644));
    { FileLock lock = FileLock::acquireExclusive(lockPath()); }
    EXPECT_EQ(fs::status(lockPath()).permissions(), fs::perms(0600));

    FileLockOptions existingOnly;
    existingOnly.createIfMissing = false;
    EXPECT_TRUE(FileLock::tryAcquire(lockPath(), FileLockMode::shared, existingOnly).has_value());
    // A missing file is a failure here, and the check after it shows that the attempt did not
    // create one as a side effect.
    EXPECT_THROW(FileLock::acquire(directory_.path() / "absent.lock", FileLockMode::shared, {},
                                   existingOnly),
                 FileOperationFailure);
    EXPECT_FALSE(fs::exists(directory_.path() / "absent.lock"));
}

TEST_F(FileLockTest, RefusesLockPathsThatAreNotPlainFilesOfTheUser) {
    const fs::path target = directory_.path() / "target";
    std::ofstream(target).put('x');
    // Remembered because acquiring resets the mode of a lock file: following the symbolic link
    // would change the target's permissions, which the last check would reveal.
    const fs::perms targetPermissions = fs::status(target).permissions();
    fs::create_symlink(target, directory_.path() / "link.lock");
    fs::create_directory(directory_.path() / "folder.lock");
    // Opening a FIFO can block until another process opens the other end, so this case also
    // requires the refusal to come without hanging.
    ASSERT_EQ(::mkfifo((directory_.path() / "pipe.lock").c_str(), 0600), 0);
    std::ofstream(directory_.path() / "linked.lock").put('x');
    // Gives the regular file a second name, so it is refused for its link count alone.
    fs::create_hard_link(directory_.path() / "linked.lock", directory_.path() / "second-name");

    for (const char* name : {"link.lock", "folder.lock", "pipe.lock", "linked.lock"}) {
        EXPECT_THROW(FileLock::acquireExclusive(directory_.path() / name), FileOperationFailure)
            << name;
    }
    EXPECT_EQ(fs::status(target).permissions(), targetPermissions);
}

TEST_F(FileLockTest, RefusesALockFileOfAnotherUser) {
    std::ofstream(lockPath()).put('x');
    // A group of -1 leaves the group unchanged, so only the owner differs from the current user,
    // for example 1001 instead of 1000.
    if (::chown(lockPath().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "changing a file's owner needs privileges";
    }
    try {
        FileLock::acquireExclusive(lockPath());
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        // The refusal comes from inspecting the file, before any locking, and so carries a
        // different step from a timeout.
        EXPECT_EQ(failure.step(), FileOperationStep::inspect);
        EXPECT_EQ(failure.errorNumber(), EPERM);
    }
}

// How many descriptors of this process have `path` open (as it is named now, not a removed file).
int descriptorsOpenOn(const fs::path& path) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between listing and reading it. The overload with an error
        // code then returns an empty path, which simply does not match.
        std::error_code error;
        // Linux appends " (deleted)" to the link text of a removed file, so descriptors on the old
        // file drop out of the count.
        if (fs::read_symlink(entry.path(), error) == path) {
            ++count;
        }
    }
    return count;
}

TEST_F(FileLockTest, KnowsWhenItsLockFileWasRemovedOrReplaced) {
    FileLock lock = FileLock::acquireExclusive(lockPath());
    EXPECT_TRUE(lock.stillNamesLockedFile());
    fs::remove(lockPath());
    EXPECT_FALSE(lock.stillNamesLockedFile());
    // The path exists again but names a different file, so a check for mere existence would
    // wrongly answer true.
    std::ofstream(lockPath()).put('x');
    EXPECT_FALSE(lock.stillNamesLockedFile());
    lock.release();
    EXPECT_FALSE(lock.stillNamesLockedFile());
}

// A waiter that opened the lock file before it was replaced does not end up holding the removed
// file (which excludes nobody any more): it locks the file now at the path, waiting for its
// holder.
TEST_F(FileLockTest, WaiterOnAReplacedLockFileLocksTheNewFile) {
    FileLock first = FileLock::acquireExclusive(lockPath());
    std::optional<FileLock> waited;
    std::thread waiter([&] { waited = FileLock::acquireExclusive(lockPath()); });
    // Two descriptors mean `first` and the waiter both have the old file open. Removing it any
    // earlier could let the waiter open the new file directly and miss the case under test.
    while (descriptorsOpenOn(lockPath()) < 2) {
        std::this_thread::yield();
    }
    fs::remove(lockPath());
    // Succeeds at once although `first` is still held, because the path now leads to a newly
    // created file.
    FileLock second = FileLock::acquireExclusive(lockPath());
    struct stat replacement {};
    ASSERT_EQ(::stat(lockPath().c_str(), &replacement), 0);
    // The count started over with the new file: `second` accounts for one descriptor, so reaching
    // two below means that the waiter has opened the replacement.
    first.release();
    // The waiter now takes the removed file, finds it replaced and waits for `second`.
    while (descriptorsOpenOn(lockPath()) < 2) {
        std::this_thread::yield();
    }
    second.release();
    waiter.join();
    ASSERT_TRUE(waited && waited->isHeld());
    EXPECT_TRUE(waited->stillNamesLockedFile());
    // Fails only if the waiter's lock is on the file now at the path; a hold on the removed file
    // would not stop this attempt.
    EXPECT_FALSE(FileLock::tryAcquireExclusive(lockPath()).has_value());
}

}  // namespace
}  // namespace mirel::support
