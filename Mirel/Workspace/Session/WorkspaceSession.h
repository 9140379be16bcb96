#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"
#include "Mirel/Scene/Project/ProjectLibrarySummary.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"

namespace mirel::repository {
class WorkspaceMutationCoordinator;
}

namespace mirel::workspace {

class WorkspaceDocumentStore;
class WorkspaceMutationIntentQueue;
class SceneHistoryJournal;
class WorkspaceSceneHistoryActionMapping;
class WorkspaceHistoryAssetRetentionController;
class WorkspaceHistoryModel;
class WorkspaceExternalSynchronization;
class WorkspaceProjectMediaCheck;

// The object graph of one open project: the document store, the undo journal, the mutation
// coordinator, the commit queue, the history model and every editor model, built in a fixed order
// from the opened document and the application's services. The application session model creates
// one per open project and keeps it under the project identifier; every view, command and
// control request of the workspace goes through the models it owns.
//
// Main thread only. Construction throws (usually ProjectOperationFailure) when part of the graph
// cannot be built, for example when a section of the document cannot be read.
class WorkspaceSession final : public QObject, public WorkspaceControlRequestHandling {
    Q_OBJECT
public:
    WorkspaceSession(const scene::OpenLibraryProjectResult& result,
                     const WorkspaceSessionServices& services, QObject* parent = nullptr);
    ~WorkspaceSession() override;

    const std::string& projectID() const { return projectID_; }
    const scene::ProjectLibrarySummary& summary() const { return summary_; }
    const std::string& projectURL() const { return projectURL_; }

    WorkspaceDocumentStore& documentStore() { return *documentStore_; }
    WorkspaceMutationIntentQueue& mutationQueue() { return *mutationQueue_; }
    repository::WorkspaceMutationCoordinator& mutationCoordinator() { return *coordinator_; }
    WorkspaceHistoryModel& historyModel() { return *historyModel_; }
    SceneHistoryJournal& historyJournal() { return *journal_; }
    // The editors of this workspace; editor models register here when they are built.
    WorkspaceEditorRegistry& editors() { return editors_; }
    // Whether the project's media copies are still what was imported, checked off the window
    // thread while the workspace is open.
    WorkspaceProjectMediaCheck& mediaCheck() { return *mediaCheck_; }

    // Removal checks: nothing runs that must end first (an import, a device mutation, a pending
    // timeline mutation, a camera drag, an export); and, for the removal itself, nothing saves
    // either.
    bool canRequestProjectRemoval() const;
    bool canRemoveProject() const;
    // Whether no editor saves, imports or mutates (an export waits for a stable workspace).
    bool isWorkspaceStable() const;

    // The workspace's export as the removal checks see it; the export installs it when it is
    // built, and calls editorStateDidChange when its rendering starts or ends.
    struct ExportParticipation {
        std::function<bool()> isRendering;
        std::function<void(std::function<void()> done)> cancelAndWait;
    };
    void setExportParticipation(ExportParticipation participation) {
        exportParticipation_ = std::move(participation);
    }

    // Ends live edits, cancels a running export and waits for it, then flushes every pending
    // change; `done` runs when finished. Never fails.
    void prepareForProjectRemoval(std::function<void()> done);
    // Commits every editor's pending edits, strictly in the editors' flush order.
    void flushPendingBackgroundChanges(std::function<void()> done);
    // Stops the file watch, closes the editors, seals and drains the commit queue, then closes the
    // history asset retention. The session accepts no commit afterwards.
    void releaseHistoryResources(std::function<void()> done);

    // Following the project package for changes written by other processes.
    void startExternalSynchronization();
    void stopExternalSynchronization();
    const std::optional<scene::ProjectOperationFailure>& externalSynchronizationFailure() const;
    void clearExternalSynchronizationFailure();

    // Tells observers that an editor's removal or stability flags changed.
    void editorStateDidChange();

    // Playback as the control channel drives it; the timeline installs itself here when it is
    // built. Without one, playback requests fail as unavailable.
    using PlaybackControl = std::function<void(const WorkspaceControlPlaybackRequest&,
                                               Completion<WorkspaceControlPlaybackResult>)>;
    void setPlaybackControl(PlaybackControl control) { playbackControl_ = std::move(control); }

    // The workspace control channel's requests.
    std::string controlledProjectID() const override;
    void setPlayback(const WorkspaceControlPlaybackRequest& request,
                     Completion<WorkspaceControlPlaybackResult> done) override;
    void navigateHistory(const WorkspaceControlHistoryStepRequest& request,
                         Completion<WorkspaceControlHistoryStepResult> done) override;

Q_SIGNALS:
    // A flag read by canRequestProjectRemoval, canRemoveProject or isWorkspaceStable changed.
    void editorStateChanged();
    void externalSynchronizationFailureChanged();

private:
    friend class WorkspaceExternalSynchronization;

    std::function<void()> whileAlive(std::function<void()> done);

    std::string projectID_;
    scene::ProjectLibrarySummary summary_;
    std::string projectURL_;
    const WorkspaceSessionServices services_;

    std::unique_ptr<WorkspaceDocumentStore> documentStore_;
    std::unique_ptr<SceneHistoryJournal> journal_;
    std::unique_ptr<WorkspaceSceneHistoryActionMapping> historyActionMapping_;
    std::unique_ptr<WorkspaceHistoryAssetRetentionController> historyRetention_;
    std::unique_ptr<repository::WorkspaceMutationCoordinator> coordinator_;
    std::unique_ptr<WorkspaceMutationIntentQueue> mutationQueue_;
    WorkspaceEditorRegistry editors_;
    std::unique_ptr<WorkspaceHistoryModel> historyModel_;
    std::unique_ptr<WorkspaceExternalSynchronization> externalSynchronization_;
    std::unique_ptr<WorkspaceProjectMediaCheck> mediaCheck_;
    PlaybackControl playbackControl_;
    ExportParticipation exportParticipation_;
    bool isReleased_ = false;
};

}  // namespace mirel::workspace
