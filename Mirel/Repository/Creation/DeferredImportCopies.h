#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/Creation/StagedFile.h"
#include "Mirel/Support/FileLock.h"

namespace mirel::repository {

// The big media copies of an imported package, finished after the package is in place so that
// its opening does not wait for them: the new package lists them, and a workspace's check finds
// them missing until each lands at its path.
struct DeferredImportCopyJob {
    // The package in the library the copies go to.
    std::filesystem::path package;
    // A private staging folder of the library's ".staging" named after a throwaway project
    // identifier whose lock `lock` holds, so a copy that a killed process left behind is removed
    // by the next creation, as a staging package is.
    std::filesystem::path staging;
    support::FileLock lock;
    // The throwaway identifier `lock` is taken for, named in the package's pending-copies record.
    std::string holder;
    // The lock file of the package's project. When set, each copy is placed under that lock, only
    // while the package's document still names the file, and the package's pending-copies record
    // is told of each copy that landed or was given up; a copy that could not be made (a failed
    // read or write, a stop) stays in the record for the next open to finish.
    std::filesystem::path projectLock;
    std::vector<StagedFile> files;
};

// Runs deferred import copies, each job on a thread of its own (a copy of gigabytes must not hold
// a pool thread). Each file is read once, hashed as it is written into the staging folder,
// flushed, and moved to its path with a rename that never replaces anything only when the bytes
// written have the digest its record claims; the digest cache is then told the copy's digest. A
// copy with those bytes is kept whatever happened to its source meanwhile (deleted, moved or
// touched once read whole), so an original removed after the import finished loses nothing. A
// copy that fails, does not match, is cancelled or finds its place taken is removed: the package
// keeps that file missing, as a source that lacked it. Nothing of the source is ever written.
class DeferredImportCopies {
public:
    DeferredImportCopies();
    // Stops every job and waits for it.
    ~DeferredImportCopies();
    DeferredImportCopies(const DeferredImportCopies&) = delete;
    DeferredImportCopies& operator=(const DeferredImportCopies&) = delete;

    // The jobs of the process; the application's quit waits for them to end (a copy of what the
    // person imported is never given up by a quit), only a kill leaves one unfinished.
    static DeferredImportCopies& shared();

    // Starts `job` on a new thread. The trace mark "import.copies.placed" follows its end.
    void start(DeferredImportCopyJob job);
    // Asks every running job to stop at its next block; does not wait.
    void requestStop();
    // Waits until every job started so far has ended.
    void waitUntilIdle();
    // requestStop, then waitUntilIdle.
    void stopAll();

    // Whether a running job is still to place a copy at `file` (a package's path joined with the
    // copy's relative path). Cheap: the window thread may ask.
    bool isCopying(const std::filesystem::path& file) const;
    // Waits until no running job is to place a copy at `file` any more (it landed, or was given
    // up). Throws OperationCancelled when `stop` is requested first.
    void waitUntilCopied(const std::filesystem::path& file, std::stop_token stop) const;

    // For tests: `observer` runs on a job's thread after each block it copied. Set it before any
    // job starts.
    void observeBlocksForTesting(std::function<void()> observer);

    // For tests: `observer` runs on a waiting thread when waitUntilCopied begins to wait for a
    // copy.
    void observeWaitsForTesting(std::function<void()> observer);
    // For tests: `observer` runs on the waiting thread when waitUntilIdle begins to wait while a
    // job is listed.
    void observeIdleWaitsForTesting(std::function<void()> observer);

    // Copies and places the job's files; never throws. `afterBlock` runs after each block copied,
    // `fileEnded` after each file's copy landed or was given up.
    static void run(DeferredImportCopyJob& job, std::stop_token stop,
                    const std::function<void()>& afterBlock = {},
                    const std::function<void(std::size_t index)>& fileEnded = {});

private:
    struct Running {
        // Set under `mutex_` when the job's work is done.
        std::shared_ptr<bool> ended;
        std::jthread thread;
    };
    // The path a job's file lands at.
    static std::filesystem::path destination(const DeferredImportCopyJob& job, std::size_t index);
    void forget(const std::filesystem::path& file);

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    mutable std::condition_variable_any copied_;
    // The paths of the copies still to be placed, one entry per file of a running job.
    std::multiset<std::filesystem::path> copying_;
    std::list<Running> threads_;
    std::function<void()> blockObserver_;
    std::function<void()> waitObserver_;
    std::function<void()> idleWaitObserver_;
};

}  // namespace mirel::repository
