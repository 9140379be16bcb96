#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Repository/Coordinator/SceneHistoryActionMapping.h"
#include "Mirel/Repository/Coordinator/WorkspaceHistoryAssetRetentionControlling.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundResult.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

// The library opening the refresh reads through, counting each open and when it began.
class CountingProjectOpening : public scene::LibraryProjectOpening {
public:
    explicit CountingProjectOpening(scene::LibraryProjectOpening& repository)
        : repository_(repository) {}

    scene::OpenLibraryProjectResult openLibraryProject(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;

    std::vector<std::chrono::steady_clock::time_point> openTimes() const;
    std::size_t openCount() const { return openTimes().size(); }

    // Runs on the opening's thread before each open, when set.
    std::function<void(std::stop_token)> beforeOpen;

private:
    scene::LibraryProjectOpening& repository_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> openTimes_;
};

// The undo journal, reduced to the request identifiers recorded.
class RecordingJournal : public repository::SceneHistoryJournaling {
public:
    void validateNewRequestID(const std::string&) override {}
    repository::SceneHistoryState record(
        const repository::RecordSceneHistoryRequest& request) override;
    repository::SceneHistoryState resetBaseline(const scene::SceneDocument& document) override;
    std::vector<scene::SceneDocument> retainedDocuments() const override;

    std::vector<std::string> recordedRequestIDs() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> requestIDs_;
    std::vector<scene::SceneDocument> documents_;
};

class NoRetention : public repository::WorkspaceHistoryAssetRetentionControlling {
public:
    void ensure() override {}
    void update(const std::vector<scene::SceneDocument>&) override {}
};

class BackgroundActionMapping : public repository::SceneHistoryActionMapping {
public:
    repository::SceneHistoryAction action(const scene::SceneOperationPayload&,
                                          const scene::SceneDocument&) const override {
        return {"background"};
    }
};

// An editor model reduced to what the synchronisation touches: it validates and reloads from
// the store and logs each reload; `failsReload` makes its reload throw a scene-level failure.
class TestEditor : public WorkspaceEditor {
public:
    TestEditor(WorkspaceEditorKind kind, const WorkspaceDocumentStore& store,
               std::vector<std::string>& reloadLog, std::string name)
        : kind_(kind), store_(store), reloadLog_(reloadLog), name_(std::move(name)) {}

    WorkspaceEditorKind editorKind() const override { return kind_; }
    void validateCanonical(const scene::SceneDocument&) const override {}
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override { return false; }
    void adoptOutsideWrite() override { reloadFromCanonical(); }
    void flushPendingChanges(std::function<void()> done) override { done(); }

    bool failsReload = false;
    // The revision of the document the editor shows.
    std::int64_t shownRevision = 0;

private:
    WorkspaceEditorKind kind_;
    const WorkspaceDocumentStore& store_;
    std::vector<std::string>& reloadLog_;
    std::string name_;
};

// One open project over a real repository on a temporary library: the document store, the
// commit queue, the mutation coordinator, three editors (camera, background, timeline) and the
// external synchronisation, wired as a session wires them.
class SyncTestWorkspace {
public:
    static constexpr const char* kProjectID = "project_sync";

    SyncTestWorkspace();
    ~SyncTestWorkspace();

    // Builds the synchronisation; a package path overrides the opened project's.
    void makeSynchronization(std::optional<std::string> projectURL = std::nullopt);

    // A background commit made by another writer of the same library, at the stored revision.
    scene::SceneDocument writeOutside(double red);
    // The background commit of an editor of this workspace, holding the turn, through the
    // coordinator at `expectedRevision` (the store's revision when absent).
    support::Outcome<scene::UpdateSceneBackgroundResult> commitInWorkspace(
        double red, std::optional<std::int64_t> expectedRevision = std::nullopt);

    // Waits until nothing settles, waits for the turn or runs.
    bool waitUntilIdle();

    static scene::SceneBackgroundSettings background(double red);

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    CountingProjectOpening opening{repository};
    scene::RefreshOpenProjectUseCase refresh{opening};
    scene::ListGradientPresetsUseCase gradients;
    RecordingJournal journal;
    NoRetention retention;
    BackgroundActionMapping actionMapping;
    scene::OpenLibraryProjectResult opened;
    std::unique_ptr<WorkspaceDocumentStore> store;
    WorkspaceMutationIntentQueue queue;
    std::unique_ptr<repository::WorkspaceMutationCoordinator> coordinator;
    std::vector<std::string> reloadLog;
    std::unique_ptr<TestEditor> camera;
    std::unique_ptr<TestEditor> backgroundEditor;
    std::unique_ptr<TestEditor> timeline;
    WorkspaceEditorRegistry editors;
    // Documents at these revisions fail the canonical validation.
    std::vector<std::int64_t> invalidRevisions;
    std::unique_ptr<WorkspaceExternalSynchronization> sync;

private:
    int commitCount_ = 0;
};

}  // namespace mirel::workspace::testing
