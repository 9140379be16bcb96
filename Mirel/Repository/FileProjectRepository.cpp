/*
 * Builds the object graph behind the repository and forwards each operation to the part that
 * carries it out. Parts owns the layout, locks, receipts, opener, creators and import transactions
 * and wires them together by reference, so its declaration order governs both construction and
 * destruction. The forwarding operations take mutex_ first and hold it until the part returns, so
 * two of them never overlap in one repository. removeSupersededProjectMedia and the accessors at
 * the end take no lock. Clean-up of replaced media is handed as a callback to the scene, media and
 * audio transactions and ends in the one supersededMedia member.
 */
#include "Mirel/Repository/FileProjectRepository.h"

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"
#include "Mirel/Repository/Opening/LibraryProjectOpener.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshotReader.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionProcessor.h"
#include "Mirel/Repository/Trash/FreedesktopTrash.h"
#include "Mirel/Repository/Trash/ProjectTrashMover.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
// History asset retention, history restore and legacy migrations.
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/History/HistoryRestoreProcessor.h"
#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetentionService.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"
#include "Mirel/Repository/Migrations/LegacyCameraAnimationMigration.h"
#include "Mirel/Repository/Migrations/LegacyDefaultCanvasMigration.h"
// Project creation.
#include "Mirel/Repository/Creation/DeviceProjectCreator.h"
#include "Mirel/Repository/Creation/ExternalProjectResourcePreflighter.h"
#include "Mirel/Repository/Creation/ProjectCopyImporter.h"
#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Creation/TemplateProjectCreator.h"
// Media and audio imports.
#include "Mirel/Repository/MediaImport/SceneAudioImportTransaction.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransaction.h"

#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"

namespace mirel::repository {

// Members refer to one another and two of the lambdas below capture `this`, so a Parts has to stay
// at one address for its whole life. Holding it through the repository's unique_ptr gives it that.
struct FileProjectRepository::Parts {
    // Members are built in the order of their declarations below, not in the order of this list.
    // media, stagingCopier and desktopTrash do not appear here because they are
    // default-constructed; each is declared ahead of the first part that takes it.
    Parts(const std::filesystem::path& root, const Collaborators& collaborators)
        : layout(root),
          documents(layout, media),
          // ---- Media import recovery: the repository's own unless one is supplied ----
          mediaImport(documents, media),
          recovery(
              layout, documents, media,
              collaborators.mediaRecovery != nullptr ? collaborators.mediaRecovery : &mediaImport,
              [this](const std::vector<const scene::SceneDocument*>& kept,
                     const std::filesystem::path& package) {
                  // supersededMedia is declared after recovery and does not exist yet when this
                  // lambda is created. The lambda reaches it through `this`, so it must not run
                  // until the constructor has got past that member.
                  supersededMedia.removeUnreferencedImportCopies(kept, package);
              }),
          locks(layout, &recovery,
                collaborators.stagingCleaner != nullptr ? collaborators.stagingCleaner
                                                        : &stagingCopier),
          receipts(layout),
          opener(layout, locks, documents, media),
          trashMover(layout, locks, receipts,
                     collaborators.trash != nullptr ? *collaborators.trash : desktopTrash),
          supersededMedia(HistoryAssetRetentionStore::shared()),
          historyRetention(layout, locks, documents, media, HistoryAssetRetentionStore::shared()),
          historyRestore(layout, locks, documents, media, supersededMedia),
          canvasMigration(opener),
          cameraMigration(collaborators.bundledResources),
          // ---- Project creation ----
          stagedCreator(layout, locks),
          copyImporter(layout, locks, receipts, media, stagedCreator),
          preflighter(media),
          templateCreator(layout, locks, receipts, media, stagedCreator,
                          collaborators.bundledResources, collaborators.installedResources),
          deviceCreator(locks, receipts, stagedCreator),
          // ---- Media and audio imports ----
          mediaImportTransaction(layout, locks, documents, media,
                                 SceneMediaImportTransaction::Options{
                                     {}, supersededMediaRemoval(supersededMedia), {}}),
          audioImportTransaction(layout, locks, documents, media,
                                 SceneAudioImportTransaction::Options{
                                     {}, supersededMediaRemoval(supersededMedia), {}}) {
        // Migrations can only be registered in the body, because canvasMigration itself takes the
        // opener and both are constructed after it. Registering them here also puts canvas first,
        // camera second, and whatever addOpeningMigration adds later behind them.
        opener.addMigration(canvasMigration);
        opener.addMigration(cameraMigration);
        // The sweep captures `this` and uses stagedCreator and supersededMedia, both declared
        // after the opener. It therefore has to run only while Parts is complete, which holds for
        // calls that come through the repository.
        opener.setOpenedProjectSweep(
            [this](const scene::SceneDocument& document, const std::filesystem::path& package) {
                // The big copies of an import that a kill or a quit left are finished first.
                stagedCreator.resumePendingCopies(document, package, {});
                // The opened document is passed as the only document whose references count.
                // Running this before the resumed copies were in place would judge the package
                // while it was still incomplete.
                supersededMedia.sweepUnreferencedImportCopies({&document}, package);
            });
    }

