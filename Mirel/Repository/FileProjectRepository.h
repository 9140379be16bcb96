#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>

#include "Mirel/Repository/LibraryProjectSnapshot.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommitTransacting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class RequestReceiptStore;
class LibraryProjectOpener;
class ProjectTrashMover;
class SceneMutationRecovery;
class ProjectTrashing;
class OrphanedMediaStagingCleaning;
class PreparedMediaCopyRecovering;
class LibraryProjectMigrating;

// The application's one repository: the only writer of project packages in one project library
// folder. A facade over small parts, each of which later operations build on: the library layout,
// the lock manager (request and project locks, recovery on every mutation lock), the request
// receipt store, the document store (guarded load, verified atomic write), the opener and the
// trash mover. Public calls are serialised (one at a time, like an actor); file locks exclude
// other processes using the same library.
class FileProjectRepository final : public scene::LibraryProjectOpening,
                                    public scene::ProjectMovingToTrash,
                                    public scene::SceneMutationIntentTransacting,
                                    public scene::SceneMutationIntentCommitTransacting,
                                    public LibraryProjectSnapshotReading {
public:
    struct Collaborators {
        // The system trash; the desktop trash when null.
        ProjectTrashing* trash = nullptr;
        // Removes orphaned media staging files inside every mutation lock; skipped when null.
        OrphanedMediaStagingCleaning* stagingCleaner = nullptr;
        // Completes staged media copies of interrupted media imports; when null, such a
        // transaction cannot be completed and its project is refused until it can.
        PreparedMediaCopyRecovering* mediaRecovery = nullptr;
    };

    // `root` is the activated project library folder, fixed for the repository's lifetime.
    explicit FileProjectRepository(const std::filesystem::path& root);
    FileProjectRepository(const std::filesystem::path& root, const Collaborators& collaborators);
    ~FileProjectRepository() override;
    FileProjectRepository(const FileProjectRepository&) = delete;
    FileProjectRepository& operator=(const FileProjectRepository&) = delete;

    // Registers a one-time document migration of opening (runs in the order registered).
    void addOpeningMigration(LibraryProjectMigrating& migration);

    scene::OpenLibraryProjectResult openLibraryProject(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;
    scene::ProjectDeletionResult moveProjectToTrash(const scene::MoveProjectToTrashRequest& request,
                                                    std::stop_token stop) override;

    // ---- Scene mutation transactions and library snapshots ----
    // See SceneMutationTransactionProcessor and LibraryProjectSnapshotReader.
    scene::JSONValue transactSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override;
    scene::SceneMutationIntentCommit commitSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override;
    LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;
    // ---- end of scene mutation transactions and library snapshots ----

    // The parts, for the operations built on them. Callers outside the repository go through the
    // ports above.
    const ProjectLibraryLayout& layout() const;
    const ProjectLockManager& locks() const;
    const ProjectDocumentStore& documents() const;
    const RequestReceiptStore& requestReceipts() const;
    const ProjectMediaFileCheck& mediaFiles() const;
    const LibraryProjectOpener& opener() const;
    SceneMutationRecovery& recovery();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::mutex mutex_;
};

}  // namespace mirel::repository
