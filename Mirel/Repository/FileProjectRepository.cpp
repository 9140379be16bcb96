#include "Mirel/Repository/FileProjectRepository.h"

#include "Mirel/Repository/FreedesktopTrash.h"
#include "Mirel/Repository/LibraryProjectOpener.h"
#include "Mirel/Repository/LibraryProjectSnapshotReader.h"
#include "Mirel/Repository/ProjectDocumentStore.h"
#include "Mirel/Repository/ProjectLibraryLayout.h"
#include "Mirel/Repository/ProjectLockManager.h"
#include "Mirel/Repository/ProjectMediaFileCheck.h"
#include "Mirel/Repository/ProjectTrashMover.h"
#include "Mirel/Repository/RequestReceiptStore.h"
#include "Mirel/Repository/SceneMutationRecovery.h"
#include "Mirel/Repository/SceneMutationTransactionProcessor.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"

namespace mirel::repository {

struct FileProjectRepository::Parts {
    Parts(const std::filesystem::path& root, const Collaborators& collaborators)
        : layout(root),
          documents(layout, media),
          recovery(layout, documents, media, collaborators.mediaRecovery),
          locks(layout, &recovery, collaborators.stagingCleaner),
          receipts(layout),
          opener(layout, locks, documents, media),
          trashMover(layout, locks, receipts,
                     collaborators.trash != nullptr ? *collaborators.trash : desktopTrash) {}

    ProjectLibraryLayout layout;
    ProjectMediaFileCheck media;
    ProjectDocumentStore documents;
    SceneMutationRecovery recovery;
    ProjectLockManager locks;
    RequestReceiptStore receipts;
    LibraryProjectOpener opener;
    FreedesktopTrash desktopTrash;
    ProjectTrashMover trashMover;
};

FileProjectRepository::FileProjectRepository(const std::filesystem::path& root)
    : FileProjectRepository(root, Collaborators{}) {}

FileProjectRepository::FileProjectRepository(const std::filesystem::path& root,
                                             const Collaborators& collaborators)
    : parts_(std::make_unique<Parts>(root, collaborators)) {}

FileProjectRepository::~FileProjectRepository() = default;

void FileProjectRepository::addOpeningMigration(LibraryProjectMigrating& migration) {
    std::lock_guard guard(mutex_);
    parts_->opener.addMigration(migration);
}

scene::OpenLibraryProjectResult FileProjectRepository::openLibraryProject(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->opener.openLibraryProject(request, stop);
}

scene::ProjectDeletionResult FileProjectRepository::moveProjectToTrash(
    const scene::MoveProjectToTrashRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->trashMover.moveProjectToTrash(request, stop);
}

// ---- Scene mutation transactions and library snapshots ----

scene::JSONValue FileProjectRepository::transactSceneMutationIntent(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return SceneMutationTransactionProcessor(parts_->layout, parts_->locks, parts_->documents)
        .transactSceneMutationIntent(request, buildOperations, buildResult, std::move(stop));
}

scene::SceneMutationIntentCommit FileProjectRepository::commitSceneMutationIntent(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return SceneMutationTransactionProcessor(parts_->layout, parts_->locks, parts_->documents)
        .commitSceneMutationIntent(request, buildOperations, buildResult, std::move(stop));
}

LibraryProjectSnapshot FileProjectRepository::readLibraryProjectSnapshot(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return LibraryProjectSnapshotReader(parts_->layout, parts_->opener)
        .readLibraryProjectSnapshot(request, std::move(stop));
}

// ---- end of scene mutation transactions and library snapshots ----

const ProjectLibraryLayout& FileProjectRepository::layout() const {
    return parts_->layout;
}
const ProjectLockManager& FileProjectRepository::locks() const {
    return parts_->locks;
}
const ProjectDocumentStore& FileProjectRepository::documents() const {
    return parts_->documents;
}
const RequestReceiptStore& FileProjectRepository::requestReceipts() const {
    return parts_->receipts;
}
const ProjectMediaFileCheck& FileProjectRepository::mediaFiles() const {
    return parts_->media;
}
const LibraryProjectOpener& FileProjectRepository::opener() const {
    return parts_->opener;
}
SceneMutationRecovery& FileProjectRepository::recovery() {
    return parts_->recovery;
}

}  // namespace mirel::repository