    // Declared first, so it is built before and destroyed after the parts that take it.
    // templateCreator, for one, stores plain references to layout, locks, receipts, media and
    // stagedCreator; moving any of these below it would leave it bound to an object not yet
    // constructed.
    ProjectLibraryLayout layout;
    ProjectMediaFileCheck media;
    ProjectDocumentStore documents;
    MediaImportRecovery mediaImport;
    SceneMutationRecovery recovery;
    // Exists even when a collaborator supplies its own staging cleaner; the locks then simply get
    // the other pointer. desktopTrash is handled the same way for trashMover.
    ProjectBackgroundMediaFileCopier stagingCopier;
    ProjectLockManager locks;
    RequestReceiptStore receipts;
    LibraryProjectOpener opener;
    FreedesktopTrash desktopTrash;
    ProjectTrashMover trashMover;
    // History asset retention, history restore and legacy migrations.
    SupersededProjectMediaRemover supersededMedia;
    // Works on the same process-wide store that supersededMedia was given. That is what lets a
    // lease taken here keep its media from being removed by a later commit; giving the two
    // different stores would break the link.
    SceneHistoryAssetRetentionService historyRetention;
    HistoryRestoreProcessor historyRestore;
    LegacyDefaultCanvasMigration canvasMigration;
    LegacyCameraAnimationMigration cameraMigration;
    // Project creation.
    StagedPackageCreator stagedCreator;
    // The copy, template and device creators share one stagedCreator, and so does the sweep run on
    // opening. The copies one of them leaves pending are thus resumed by the same part that staged
    // them.
    ProjectCopyImporter copyImporter;
    ExternalProjectResourcePreflighter preflighter;
    TemplateProjectCreator templateCreator;
    DeviceProjectCreator deviceCreator;
    // Media and audio imports.
    SceneMediaImportTransaction mediaImportTransaction;
    SceneAudioImportTransaction audioImportTransaction;

    // The clean-up every committing path runs after it replaced the document.
    static std::function<void(const scene::SceneDocument&, const scene::SceneDocument&,
                              const std::filesystem::path&)>
    supersededMediaRemoval(const SupersededProjectMediaRemover& remover) {
        // Captures the remover by reference, so the returned function must not outlive it. The
        // callers here pass the supersededMedia member and keep the function inside Parts or in a
        // temporary processor.
        return [&remover](const scene::SceneDocument& previous, const scene::SceneDocument& current,
                          const std::filesystem::path& package) {
            remover.removeSupersededProjectMedia(previous, current, package);
        };
    }
    // Makes a new processor for each call from references to the long-lived parts. It is used as a
    // temporary that lives to the end of the calling statement, by which time the transaction has
    // returned its result by value.
    SceneMutationTransactionProcessor sceneTransactions() const {
        return SceneMutationTransactionProcessor(
            layout, locks, documents,
            SceneMutationTransactionProcessor::Options{
                {}, supersededMediaRemoval(supersededMedia), {}});
    }
};

// With a default Collaborators all five pointers are null: the desktop trash, the own staging
// copier and the own MediaImportRecovery are used, and there are no bundled or installed resources
// to create a template project from.
FileProjectRepository::FileProjectRepository(const std::filesystem::path& root)
    : FileProjectRepository(root, Collaborators{}) {}

// The Collaborators struct may be a temporary, since only the pointers in it are passed on. The
// objects they point to are not owned here and must outlive the repository; templateCreator, for
// example, keeps both resource pointers.
FileProjectRepository::FileProjectRepository(const std::filesystem::path& root,
                                             const Collaborators& collaborators)
    : parts_(std::make_unique<Parts>(root, collaborators)) {}

// Defined here, where Parts is complete; unique_ptr cannot destroy the type from the header, which
// only declares it.
FileProjectRepository::~FileProjectRepository() = default;

// Takes mutex_ so the list cannot change while an opening on another thread is going through it.
void FileProjectRepository::addOpeningMigration(LibraryProjectMigrating& migration) {
    std::lock_guard guard(mutex_);
    parts_->opener.addMigration(migration);
}

// The stop token is not looked at while waiting for mutex_: a call stopped in the queue still
// waits for its turn, and the opener then gets the token. The same holds for the other locked
// operations that take one.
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
    return parts_->sceneTransactions().transactSceneMutationIntent(request, buildOperations,
                                                                   buildResult, std::move(stop));
}

// Runs the same kind of processor with the same clean-up as transactSceneMutationIntent; the
// difference is the richer return type. Builders called during either must not call a locking
// operation of this repository, because mutex_ is not recursive and the thread would wait for
// itself.
scene::SceneMutationIntentCommit FileProjectRepository::commitSceneMutationIntent(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->sceneTransactions().commitSceneMutationIntent(request, buildOperations,
                                                                 buildResult, std::move(stop));
}

