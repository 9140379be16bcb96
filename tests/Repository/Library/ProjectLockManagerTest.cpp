/*
 * Exercises the per-project lock files under .locks and the sweep of leftover temporary files that
 * comes with the mutation lock. Contention is tried with real processes: forked children append
 * their entries and exits to one log, and the parent replays it after waiting for them. The later
 * tests bring about two holders at once by removing a lock file while its lock is held, then
 * compare the sorted names of temporary files before and after a sweep. Children report only
 * through their exit code, because a failed expectation in a forked copy would not reach the
 * parent's test result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/AbandonedTemporaryFileRemover.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/StagedFileReplacement.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using testing::RepositoryTestLibrary;

// With the two children of the contention test this makes 2 * 4 = 8 entries in the log. The sleeps
// of one child add up to about 140 ms, far below the limit the parent waits.
constexpr int kRoundsPerProcess = 4;

// Two processes write to the log through descriptors of their own. O_APPEND puts a write at the
// current end of the file, so neither overwrites the other, and the line goes out with its newline
// in a single call. A failed open or write is not reported here; it shows up as a wrong count or
// order when the log is replayed.
void appendLine(const fs::path& log, const std::string& line) {
    const int descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (descriptor >= 0) {
        const std::string text = line + "\n";
        [[maybe_unused]] ssize_t written = ::write(descriptor, text.data(), text.size());
        ::close(descriptor);
    }
}

// A child process: takes the project lock several times, marking entry and exit in the log.
[[noreturn]] void contend(const fs::path& root, const fs::path& log, char name) {
    ::alarm(30);  // never outlive a broken test
    // No exception may leave this function: the child is a copy of the test process and would
    // carry on inside the test framework. For the same reason it ends with _exit, which skips exit
    // handlers and the flushing of output buffers copied from the parent.
    try {
        FileProjectRepository repository(root);
        for (int round = 0; round < kRoundsPerProcess; ++round) {
            support::FileLock lock = repository.locks().lockProject("project_shared", {});
            appendLine(log, std::string(1, name) + " enter");
            // Holding the lock for a while gives the other process time to try for it, so that a
            // lock that does not exclude shows as interleaved lines.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Logged before the release. The other way round, the next holder could log its entry
            // first and a correct lock would look like an overlap.
            appendLine(log, std::string(1, name) + " exit");
            lock.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

// Waits for a child for at most `limit`; kills it when it does not finish.
int waitWithLimit(pid_t child, std::chrono::seconds limit) {
    // The result is the exit code (0 to 255) of a child that exited, -1 for one ended by a signal
    // and -2 for one killed here at the deadline, so the negative values cannot be confused with
    // an exit code.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes waitpid return 0 while the child still runs, which leads to the next poll.
        // The waitpid after the kill blocks instead, so that the killed child is reaped and leaves
        // no zombie.
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -2;
}

// The log is the evidence: entries and exits must alternate, with the exit made by the process
// that entered last. "a enter", "b enter" fails at the second line because the holder is still a.
TEST(ProjectLockManagerTest, TwoProcessesHoldOneProjectLockStrictlyOneAtATime) {
    RepositoryTestLibrary library;
    library.addPackage("project_shared");
    const fs::path log = library.outside() / "lock.log";

    std::vector<pid_t> children;
    for (char name : {'a', 'b'}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Does not return, so the first child never goes on to the next turn of the loop and
            // forks a process of its own.
            contend(library.root(), log, name);
        }
        children.push_back(child);
    }
    // Waiting starts only after both forks; waiting inside the first loop would run the children
    // one after the other, without contention.
    for (pid_t child : children) {
        EXPECT_EQ(waitWithLimit(child, std::chrono::seconds(20)), 0) << "a process was blocked";
    }

    std::istringstream lines(RepositoryTestLibrary::readText(log));
    std::string holder;
    std::string line;
    int entries = 0;
    while (std::getline(lines, line)) {
        const std::string name = line.substr(0, 1);
        if (line.ends_with("enter")) {
            EXPECT_TRUE(holder.empty()) << name << " entered while " << holder << " held the lock";
            holder = name;
            ++entries;
        } else {
            EXPECT_EQ(holder, name);
            holder.clear();
        }
    }
    // Keeps an empty or incomplete log from passing, since the loop above checks nothing when
    // there are no lines.
    EXPECT_EQ(entries, 2 * kRoundsPerProcess);
}

// The failed attempt on the first lock file shows that the lock is really held, also against its
// own process. Only then does taking the second lock prove that the two projects are independent.
TEST(ProjectLockManagerTest, ALockedProjectDoesNotBlockAnotherProject) {
    RepositoryTestLibrary library;
    FileProjectRepository repository(library.root());
    support::FileLock held = repository.locks().lockProject("project_first", {});
    EXPECT_FALSE(
        support::FileLock::tryAcquireExclusive(library.root() / ".locks/project_first.lock"));
    support::FileLock other = repository.locks().lockProject("project_second", {});
    EXPECT_TRUE(other.isHeld());
    // The mask keeps the nine read, write and execute bits, so the comparison demands exactly
    // 0600: nothing for the group or others.
    EXPECT_EQ(
        fs::status(library.root() / ".locks/project_second.lock").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

// An unusable lock path must end in the same failure code and message whatever stands there. An
// exception of another type leaves the try block and fails the test as well.
TEST(ProjectLockManagerTest, UnsafeLockFolderOrFileIsRefused) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& root, const fs::path& outside);
    };
    const Case cases[] = {
        {"lock folder is a symbolic link to a folder",
         [](const fs::path& root, const fs::path& outside) {
             // The link leads to an existing folder, so following it would work and create a lock
             // file outside the library. The check at the end of the loop looks for that file.
             fs::create_directories(outside / "locks");
             fs::create_directory_symlink(outside / "locks", root / ".locks");
         }},
        {"lock file is a symbolic link to a file of the user",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / ".locks");
             RepositoryTestLibrary::writeText(outside / "target.lock", "");
             fs::create_symlink(outside / "target.lock", root / ".locks/project_lock.lock");
         }},
        {"lock file is a folder",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / ".locks/project_lock.lock");
         }},
        {"lock file is a FIFO",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / ".locks");
             // Opening a FIFO for reading or writing alone normally blocks until the other end is
             // opened, so this case also shows that locking does not get stuck there. A failed
             // ASSERT returns from this lambda only, not from the test.
             ASSERT_EQ(::mkfifo((root / ".locks/project_lock.lock").c_str(), 0600), 0);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RepositoryTestLibrary library;
        testCase.prepare(library.root(), library.outside());
        FileProjectRepository repository(library.root());
        try {
            repository.locks().lockProject("project_lock", {});
            FAIL() << "the lock was taken";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectLibraryUnavailable);
            EXPECT_EQ(failure.message, "Mirel could not lock this project for editing.");
        }
        EXPECT_FALSE(fs::exists(library.outside() / "locks/project_lock.lock"));
    }
}

// A writer asks the project lock it holds whether its file still stands at the lock path: not
// once it is removed, nor once another writer has locked a new file there, also when that writer
// is of the same process and lock manager.
TEST(ProjectLockManagerTest, AHeldProjectLockKnowsWhenItsFileWasRemovedOrReplaced) {
    RepositoryTestLibrary library;
    library.addPackage("project_x");
    FileProjectRepository repository(library.root());
    support::FileLock held = repository.locks().lockProject("project_x", {});
    EXPECT_TRUE(held.stillNamesLockedFile());
    fs::remove(library.root() / ".locks" / "project_x.lock");
    EXPECT_FALSE(held.stillNamesLockedFile());
    // Succeeds although the first lock is still held, because the lock belongs to the file and
    // this path now leads to a new one.
    support::FileLock other = repository.locks().lockProject("project_x", {});
    EXPECT_TRUE(other.stillNamesLockedFile());
    // A file stands at the path again, so checking that the path exists would not do: it has to be
    // the very file that was locked.
    EXPECT_FALSE(held.stillNamesLockedFile());
}

// The temporary files of `package` (names starting with "." and ending in ".tmp"), anywhere in it.
std::vector<std::string> temporaryFilesOf(const fs::path& package) {
    // Paths are relative to the package and sorted, because directory iteration has no fixed order
    // and callers compare whole lists.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(package)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".tmp")) {
            names.push_back(fs::relative(entry.path(), package).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A writer whose lock file was removed still writes under a lock it took on the removed file;
// another writer then locks a new file and sweeps the package. The first writer's temporary
// document survives that sweep and its commit lands.
TEST(ProjectLockManagerTest, AWritersTemporaryDocumentOutlivesTheSweepOfAWriterWhoLockedANewFile) {
    RepositoryTestLibrary library;
    const fs::path package = library.addPackage("project_x");
    FileProjectRepository first(library.root());
    FileProjectRepository second(library.root());
    const support::FileLock held = first.locks().lockProjectForMutation("project_x", {});
    const auto document = RepositoryTestLibrary::document("project_x", 1, "Written by the first");
    std::vector<std::string> staged;
    // The callback runs while the temporary document exists but is not yet committed, which is the
    // moment a sweep could take it.
    first.documents().writeProjectDocumentAtomically(
        document, ProjectDocumentStore::CancellationPoint::none, {}, [&] {
            staged = temporaryFilesOf(package);
            // Without this removal the second writer would contend for the lock the first one
            // holds and never reach its sweep.
            fs::remove(library.root() / ".locks" / "project_x.lock");
            const support::FileLock other = second.locks().lockProjectForMutation("project_x", {});
            EXPECT_EQ(temporaryFilesOf(package), staged);
        });
    // Also proves that the callback ran and had a file to protect; with an empty list the
    // comparison inside it would mean nothing.
    ASSERT_EQ(staged.size(), 1U);
    EXPECT_EQ(library.documentOnDisk("project_x"), document);
    EXPECT_TRUE(temporaryFilesOf(package).empty());
}

// The mutation lock's sweep removes the temporary files of writers that ended (a killed writer's
// lock ended with its process) and leaves those a live writer holds, in every folder it sweeps.
TEST(ProjectLockManagerTest, TheSweepRemovesTheTemporaryFilesOfEndedWritersAndNoLiveWritersOnes) {
    RepositoryTestLibrary library;
    const fs::path package = library.addPackage("project_x");
    const fs::path journal = package / ".transactions/scene-v1";
    for (const char* folder : {"committed", "unsettled", "media-copies"}) {
        fs::create_directories(journal / folder);
    }
    struct Place {
        fs::path folder;
        support::StagedFileReplacement::TemporaryName name;
    };
    // The prefixes and suffixes all fit what temporaryFilesOf looks for, so seven places give
    // seven files for each writer.
    const std::vector<Place> places{
        {package, {".project-", ".json.tmp"}},
        {package, {".settling-", ".json.tmp"}},
        {package, {".pending-copies-", ".json.tmp"}},
        {journal, {".receipt-", ".tmp"}},
        {journal / "committed", {".receipt-", ".tmp"}},
        {journal / "unsettled", {".receipt-", ".tmp"}},
        {journal / "media-copies", {".receipt-", ".tmp"}},
    };
    // A writer that ends without removing its file, as a killed one does.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::alarm(30);
        // Never destroyed: _exit leaves the files behind.
        std::vector<support::StagedFileReplacement> left;
        for (const Place& place : places) {
            left.push_back(support::StagedFileReplacement::stage(
                place.folder / "target", "an ended writer's", 0644, place.name));
        }
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitWithLimit(ended, std::chrono::seconds(30)), 0);
    const std::vector<std::string> endedFiles = temporaryFilesOf(package);
    // Makes sure the ended child left its seven files; otherwise the sweep would have nothing to
    // remove and the test would prove little.
    ASSERT_EQ(endedFiles.size(), places.size());

    // Staged after the list of the ended writer's files was taken, and kept in the vector so that
    // they stay held during the sweep. The package now has 14 temporary files, of which these
    // seven must remain.
    std::vector<support::StagedFileReplacement> live;
    for (const Place& place : places) {
        live.push_back(support::StagedFileReplacement::stage(place.folder / "target",
                                                             "a live one's", 0644, place.name));
    }
    std::vector<std::string> liveFiles;
    for (const auto& file : live) {
        liveFiles.push_back(fs::relative(file.temporaryPath(), package).string());
    }
    // Same order as temporaryFilesOf returns, so the two lists can be compared directly.
    std::sort(liveFiles.begin(), liveFiles.end());

    FileProjectRepository repository(library.root());
    { const support::FileLock lock = repository.locks().lockProjectForMutation("project_x", {}); }
    EXPECT_EQ(temporaryFilesOf(package), liveFiles);
    // Destroying replacements that were not committed removes their temporary files.
    live.clear();
    EXPECT_TRUE(temporaryFilesOf(package).empty());
}

// A sweep that locks a writer's new temporary file before the writer's own lock on it removes it;
// the writer finds its name gone once it holds the lock, and stages under a new name, whose
// commit lands.
TEST(ProjectLockManagerTest, AWriterWhoseNewTemporaryFileASweepTookStagesAnother) {
    // The values are separate bits, so an exit code can name two faults: 6 means that the sweep
    // did not go as expected and that the commit failed.
    enum Fault { notIntercepted = 1, notSwept = 2, commitFailed = 4 };
    RepositoryTestLibrary library;
    const fs::path package = library.addPackage("project_x");
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        bool swept = false;
        std::vector<std::string> before;
        const testing::SystemCallInterception interception(
            __NR_flock, std::nullopt,
            testing::SystemCallInterception::ThreadHandler([&](pid_t thread, const seccomp_data&) {
                // Acts only on the first flock call of the staging thread. Its later calls, such
                // as the lock on the second temporary file, pass without a sweep, so the retry can
                // succeed.
                if (thread != mine || swept) {
                    return;
                }
                swept = true;
                // Taken before the sweep: exactly one name here shows that the writer had created
                // its file but not yet locked it.
                before = temporaryFilesOf(package);
                AbandonedTemporaryFileRemover::removeAbandonedTemporaryFiles(package);
            }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        int faults = 0;
        try {
            support::StagedFileReplacement staged = support::StagedFileReplacement::stage(
                package / "project.json", "staged", 0644, {".project-", ".json.tmp"});
            staged.commit();
            faults |= RepositoryTestLibrary::readText(package / "project.json") == "staged"
                          ? 0
                          : commitFailed;
        } catch (...) {
            faults |= commitFailed;
        }
        // If the handler never acted, the commit went through without the race and its success
        // says nothing, so that counts as a fault too.
        if (!swept) {
            faults |= notIntercepted;
        } else if (before.size() != 1 || !temporaryFilesOf(package).empty()) {
            faults |= notSwept;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

}  // namespace
}  // namespace mirel::repository
