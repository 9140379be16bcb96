/*
 * Wires one open project for the synchronisation tests, with small recording doubles around a real
 * file repository. Writes reach the package by two paths: one goes through the mutation queue and
 * the coordinator, the other through a second repository on the same folder, which the workspace
 * learns of only from disk. The synchronisation reads back through the counting opener, and the
 * journal and the shared reload log show what it adopted. The recording doubles lock their lists
 * because reads and commits run in the background while a test polls. The synchronisation must be
 * built after the constructor and has to finish before the objects it refers to are destroyed.
 */
#include "Workspace/Sync/SyncTestWorkspace.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundRequest.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"

namespace mirel::workspace::testing {

scene::OpenLibraryProjectResult CountingProjectOpening::openLibraryProject(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    {
        // The lock covers only the log entry. `beforeOpen` may block until a stop is requested,
        // and a test polling `openCount()` meanwhile would hang if the mutex were still held.
        std::lock_guard lock(mutex_);
        // Logged before the read, so an open that later throws or is cancelled still counts.
        openTimes_.push_back(std::chrono::steady_clock::now());
    }
    if (beforeOpen)
        beforeOpen(stop);
    return repository_.openLibraryProject(request, stop);
}

std::vector<std::chrono::steady_clock::time_point> CountingProjectOpening::openTimes() const {
    std::lock_guard lock(mutex_);
    return openTimes_;
}

repository::SceneHistoryState RecordingJournal::record(
    const repository::RecordSceneHistoryRequest& request) {
    std::lock_guard lock(mutex_);
    requestIDs_.push_back(request.requestID);
    documents_.push_back(request.document);
    return {};
}

repository::SceneHistoryState RecordingJournal::resetBaseline(
    const scene::SceneDocument& document) {
    std::lock_guard lock(mutex_);
    // A new baseline drops the retained documents but leaves the request identifiers, so a test
    // still sees each one recorded since the start.
    documents_ = {document};
    return {};
}

std::vector<scene::SceneDocument> RecordingJournal::retainedDocuments() const {
    std::lock_guard lock(mutex_);
    return documents_;
}

std::vector<std::string> RecordingJournal::recordedRequestIDs() const {
    std::lock_guard lock(mutex_);
    return requestIDs_;
}

void TestEditor::reloadFromCanonical() {
    // Logged before the possible throw, so a failed reload appears in the log while
    // `shownRevision` keeps its old value.
    reloadLog_.push_back(name_);
    if (failsReload) {
        throw std::runtime_error("The " + name_ + " editor cannot read the document.");
    }
    shownRevision = store_.revision();
}

SyncTestWorkspace::SyncTestWorkspace() {
    library.addPackage(kProjectID);
    // Opens through the repository itself, not through `opening`, so `openCount()` starts at 0 and
    // counts only later reads.
    opened = repository.openLibraryProject({kProjectID, std::nullopt}, {});
    store = std::make_unique<WorkspaceDocumentStore>(opened.document);
    coordinator = std::make_unique<repository::WorkspaceMutationCoordinator>(
        repository, repository, repository, repository, journal, retention, *store, actionMapping,
        kProjectID);
    camera = std::make_unique<TestEditor>(WorkspaceEditorKind::camera, *store, reloadLog, "camera");
    backgroundEditor = std::make_unique<TestEditor>(WorkspaceEditorKind::background, *store,
                                                    reloadLog, "background");
    timeline =
        std::make_unique<TestEditor>(WorkspaceEditorKind::timeline, *store, reloadLog, "timeline");
    // Registered in a different order from the camera, background, timeline order the tests expect
    // in the reload log.
    editors.add(*timeline);
    editors.add(*camera);
    editors.add(*backgroundEditor);
}

SyncTestWorkspace::~SyncTestWorkspace() {
    // Null when no synchronisation was made or a test has already reset it.
    if (sync) {
        sync->stop();
    }
    // A synchronisation still in the repository or the coordinator finishes before the
    // collaborators go.
    EXPECT_TRUE(waitUntil([&] { return !queue.isPerforming(); }));
    sync.reset();
}

void SyncTestWorkspace::makeSynchronization(std::optional<std::string> projectURL) {
    sync = std::make_unique<WorkspaceExternalSynchronization>(
        projectURL.value_or(opened.projectURL), *store, queue, *coordinator, refresh, editors,
        [this](const scene::SceneDocument& document) {
            // Read at each validation, so a test can fill `invalidRevisions` after the
            // synchronisation is built.
            for (std::int64_t revision : invalidRevisions) {
                if (document.revision == revision) {
                    throw std::invalid_argument("The background section cannot be projected.");
                }
            }
            editors.validateCanonical(document);
        });
}

scene::SceneBackgroundSettings SyncTestWorkspace::background(double red) {
    scene::SceneBackgroundSettings settings = scene::SceneBackgroundSettings::workspaceDefault();
    settings.mode = scene::SceneBackgroundMode::color;
    settings.color.red = red;
    return settings;
}

scene::SceneDocument SyncTestWorkspace::writeOutside(double red) {
    repository::FileProjectRepository outside(library.root());
    // Taken from disk rather than from the store, so several writes in a row succeed while the
    // workspace lags behind. With revision 0 stored, the request is "outside_1".
    const std::int64_t stored = library.documentOnDisk(kProjectID).revision;
    scene::UpdateSceneBackgroundUseCase(outside, gradients)
        .execute({kProjectID, stored, "outside_" + std::to_string(stored + 1),
                  scene::SceneOperationAuthor::mcpClient, background(red)});
    return library.documentOnDisk(kProjectID);
}

support::Outcome<scene::UpdateSceneBackgroundResult> SyncTestWorkspace::commitInWorkspace(
    double red, std::optional<std::int64_t> expectedRevision) {
    using Outcome = support::Outcome<scene::UpdateSceneBackgroundResult>;
    // Shared with the callbacks, which may still run after a timed-out wait has returned from this
    // function.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    const std::string requestID = "workspace_" + std::to_string(++commitCount_);
    queue.acquireTurn([this, outcome, red, expectedRevision, requestID](
                          WorkspaceMutationTurn turn, std::exception_ptr failure) {
        if (failure) {
            *outcome = Outcome::failure(failure);
            return;
        }
        // Built once the turn is held, so the default revision includes whatever was adopted while
        // this commit queued.
        const scene::UpdateSceneBackgroundRequest request{
            kProjectID, expectedRevision.value_or(store->revision()), requestID,
            scene::SceneOperationAuthor::human, background(red)};
        support::runInBackground(
            &queue,
            [this, request] {
                return scene::UpdateSceneBackgroundUseCase(*coordinator, gradients)
                    .execute(request, {});
            },
            [outcome, turn = std::move(turn)](Outcome result) mutable {
                // Released before the outcome is published, so a caller that sees the result no
                // longer finds this commit holding the turn.
                turn.release();
                *outcome = std::move(result);
            });
    });
    EXPECT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    return outcome->value_or(Outcome::failure(
        std::make_exception_ptr(std::runtime_error("The workspace commit did not finish."))));
}

bool SyncTestWorkspace::waitUntilIdle() {
    // Requires a synchronisation to exist. Both checks are needed, since a workspace commit can
    // occupy the queue with no synchronisation pending.
    return waitUntil([&] { return !sync->isSynchronizationPending() && !queue.isPerforming(); });
}

}  // namespace mirel::workspace::testing