// The reader gets the repository's own opener, with its migrations and sweep already registered,
// not a bare one.
LibraryProjectSnapshot FileProjectRepository::readLibraryProjectSnapshot(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return LibraryProjectSnapshotReader(parts_->layout, parts_->opener)
        .readLibraryProjectSnapshot(request, std::move(stop));
}

// ---- end of scene mutation transactions and library snapshots ----

// ---- History asset retention, history restore and legacy migrations ----

SceneHistoryAssetRetentionLease FileProjectRepository::retainSceneHistoryAssets(
    const std::string& projectID, const std::vector<scene::SceneDocument>& documents,
    std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->historyRetention.retainSceneHistoryAssets(projectID, documents, std::move(stop));
}

void FileProjectRepository::updateSceneHistoryAssetRetention(
    const SceneHistoryAssetRetentionLease& lease,
    const std::vector<scene::SceneDocument>& documents, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    parts_->historyRetention.updateSceneHistoryAssetRetention(lease, documents, std::move(stop));
}

// As this is noexcept, any exception escaping from here, even from locking mutex_, would terminate
// the process.
void FileProjectRepository::releaseSceneHistoryAssetRetention(
    const SceneHistoryAssetRetentionLease& lease) noexcept {
    std::lock_guard guard(mutex_);
    parts_->historyRetention.releaseSceneHistoryAssetRetention(lease);
}

SceneHistoryRestoreCommit FileProjectRepository::restoreSceneHistory(
    const RestoreSceneHistoryRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->historyRestore.restoreSceneHistory(request, std::move(stop));
}

// Runs without mutex_, unlike the operations around it. Being const, it could not lock the member,
// which is not mutable.
void FileProjectRepository::removeSupersededProjectMedia(
    const scene::SceneDocument& previous, const scene::SceneDocument& current,
    const std::filesystem::path& package) const {
    parts_->supersededMedia.removeSupersededProjectMedia(previous, current, package);
}

// ---- end of history asset retention, history restore and legacy migrations ----

// ---- Project creation: templates, devices, scene resources, imported copies ----

scene::ProjectCreationResult FileProjectRepository::createProjectFromTemplate(
    const CreateProjectFromTemplatePersistenceRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->templateCreator.createProjectFromTemplate(request, std::move(stop));
}

// Device and scene-resource projects both go through deviceCreator, which is built from the locks,
// receipts and stagedCreator alone.
scene::ProjectCreationResult FileProjectRepository::createProjectFromDevice(
    const CreateProjectFromDevicePersistenceRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->deviceCreator.createProjectFromDevice(request, std::move(stop));
}

scene::ProjectCreationResult FileProjectRepository::createProjectFromSceneResource(
    const CreateProjectFromSceneResourcePersistenceRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->deviceCreator.createProjectFromSceneResource(request, std::move(stop));
}

scene::ProjectCreationResult FileProjectRepository::importProjectCopy(
    const scene::ImportMirelProjectCopyPersistenceRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->copyImporter.importProjectCopy(request, std::move(stop));
}

// The preflighter is built from the media check only and is given neither the layout nor the
// locks. mutex_ still queues it behind running operations.
scene::ExternalProjectResourcePreflightResult
FileProjectRepository::preflightExternalProjectResources(
    const scene::ExternalProjectResourcePreflightRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->preflighter.preflightExternalProjectResources(request, std::move(stop));
}

// ---- end of project creation ----

// ---- Media and audio imports ----

scene::SceneBackgroundMediaImportTransactionCommit
FileProjectRepository::importSceneBackgroundMedia(
    const scene::SceneBackgroundMediaImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->mediaImportTransaction.importSceneBackgroundMedia(command, request, buildResult,
                                                                     std::move(stop));
}

// Needs only the request, with no command and no result builder, and goes to the same transaction
// object as the import itself. The audio pair below is arranged alike.
std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
FileProjectRepository::replaySceneBackgroundMediaImport(
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->mediaImportTransaction.replaySceneBackgroundMediaImport(request,
                                                                           std::move(stop));
}

scene::SceneAudioImportTransactionCommit FileProjectRepository::importSceneAudio(
    const scene::SceneAudioImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->audioImportTransaction.importSceneAudio(command, request, buildResult,
                                                           std::move(stop));
}

std::optional<scene::SceneAudioImportTransactionCommit>
FileProjectRepository::replaySceneAudioImport(
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    std::lock_guard guard(mutex_);
    return parts_->audioImportTransaction.replaySceneAudioImport(request, std::move(stop));
}

// ---- end of media and audio imports ----

const ProjectLibraryLayout& FileProjectRepository::layout() const {
    // The accessors return references into Parts without taking mutex_. They stay valid until the
    // repository is destroyed, but calls made through them are not queued with the operations
    // above.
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
    // The very object whose address the lock manager was given, so work done through this
    // reference and recovery run by the locks share one instance.
    return parts_->recovery;
}

}  // namespace mirel::repository
