#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Repository/Creation/TemplateProjectCreating.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetaining.h"
#include "Mirel/Repository/History/SceneHistoryRestoring.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/Library/ExternalProjectResourcePreflighting.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/ProjectCopyImporting.h"
#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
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
class MirelBundledResources;
class MirelInstalledResourceLocator;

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
                                    public LibraryProjectSnapshotReading,
                                    public SceneHistoryAssetRetaining,
                                    public SceneHistoryRestoring,
                                    public scene::ProjectCopyImporting,
                                    public scene::ExternalProjectResourcePreflighting,
                                    public TemplateProjectCreating,
                                    public DeviceProjectCreating,
                                    public DeviceSceneResourceProjectCreating,
                                    public scene::SceneBackgroundMediaImporting,
                                    public scene::SceneAudioImporting {
public:
    struct Collaborators {
        // The system trash; the desktop trash when null.
        ProjectTrashing* trash = nullptr;
        // Removes orphaned media staging files inside every mutation lock; the repository's own
        // media file copier when null.
        OrphanedMediaStagingCleaning* stagingCleaner = nullptr;
        // Completes staged media copies of interrupted media imports; the repository's own
        // MediaImportRecovery when null.
        PreparedMediaCopyRecovering* mediaRecovery = nullptr;
        // The application's bundled resources, read by the legacy gallery camera migration; that
        // migration finds no reference when null.
        const MirelBundledResources* bundledResources = nullptr;
        // Downloaded template payloads; installed templates are refused when null.
        const MirelInstalledResourceLocator* installedResources = nullptr;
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

    // ---- History asset retention, history restore and legacy migrations ----
    // See SceneHistoryAssetRetentionService and HistoryRestoreProcessor. Opening runs the
    // legacy canvas and camera migrations (LegacyDefaultCanvasMigration,
    // LegacyCameraAnimationMigration) before any migration added with addOpeningMigration.
    SceneHistoryAssetRetentionLease retainSceneHistoryAssets(
        const std::string& projectID, const std::vector<scene::SceneDocument>& documents,
        std::stop_token stop) override;
    void updateSceneHistoryAssetRetention(const SceneHistoryAssetRetentionLease& lease,
                                          const std::vector<scene::SceneDocument>& documents,
                                          std::stop_token stop) override;
    void releaseSceneHistoryAssetRetention(
        const SceneHistoryAssetRetentionLease& lease) noexcept override;
    SceneHistoryRestoreCommit restoreSceneHistory(const RestoreSceneHistoryRequest& request,
                                                  std::stop_token stop) override;
    // Deletes the media copies `previous` used that neither `current` nor a live history lease
    // needs; never fails. Every path that replaces a document calls it after the write.
    void removeSupersededProjectMedia(const scene::SceneDocument& previous,
                                      const scene::SceneDocument& current,
                                      const std::filesystem::path& package) const;
    // ---- end of history asset retention, history restore and legacy migrations ----

    // ---- Project creation: templates, devices, scene resources, imported copies ----
    // See StagedPackageCreator, TemplateProjectCreator, DeviceProjectCreator,
    // ProjectCopyImporter and ExternalProjectResourcePreflighter.
    scene::ProjectCreationResult createProjectFromTemplate(
        const CreateProjectFromTemplatePersistenceRequest& request, std::stop_token stop) override;
    scene::ProjectCreationResult createProjectFromDevice(
        const CreateProjectFromDevicePersistenceRequest& request, std::stop_token stop) override;
    scene::ProjectCreationResult createProjectFromSceneResource(
        const CreateProjectFromSceneResourcePersistenceRequest& request,
        std::stop_token stop) override;
    scene::ProjectCreationResult importProjectCopy(
        const scene::ImportMirelProjectCopyPersistenceRequest& request,
        std::stop_token stop) override;
    scene::ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const scene::ExternalProjectResourcePreflightRequest& request,
        std::stop_token stop) override;
    // ---- end of project creation ----

    // ---- Media and audio imports ----
    // See SceneMediaImportTransaction and SceneAudioImportTransaction. Both delete the media
    // copies the replaced document used and nothing needs any more after a commit.
    scene::SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneBackgroundMediaImportResultBuilder& buildResult,
        std::stop_token stop) override;
    std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
    replaySceneBackgroundMediaImport(const scene::SceneMutationIntentTransactionRequest& request,
                                     std::stop_token stop) override;
    scene::SceneAudioImportTransactionCommit importSceneAudio(
        const scene::SceneAudioImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop) override;
    std::optional<scene::SceneAudioImportTransactionCommit> replaySceneAudioImport(
        const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) override;
    // ---- end of media and audio imports ----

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
