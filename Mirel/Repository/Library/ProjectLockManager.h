#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Support/FileLock.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectMutationPreparing;
class OrphanedMediaStagingCleaning;

// The per-project and per-request file locks of the library. Both are exclusive advisory locks
// on files of mode 0600 that are never deleted, so writers in other processes that use the same
// library are excluded too. Lock order: a request lock may be held while a project lock is taken,
// never the reverse; a lock is never taken twice by the same operation (it would wait for ever).
class ProjectLockManager {
public:
    // `preparation` and `stagingCleaner` may be null (nothing to recover or clean).
    ProjectLockManager(const ProjectLibraryLayout& layout, ProjectMutationPreparing* preparation,
                       OrphanedMediaStagingCleaning* stagingCleaner);

    // The project's exclusive lock, held by the returned object. Validates the identifier,
    // prepares ".locks" and waits for the lock (or until `stop`, OperationCancelled). Throws
    // "Mirel could not lock this project for editing." when the folder or file is unsafe or the
    // lock cannot be taken.
    support::FileLock lockProject(std::string_view projectID, std::stop_token stop) const;

    // The project's exclusive lock, or nothing when the library cannot hold its lock files (the
    // lock folder cannot be made or trusted, or takes no new file: a read-only disk, a folder
    // that cannot be written, something else at ".locks"). No writer can take the lock then
    // either, so the project can still be read as it lies on disk. A lock that is held elsewhere
    // is waited for; an unsafe lock file or a failing lock call is the lock failure.
    std::optional<support::FileLock> lockProjectIfLockable(std::string_view projectID,
                                                           std::stop_token stop) const;

    // What happens to an interrupted mutation while the package cannot be written (a read-only
    // disk or folder): a change must fail, while a project opened for viewing only has its
    // journal judged and goes on with the document as it lies on disk (recovery runs at the next
    // lock that can write, as after a kill). An inconsistent or unsafe journal refuses both. A
    // project opened for viewing in a library that cannot hold lock files is read without the
    // lock (the returned lock is not held), its journal only judged.
    enum class UnwritableRecovery { fails, deferred };

    // The project lock, then removal of temporary files that killed writes left, recovery of an
    // interrupted scene mutation and removal of orphaned media staging files; the lock is
    // released when recovery or the staging clean-up fails. A lock whose file is removed or
    // replaced while recovery holds it is taken again (recovery then changes nothing; whoever
    // locked the new file settles the journal). `recoveredFromRevision`, when given,
    // receives the revision the project had before recovery wrote an interrupted transaction's
    // document (nothing when it wrote none).
    support::FileLock lockProjectForMutation(
        std::string_view projectID, std::stop_token stop,
        UnwritableRecovery unwritable = UnwritableRecovery::fails,
        std::optional<std::int64_t>* recoveredFromRevision = nullptr) const;

    // Runs `operation` under lockProject / lockProjectForMutation.
    void withProjectAdvisoryLock(std::string_view projectID, std::stop_token stop,
                                 const std::function<void()>& operation) const;
    void withProjectMutationLock(
        std::string_view projectID, std::stop_token stop, const std::function<void()>& operation,
        UnwritableRecovery unwritable = UnwritableRecovery::fails,
        std::optional<std::int64_t>* recoveredFromRevision = nullptr) const;

    // Whether this process may create and remove files in the package, its scene journal and
    // media staging folder, its media folders and its history retention folder (a folder not made
    // yet counts as writable).
    static bool isPackageWritable(const std::filesystem::path& package);

    // ".locks/v2/request_<key>.lock", exclusive. Throws "Mirel could not lock the project
    // library." when the file cannot be opened or locked; folder problems as requestDirectory.
    support::FileLock lockRequest(std::string_view requestID, std::stop_token stop) const;
    void withRequestLock(std::string_view requestID, std::stop_token stop,
                         const std::function<void()>& operation) const;

    // Whether the library at `libraryRoot` can hold its project lock files: its ".locks" folder is
    // a real folder of the user that can be written, or is missing from a root that can be
    // written. Changes nothing. A library that cannot opens its projects for viewing only.
    static bool canHoldLockFiles(const std::filesystem::path& libraryRoot);

    // Creates `folder` without parents when it is missing; then it must be a real folder (not a
    // symbolic link) owned by the effective user, else the project lock failure.
    static void prepareMutationLockDirectory(const std::filesystem::path& folder);

private:
    // One attempt of lockProjectForMutation; LostProjectWrite when recovery found the lock lost.
    // `advancedFrom` receives the revision recovery advanced from, unless an earlier attempt set
    // it.
    support::FileLock lockProjectAndSettle(std::string_view projectID, std::stop_token stop,
                                           UnwritableRecovery unwritable,
                                           std::optional<std::int64_t>& advancedFrom) const;

    const ProjectLibraryLayout& layout_;
    ProjectMutationPreparing* preparation_;
    OrphanedMediaStagingCleaning* stagingCleaner_;
};

}  // namespace mirel::repository
