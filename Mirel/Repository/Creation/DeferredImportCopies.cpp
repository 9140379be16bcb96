#include "Mirel/Repository/Creation/DeferredImportCopies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

// Whether `folder` and every folder between it and `package` are real folders (no symbolic link
// was put in the way since the package was created).
bool isRealFolderInside(const fs::path& folder, const fs::path& package) {
    for (fs::path current = folder;; current = current.parent_path()) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return false;
        }
        if (current == package) {
            return true;
        }
        if (!current.has_relative_path() || current == current.parent_path()) {
            return false;
        }
    }
}

// Whether the package's document still names `relativePath` as a media file. A document that
// cannot be read names nothing.
bool documentNamesFile(const fs::path& package, const std::string& relativePath) {
    try {
        const scene::SceneDocument document = scene::SceneDocumentCodec().decode(
            support::readFileSafely(package / ProjectLibraryLayout::kDocumentFileName, package,
                                    scene::SceneDocumentCodec::kMaximumDocumentBytes));
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            if (record.relativePath == relativePath) {
                return true;
            }
        }
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(document)) {
            if (record.relativePath == relativePath) {
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

// Tells the package's record that the copy at `relativePath` is settled (landed, or given up,
// for `reason` when the source is why). The caller holds the project's lock.
void settlePending(const DeferredImportCopyJob& job, const StagedFile& file,
                   std::optional<PendingImportCopies::Reason> reason = std::nullopt) {
    if (job.projectLock.empty()) {
        return;
    }
    support::ignoringFailure("repository", "settling a pending import copy", [&] {
        PendingImportCopies::settle(job.package, file.relativeDestination, reason);
    });
}

// Gives the copy up for `reason`, under the project's lock, as the record is written.
void giveUpPending(const DeferredImportCopyJob& job, const StagedFile& file,
                   PendingImportCopies::Reason reason, std::stop_token stop) {
    if (job.projectLock.empty()) {
        return;
    }
    const support::FileLock projectLock =
        support::FileLock::acquireExclusive(job.projectLock, stop);
    settlePending(job, file, reason);
}

// Copies one file into the staging folder and moves it into the package when its bytes are the
// ones its record claims; removes the staging file otherwise. A copy that could not be made
// throws and stays pending; one whose bytes or place are wrong is given up.
void placeCopy(const DeferredImportCopyJob& job, const StagedFile& file, std::size_t index,
               std::stop_token stop, const std::function<void()>& afterBlock) {
    const fs::path staged = job.staging / ("copy-" + std::to_string(index));
    struct stat written {};
    // Removes the staging file on failure or cancellation itself; flushes it before returning.
    std::string digest;
    try {
        digest = StagedPackageCreator::copyFileCancellably(file.source, file.sourceRoot, staged,
                                                           stop, &written, nullptr, afterBlock);
    } catch (...) {
        // A source gone or unreadable now is given up with its reason; another failure (a full
        // disk, a stop) leaves the copy pending for the next open.
        PendingImportCopies::Reason problem = PendingImportCopies::Reason::sourceGone;
        if (!stop.stop_requested() &&
            (!PendingImportCopies::describedSource(file.source, file.sourceRoot, &problem) ||
             !PendingImportCopies::isSourceReadable(file.source, file.sourceRoot, &problem))) {
            support::log(support::LogLevel::warning, "repository",
                         "an imported media copy stays missing: its source is gone or unreadable");
            giveUpPending(job, file, problem, stop);
        }
        throw;
    }
    support::throwIfCancelled(stop);
    const fs::path destination =
        ProjectLibraryLayout::standardized(job.package / file.relativeDestination);
    // The digest is of the bytes written to the staging file: when it is the one the import was
    // told about, the copy is the file imported, whatever happened to the source since (deleted,
    // moved or touched after it was read whole through its open descriptor), as the synchronous
    // import keeps it. Only other bytes (or no digest to check against) are given up.
    if (file.expectedSHA256.empty() || digest != file.expectedSHA256) {
        ::unlink(staged.c_str());
        support::log(support::LogLevel::warning, "repository",
                     "an imported media copy stays missing: its source is not the file imported");
        // A source moved or deleted while it was read is told as gone, not as changed.
        PendingImportCopies::Reason reason = PendingImportCopies::Reason::sourceChanged;
        PendingImportCopies::Reason problem = reason;
        if (!PendingImportCopies::describedSource(file.source, file.sourceRoot, &problem)) {
            reason = problem;
        }
        giveUpPending(job, file, reason, stop);
        return;
    }
    if (!ProjectLibraryLayout::isDescendant(destination,
                                            job.package / ProjectLibraryLayout::kAssetsFolder) ||
        !isRealFolderInside(destination.parent_path(), job.package)) {
        ::unlink(staged.c_str());
        support::log(support::LogLevel::warning, "repository",
                     "an imported media copy stays missing: its place in the package is unsafe");
        const support::FileLock projectLock =
            job.projectLock.empty() ? support::FileLock()
                                    : support::FileLock::acquireExclusive(job.projectLock, stop);
        settlePending(job, file);
        return;
    }
    // Placed under the project's lock, only while the document still names the file, so that a
    // copy its project dropped meanwhile never lands unreferenced.
    support::FileLock projectLock;
    if (!job.projectLock.empty()) {
        projectLock = support::FileLock::acquireExclusive(job.projectLock, stop);
        if (!documentNamesFile(job.package, file.relativeDestination)) {
            ::unlink(staged.c_str());
            settlePending(job, file);
            return;
        }
    }
    // Listed first (the package's creation listed it too, unless its journal was lost), so that
    // the copy in place is one the sweep may recognise as ours once no document names it.
    const ProjectMediaCopyJournal copyJournal(job.package);
    const ProjectMediaCopyJournal::Entry listed{
        file.relativeDestination, static_cast<std::int64_t>(written.st_size), "sha256:" + digest};
    if (ProjectMediaCopyJournal::isValid(listed)) {
        support::ignoringFailure("repository", "listing an imported media copy",
                                 [&] { copyJournal.record(listed); });
    }
    try {
        support::renameNoReplace(staged, destination);
    } catch (...) {
        // Something took the place meanwhile (or the package is gone): it is left as it is, and
        // the entry (whose bytes the sweep checks) names no copy of this job.
        ::unlink(staged.c_str());
        settlePending(job, file);
        throw;
    }
    support::fsyncDirectory(destination.parent_path());
    settlePending(job, file);
    projectLock.release();
    // The rename moved the file's status-change time only; the word is given for the file as
    // the rename left it, and only while it is still the file written.
    struct stat placed {};
    if (::lstat(destination.c_str(), &placed) == 0 && placed.st_dev == written.st_dev &&
        placed.st_ino == written.st_ino && placed.st_size == written.st_size &&
        placed.st_mtim.tv_sec == written.st_mtim.tv_sec &&
        placed.st_mtim.tv_nsec == written.st_mtim.tv_nsec) {
        support::FileDigestCache::shared().rememberWritten(destination, placed, "sha256:" + digest);
    }
}

}  // namespace

DeferredImportCopies::DeferredImportCopies() {
    // The cache the jobs tell outlives them.
    support::FileDigestCache::shared();
}

DeferredImportCopies::~DeferredImportCopies() {
    stopAll();
}

DeferredImportCopies& DeferredImportCopies::shared() {
    static DeferredImportCopies copies;
    return copies;
}

void DeferredImportCopies::start(DeferredImportCopyJob job) {
    std::list<Running> finished;
    std::lock_guard guard(mutex_);
    // Threads whose work ended are joined here (at once), so the list holds the running ones.
    for (auto running = threads_.begin(); running != threads_.end();) {
        auto next = std::next(running);
        if (*running->ended) {
            finished.splice(finished.end(), threads_, running);
        }
        running = next;
    }
    std::vector<fs::path> destinations;
    for (std::size_t index = 0; index < job.files.size(); ++index) {
        destinations.push_back(destination(job, index));
        copying_.insert(destinations.back());
    }
    auto ended = std::make_shared<bool>(false);
    threads_.push_back({ended, std::jthread([this, job = std::move(job), observer = blockObserver_,
                                             ended, destinations](std::stop_token stop) mutable {
                            std::vector<bool> forgotten(destinations.size(), false);
                            run(job, stop, observer, [&](std::size_t index) {
                                forgotten[index] = true;
                                forget(destinations[index]);
                            });
                            for (std::size_t index = 0; index < destinations.size(); ++index) {
                                if (!forgotten[index]) {
                                    forget(destinations[index]);
                                }
                            }
                            {
                                std::lock_guard endedGuard(mutex_);
                                *ended = true;
                            }
                            ended_.notify_all();
                        })});
}

fs::path DeferredImportCopies::destination(const DeferredImportCopyJob& job, std::size_t index) {
    return ProjectLibraryLayout::standardized(job.package / job.files[index].relativeDestination);
}

void DeferredImportCopies::forget(const fs::path& file) {
    {
        std::lock_guard guard(mutex_);
        if (const auto found = copying_.find(file); found != copying_.end()) {
            copying_.erase(found);
        }
    }
    copied_.notify_all();
}

bool DeferredImportCopies::isCopying(const fs::path& file) const {
    const fs::path standardized = ProjectLibraryLayout::standardized(file);
    std::lock_guard guard(mutex_);
    return copying_.contains(standardized);
}

void DeferredImportCopies::waitUntilCopied(const fs::path& file, std::stop_token stop) const {
    const fs::path standardized = ProjectLibraryLayout::standardized(file);
    std::unique_lock guard(mutex_);
    if (waitObserver_ && copying_.contains(standardized)) {
        const std::function<void()> observer = waitObserver_;
        guard.unlock();
        observer();
        guard.lock();
    }
    copied_.wait(guard, stop, [&] { return !copying_.contains(standardized); });
    guard.unlock();
    support::throwIfCancelled(stop);
}

void DeferredImportCopies::requestStop() {
    std::lock_guard guard(mutex_);
    for (Running& running : threads_) {
        running.thread.request_stop();
    }
}

void DeferredImportCopies::waitUntilIdle() {
    std::list<Running> finished;
    {
        // The jobs stay listed while they run, so that a stop asked meanwhile reaches them.
        std::unique_lock guard(mutex_);
        if (idleWaitObserver_ && !threads_.empty()) {
            const std::function<void()> observer = idleWaitObserver_;
            guard.unlock();
            observer();
            guard.lock();
        }
        ended_.wait(guard, [this] {
            return std::all_of(threads_.begin(), threads_.end(),
                               [](const Running& running) { return *running.ended; });
        });
        finished.swap(threads_);
    }
}

void DeferredImportCopies::stopAll() {
    requestStop();
    waitUntilIdle();
}

void DeferredImportCopies::observeBlocksForTesting(std::function<void()> observer) {
    std::lock_guard guard(mutex_);
    blockObserver_ = std::move(observer);
}

void DeferredImportCopies::observeWaitsForTesting(std::function<void()> observer) {
    std::lock_guard guard(mutex_);
    waitObserver_ = std::move(observer);
}

void DeferredImportCopies::observeIdleWaitsForTesting(std::function<void()> observer) {
    std::lock_guard guard(mutex_);
    idleWaitObserver_ = std::move(observer);
}

void DeferredImportCopies::run(DeferredImportCopyJob& job, std::stop_token stop,
                               const std::function<void()>& afterBlock,
                               const std::function<void(std::size_t index)>& fileEnded) {
    for (std::size_t index = 0; index < job.files.size() && !stop.stop_requested(); ++index) {
        try {
            placeCopy(job, job.files[index], index, stop, afterBlock);
        } catch (...) {
            // This copy stays missing; the next one is tried all the same (a full disk fails it
            // too, a changed source does not).
        }
        if (fileEnded) {
            fileEnded(index);
        }
    }
    std::error_code ignored;
    fs::remove_all(job.staging, ignored);
    job.lock.release();
    support::PerformanceTrace::mark("import.copies.placed");
}

}  // namespace mirel::repository
