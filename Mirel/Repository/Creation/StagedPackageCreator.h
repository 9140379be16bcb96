#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Creation/StagedFile.h"

struct stat;

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
struct DeferredImportCopyJob;

// Creates new packages so that the library only ever holds no package or a complete one: the
// package is assembled and flushed in ".staging/<projectID>-<uuid>.mirel", verified, and moved
// into place with one rename that never replaces anything. Whatever fails, the staging package
// is removed; staging packages that a crashed creation left behind are removed by the next
// creation once their project's lock shows that no creation of theirs is running.
class StagedPackageCreator {
public:
    static constexpr std::size_t kCopyBlockBytes = 1048576;

    StagedPackageCreator(const ProjectLibraryLayout& layout, const ProjectLockManager& locks);

    // Takes the project lock of the document's identifier and creates its package; returns the
    // package. Every creation path calls it. The `deferred` files are not copied: their folders
    // are made in the package (their paths checked as a copy's), for a DeferredImportCopies job
    // to put them there later, and the package appears with its pending-copies record naming
    // them and `deferredHolder`, the job's holder.
    std::filesystem::path commit(const scene::SceneDocument& document,
                                 const std::vector<StagedFile>& files, std::stop_token stop,
                                 const std::vector<StagedFile>& deferred = {},
                                 const std::string& deferredHolder = {}) const;

    // The creation itself; the caller holds the project lock of `document.projectID`. Throws
    // destination_conflict when anything exists at the package path, "The selected project
    // contains an unsafe package path." for an unsafe destination, "A source asset changed while
    // it was being imported." for a copy whose digest differs and whose source changed while it
    // was read, the failure of the file's `onMismatch` for another copy whose digest differs (one
    // left out is removed instead), "Mirel
    // could not verify the staged project." when the written document does not read back as this
    // project, the codec's and the file system's failures unchanged, and OperationCancelled up to
    // the verification. Each source is read once, by its copy; once the package is in place, the
    // shared FileDigestCache is told each copy's digest, so a check of the new package does not
    // read them again.
    std::filesystem::path commitWhileLocked(const scene::SceneDocument& document,
                                            const std::vector<StagedFile>& files,
                                            std::stop_token stop,
                                            const std::vector<StagedFile>& deferred = {},
                                            const std::string& deferredHolder = {}) const;

    // A job for the `deferred` copies into `package`: a fresh staging folder held by the lock of
    // a throwaway project identifier (the job's holder), so that removeAbandonedStagingPackages
    // leaves it alone while the job runs and removes it once a killed job let the lock go; each
    // copy is placed under the lock of `projectID`. Throws the lock's and the file system's
    // failures.
    DeferredImportCopyJob deferredCopyJob(const std::filesystem::path& package,
                                          std::string_view projectID,
                                          std::vector<StagedFile> deferred,
                                          std::stop_token stop) const;

    // Finishes the copies that `package`'s pending-copies record names and no running job holds
    // (a killed or stopped import left them): each one the document still names, whose place is
    // free and whose source is still the file recorded (same size and modification time) is
    // copied again by a new DeferredImportCopies job, which checks its digest; the others are
    // given up, the file staying missing, and the reason logged. The caller holds the project's
    // mutation lock. Never throws.
    void resumePendingCopies(const scene::SceneDocument& document,
                             const std::filesystem::path& package, std::stop_token stop) const;

    // Copies `source` (opened by the safe-read rules relative to `sourceRoot`) to a new file at
    // `destination` in 1 MiB blocks, flushes it, and returns the lower-case hexadecimal SHA-256
    // of exactly the bytes written; `written` receives the copy's status after its flush, and
    // `sourceMoved` whether the source's size or times moved while it was read. An existing
    // destination is replaced. On failure or cancellation the destination is removed and the
    // error rethrown. `afterBlock` runs after each block written.
    static std::string copyFileCancellably(const std::filesystem::path& source,
                                           const std::filesystem::path& sourceRoot,
                                           const std::filesystem::path& destination,
                                           std::stop_token stop, struct stat* written = nullptr,
                                           bool* sourceMoved = nullptr,
                                           const std::function<void()>& afterBlock = {});

    // Removes the staging packages of creations that no longer run (their project lock is free).
    // Entries that are not staging packages are left alone. Never throws.
    void removeAbandonedStagingPackages() const;

private:
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
};

}  // namespace mirel::repository
