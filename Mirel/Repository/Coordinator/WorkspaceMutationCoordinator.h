#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorCallQueue.h"
#include "Mirel/Repository/History/SceneHistoryRestoring.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
class SceneMutationIntentCommitTransacting;
}

namespace mirel::repository {

class SceneHistoryActionMapping;
class WorkspaceDocumentStoring;
class WorkspaceHistoryAssetRetentionControlling;

// The transactor of one open workspace. Every use case that changes the open project commits
// through it; it forwards to the project repository, checks that the answer belongs to the
// request, installs the committed document in the workspace's document store, records the change
// in the undo history and keeps the history's media retained. It also adopts a document that
// another process wrote to the project file.
//
// Public calls are blocking and serialised in arrival order (one call at a time); call them off
// the main thread, since the store and the history observers are reached through the main thread.
// A stop request is honoured before anything is touched; once the repository has committed, the
// commit is installed and recorded whatever the stop token says.
class WorkspaceMutationCoordinator final : public scene::SceneMutationIntentTransacting,
                                           public scene::SceneBackgroundMediaImporting,
                                           public scene::SceneAudioImporting,
                                           public SceneHistoryRestoring {
public:
    // Run on the main thread.
    using HistoryDidChange = std::function<void(const SceneHistoryState&)>;
    using HistoryDidFail = std::function<void(const scene::ProjectOperationFailure&)>;

    // The use case identifiers whose history action is fixed.
    static constexpr const char* kApplySceneResourceUseCase = "mirel.scene.resource.apply";
    static constexpr const char* kDeviceLayoutUseCase = "mirel.scene.device.layout";
    static constexpr const char* kEnvironmentImageUseCase = "mirel.scene.environment.import_image";
    static constexpr const char* kDeviceScreenMediaUseCase =
        "mirel.scene.device_screen.import_media";
    // Prefix of the history request identifier of a change adopted from disk.
    static constexpr const char* kExternalRevisionRequestPrefix = "external_revision_";

    // Every collaborator must outlive the coordinator. `projectID` is the opened document's.
    WorkspaceMutationCoordinator(scene::SceneMutationIntentCommitTransacting& intentRepository,
                                 scene::SceneBackgroundMediaImporting& backgroundMediaImporter,
                                 scene::SceneAudioImporting& audioImporter,
                                 SceneHistoryRestoring& historyRestorer,
                                 SceneHistoryJournaling& historyJournal,
                                 WorkspaceHistoryAssetRetentionControlling& historyAssetRetention,
                                 WorkspaceDocumentStoring& documentStore,
                                 const SceneHistoryActionMapping& historyActionMapping,
                                 std::string projectID);

    const std::string& projectID() const { return projectID_; }

    // Replaces both history observers in one step; either may be empty. Callable from any thread,
    // also while another call runs (that call uses the observers it finds when it reports).
    void setHistoryObservers(HistoryDidChange historyDidChange, HistoryDidFail historyDidFail);

    // Inside a scene::SceneMutationLanding scope of the calling thread, a project another process
    // wrote since the expected revision does not refuse the change: it is built on that document
    // by the scope's rebuild, the store adopts the document first (recorded as
    // "external_revision_<revision>"), then the change. Inside a capture, the operations are
    // built on the captured document and nothing is committed.
    scene::JSONValue transactSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override;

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

    // Undo and redo: writes the snapshot through the repository and installs the result. Neither
    // the journal nor the observers are touched; the history model moves its cursor itself.
    SceneHistoryRestoreCommit restoreSceneHistory(const RestoreSceneHistoryRequest& request,
                                                  std::stop_token stop) override;

    // Adopts a validated document that another process wrote to the project file: installs it in
    // the store, then records it in the history as "external_revision_<revision>" with the action
    // "timeline". A file rewritten at the held revision with other content replaces the held
    // document and is recorded as "external_revision_<revision>_rewrite_<n>"; the store refuses
    // an older revision.
    // `action`, when given, names what the write changed in place of "timeline"; `writerTag`, when
    // not empty, is appended to the entry's identifier ("_agent" for the agent's writes), so the
    // history tells whose write it was.
    void synchronizeExternalCanonical(const scene::SceneDocument& document, std::stop_token stop,
                                      std::optional<SceneHistoryAction> action = std::nullopt,
                                      const std::string& writerTag = {});
    // Appended to the identifier of an adopted write that the agent committed.
    static constexpr const char* kAgentWriteRequestSuffix = "_agent";

    // Records a committed change in the history and re-declares the retained media. Never throws:
    // when recording fails, the history is reset to a baseline of `document` and the failure goes
    // to the history-failure observer.
    void recordHistory(const std::string& requestID, const SceneHistoryAction& action,
                       const scene::SceneDocument& document);

    // The history action of a committed scene transaction, or none when it records no entry.
    std::optional<SceneHistoryAction> historyAction(
        const std::vector<scene::SceneOperationPayload>& operations,
        const scene::SceneDocument& previousDocument, const std::string& useCase) const;

private:
    struct Observers {
        HistoryDidChange historyDidChange;
        HistoryDidFail historyDidFail;
    };

    void throwIfStopped(const std::stop_token& stop) const;
    scene::SceneDocument currentStoreDocument();
    void adoptReplayedDocument(const scene::SceneDocument& document);
    // In the call's turn: the store takes a document another process wrote that a change was
    // built on, and the history records it as "external_revision_<revision>" (a journal failure
    // resets the history to it and is reported, never failing the change).
    void adoptMetDocument(const scene::SceneDocument& document);
    // The replay of a media or audio import: `replay` asks the importer for the stored commit;
    // none means a new request, whose identifier must not name a history entry yet.
    template <typename Commit, typename Replay>
    std::optional<Commit> replayImport(const scene::SceneMutationIntentTransactionRequest& request,
                                       std::stop_token stop, const Replay& replay,
                                       const scene::ProjectOperationFailure& notOwned,
                                       const scene::ProjectOperationFailure& unrelated);
    void installFreshCommit(const std::string& transactionProjectID, std::int64_t previousRevision,
                            bool changed, const scene::SceneDocument& committed);
    void recordHistoryInTurn(const std::string& requestID, const SceneHistoryAction& action,
                             const scene::SceneDocument& document);
    Observers observers() const;
    void reportHistoryChange(const Observers& observers, const SceneHistoryState& state);
    void reportHistoryFailure(const Observers& observers,
                              const scene::ProjectOperationFailure& failure);

    scene::SceneMutationIntentCommitTransacting& intentRepository_;
    scene::SceneBackgroundMediaImporting& backgroundMediaImporter_;
    scene::SceneAudioImporting& audioImporter_;
    SceneHistoryRestoring& historyRestorer_;
    SceneHistoryJournaling& historyJournal_;
    WorkspaceHistoryAssetRetentionControlling& historyAssetRetention_;
    WorkspaceDocumentStoring& documentStore_;
    const SceneHistoryActionMapping& historyActionMapping_;
    const std::string projectID_;

    WorkspaceMutationCoordinatorCallQueue calls_;
    // How many files rewritten without a new revision were adopted, naming their history entries.
    std::int64_t rewriteCount_ = 0;
    mutable std::mutex observersMutex_;
    Observers observers_;
};

}  // namespace mirel::repository
