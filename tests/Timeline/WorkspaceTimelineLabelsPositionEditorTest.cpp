#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingUseCase.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using repository::testing::RepositoryTestLibrary;
using workspace::testing::waitUntil;
using Position = scene::SceneDirectionalLabelPosition;

// Two clips meeting at 2 s (c0 0–2 s, c1 2–5 s), so the keyframe at 2 s links c0's end and c1's
// start; `c1Start` is the label position stored at c1's start.
scene::SceneDocument linkedClips(Position c1Start = {}) {
    scene::SceneDocument document = documentWithClips({{0, 2}, {2, 5}});
    auto clips = scene::SceneCameraAnimationProjection::clips(document);
    clips[1].startLabelsPosition = c1Start;
    return scene::SceneCameraAnimationProjection::upserting(clips[1], document);
}

// The labels position editor over a real session of a temporary library.
class LabelsPositionEditorTest : public ::testing::Test {
protected:
    void open(scene::SceneDocument document, const std::string& projectID = kProject) {
        close();
        document.projectID = projectID;
        project = projectID;
        library.addPackage(document);
        scene::OpenLibraryProjectUseCase opener(repository);
        session = std::make_unique<workspace::WorkspaceSession>(
            opener.execute({.projectID = projectID, .expectedRevision = std::nullopt}, {}),
            services);
        editor = &WorkspaceTimelineLabelsPositionEditor::install(*session);
        timeline = &WorkspaceTimelineComposition::of(*session)->model();
        timeline->scrub(2);
    }
    ~LabelsPositionEditorTest() override { close(); }
    void close() {
        if (!session)
            return;
        waitUntil([&] { return !timeline->hasPendingTimelineMutation(); });
        bool released = false;
        session->releaseHistoryResources([&] { released = true; });
        EXPECT_TRUE(waitUntil([&] { return released; }));
        session.reset();
    }

    std::pair<Position, Position> linkedOnDisk() {
        auto clips = scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        return {clips[0].endLabelsPosition, clips[1].startLabelsPosition};
    }
    bool saved() {
        return waitUntil([&] { return !editor->isSaving(); });
    }
    // The agent's write of one camera endpoint through a session of its own, made on a thread
    // while this one runs the event loop; true once it is written.
    bool writeCameraEndpointAsAgent(workspace::WorkspaceSession& agent, std::int64_t revision,
                                    const std::string& clipID,
                                    scene::SceneCameraAnimationEndpoint endpoint,
                                    const scene::SceneCameraSettings& theirs) {
        std::atomic<bool> written{false};
        std::thread writer([&] {
            scene::UpdateCameraAnimationEndpointsUseCase(agent.mutationCoordinator())
                .execute({project,
                          revision,
                          "agent_" + support::makeLowercaseUUIDString(),
                          scene::SceneOperationAuthor::mcpClient,
                          {{clipID, kCamera, endpoint, theirs}}},
                         {});
            written = true;
        });
        const bool done = waitUntil([&] { return written.load(); });
        writer.join();
        return done;
    }

    RepositoryTestLibrary library;
    std::string project;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    workspace::WorkspaceSessionServices services{repository, repository, repository, repository,
                                                 repository, refresh,    repository};
    std::unique_ptr<workspace::WorkspaceSession> session;
    WorkspaceTimelineLabelsPositionEditor* editor = nullptr;
    WorkspaceTimelineModel* timeline = nullptr;
};

TEST_F(LabelsPositionEditorTest, ADragPreviewsSavesOnceToEveryLinkedEndAndUndoes) {
    open(linkedClips());
    ASSERT_TRUE(editor->canEditLabelsPosition());
    const std::int64_t revision = library.documentOnDisk(project).revision;

    // A scrubbed field: many previews, out-of-range and non-finite values ignored.
    for (double x : {10.0, 55.5, 120.0, 10001.0, std::nan("")})
        editor->previewLabelsPositionX(x);
    editor->previewLabelsPositionY(-40);
    editor->previewLabelsPositionY(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(editor->labelsPosition(), (Position{120, -40, std::nullopt}));
    EXPECT_EQ(editor->inspectorLabelsPosition(), (Position{120, -40, std::nullopt}));
    EXPECT_EQ(library.documentOnDisk(project).revision, revision);

    editor->commitLabelsPosition();
    // The save counts as a pending timeline edit: the controls and other edits wait for it.
    EXPECT_TRUE(timeline->hasPendingTimelineMutation());
    EXPECT_FALSE(editor->canEditLabelsPosition());
    EXPECT_EQ(editor->labelsPosition(), (Position{120, -40, std::nullopt}));
    ASSERT_TRUE(saved());
    EXPECT_EQ(library.documentOnDisk(project).revision, revision + 1);
    EXPECT_EQ(linkedOnDisk(),
              std::make_pair(Position{120, -40, std::nullopt}, Position{120, -40, std::nullopt}));
    EXPECT_FALSE(editor->labelsPositionPreview());
    EXPECT_EQ(editor->inspectorLabelsPosition(), (Position{120, -40, std::nullopt}));
    EXPECT_FALSE(timeline->failure());

    auto& history = session->historyModel();
    ASSERT_TRUE(waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));
    history.undo();
    ASSERT_TRUE(waitUntil([&] { return linkedOnDisk().first == Position{}; }));
    EXPECT_EQ(linkedOnDisk().second, Position{});
    EXPECT_TRUE(waitUntil([&] { return editor->inspectorLabelsPosition() == Position{}; }));
}

TEST_F(LabelsPositionEditorTest, AFlushSavesAPreviewedPositionAndWaitsForTheSave) {
    open(linkedClips());
    editor->previewLabelsPositionX(64);
    bool flushed = false;
    timeline->flushPendingChanges([&] { flushed = true; });
    // The previewed edit is committed by the flush, which ends only once it is on disk.
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(editor->isSaving());
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(linkedOnDisk().second.x, 64);

    // Nothing previewed, nothing saving: the flush ends at once.
    flushed = false;
    timeline->flushPendingChanges([&] { flushed = true; });
    EXPECT_TRUE(flushed);
}

// The workspace's live interactions cancelled (before the project is removed) end an open
// labels-position edit with nothing saved: its preview goes, no interaction stays open, Undo is
// offered again, and the flush that follows saves nothing.
TEST_F(LabelsPositionEditorTest, CancellingTheLiveInteractionsEndsAnOpenEditUnsaved) {
    open(linkedClips());
    auto& history = session->historyModel();
    editor->previewLabelsPositionX(30);
    editor->commitLabelsPosition();
    ASSERT_TRUE(saved());
    ASSERT_TRUE(waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));
    const std::int64_t revision = library.documentOnDisk(project).revision;

    editor->previewLabelsPositionX(64);
    EXPECT_TRUE(timeline->hasLiveInteraction());
    EXPECT_TRUE(waitUntil([&] { return !history.canUndo(); }));
    timeline->cancelLiveInteraction();
    EXPECT_FALSE(timeline->hasLiveInteraction());
    EXPECT_FALSE(editor->labelsPositionEditSession());
    EXPECT_FALSE(editor->labelsPositionPreview());
    EXPECT_EQ(editor->labelsPosition().x, 30);
    EXPECT_TRUE(waitUntil([&] { return history.canUndo(); }));

    bool flushed = false;
    timeline->flushPendingChanges([&] { flushed = true; });
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(library.documentOnDisk(project).revision, revision);
    EXPECT_EQ(linkedOnDisk().second.x, 30);
}

TEST_F(LabelsPositionEditorTest, ResetSavesOnlyWhenALinkedEndDiffers) {
    struct Case {
        Position c1Start;
        bool saves;
    };
    for (const Case& c : {Case{{}, false}, Case{{5, 7, std::nullopt}, true}}) {
        SCOPED_TRACE(c.saves);
        open(linkedClips(c.c1Start), c.saves ? "project_reset_saves" : "project_reset_stays");
        const std::int64_t revision = library.documentOnDisk(project).revision;
        editor->previewLabelsPositionX(0);
        editor->previewLabelsPositionY(0);
        editor->commitLabelsPosition();
        ASSERT_TRUE(saved());
        EXPECT_FALSE(editor->labelsPositionPreview());
        EXPECT_EQ(library.documentOnDisk(project).revision, revision + (c.saves ? 1 : 0));
        EXPECT_EQ(linkedOnDisk(), std::make_pair(Position{}, c.saves ? Position{} : c.c1Start));
    }
}

TEST_F(LabelsPositionEditorTest, AnEditOvertakenByAnotherChangeOfOtherFieldsIsSavedAgain) {
    open(linkedClips());
    editor->previewLabelsPositionX(300);
    // Another edit lands after the position edit began, so its revision is stale.
    timeline->renameClip("c0", "Renamed");
    ASSERT_TRUE(waitUntil([&] { return !timeline->hasPendingTimelineMutation(); }));
    const std::int64_t renamed = library.documentOnDisk(project).revision;
    editor->commitLabelsPosition();
    ASSERT_TRUE(saved());
    EXPECT_FALSE(editor->positionFailure());
    EXPECT_FALSE(timeline->failure());
    EXPECT_EQ(library.documentOnDisk(project).revision, renamed + 1);
    EXPECT_EQ(linkedOnDisk(),
              std::make_pair(Position{300, 0, std::nullopt}, Position{300, 0, std::nullopt}));
    EXPECT_EQ(scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project))[0].name,
              "Renamed");
}

// Another writer set the levitation of the edited ends, before the person's edit began or while it
// was open: the person's save writes the x the person changed and keeps each end's levitation.
TEST_F(LabelsPositionEditorTest, ASaveKeepsTheLevitationAnotherWriterSet) {
    const Position c0End{0, 0, 50};
    const Position c1Start{0, 0, -30};
    struct Case {
        const char* projectID;
        bool writtenDuringTheEdit;
    };
    for (const Case& c :
         {Case{"project_levitation_before", false}, Case{"project_levitation_during", true}}) {
        SCOPED_TRACE(c.projectID);
        scene::SceneDocument document = linkedClips(c.writtenDuringTheEdit ? Position{} : c1Start);
        if (!c.writtenDuringTheEdit) {
            auto clips = scene::SceneCameraAnimationProjection::clips(document);
            clips[0].endLabelsPosition = c0End;
            document = scene::SceneCameraAnimationProjection::upserting(clips[0], document);
        }
        open(document, c.projectID);
        session->stopExternalSynchronization();
        editor->previewLabelsPositionX(300);
        std::optional<workspace::WorkspaceSession> agent;
        if (c.writtenDuringTheEdit) {
            const scene::SceneDocument before = library.documentOnDisk(project);
            scene::OpenLibraryProjectUseCase opener(repository);
            agent.emplace(
                opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}),
                services);
            scene::UpdateSceneDirectionalLabelAnimationEndpointsRequest request;
            request.projectID = project;
            request.expectedRevision = before.revision;
            request.requestID =
                WorkspaceTimelineLabelsPositionEditor::makeLabelsPositionMutationID();
            request.author = scene::SceneOperationAuthor::mcpClient;
            const auto clips = scene::SceneCameraAnimationProjection::clips(before);
            request.updates = {
                {"c0", clips[0].targetCameraID, scene::SceneCameraAnimationEndpoint::end, c0End},
                {"c1", clips[1].targetCameraID, scene::SceneCameraAnimationEndpoint::start,
                 c1Start}};
            std::atomic<bool> written{false};
            std::thread writer([&] {
                scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase(
                    agent->mutationCoordinator())
                    .execute(request);
                written = true;
            });
            ASSERT_TRUE(waitUntil([&] { return written.load(); }));
            writer.join();
        }
        // A write not adopted yet is met inside the save's own transaction and kept there.
        editor->commitLabelsPosition();
        ASSERT_TRUE(saved());
        EXPECT_FALSE(editor->awaitedOutsideRevision());
        EXPECT_FALSE(editor->positionFailure());
        EXPECT_EQ(linkedOnDisk(), std::make_pair(Position{300, 0, 50}, Position{300, 0, -30}));
        if (agent) {
            bool released = false;
            agent->releaseHistoryResources([&] { released = true; });
            ASSERT_TRUE(waitUntil([&] { return released; }));
        }
    }
}

// A conflict that names a revision the store already holds has no write to wait for: an older
// project file put back from outside meets every save. The save is tried again once, then
// refused and told; it never goes round again and again, nor writes over the file.
TEST_F(LabelsPositionEditorTest, AConflictWithNoNewerWriteToAwaitEndsTold) {
    open(linkedClips());
    session->stopExternalSynchronization();
    const std::filesystem::path file = library.packagePath(project) / "project.json";
    const std::string older = RepositoryTestLibrary::readText(file);
    timeline->renameClip("c0", "Renamed");
    ASSERT_TRUE(waitUntil([&] { return !timeline->hasPendingTimelineMutation(); }));
    RepositoryTestLibrary::writeText(file, older);
    ASSERT_LT(library.documentOnDisk(project).revision, session->documentStore().revision());

    editor->previewLabelsPositionX(300);
    editor->commitLabelsPosition();
    ASSERT_TRUE(saved());
    ASSERT_TRUE(editor->positionFailure());
    EXPECT_EQ(editor->positionFailure()->code,
              scene::ProjectOperationFailure::Code::revisionConflict);
    EXPECT_FALSE(editor->awaitedOutsideRevision());
    EXPECT_EQ(RepositoryTestLibrary::readText(file), older);
}

// The agent's helper writes the project from outside the workspace: here a second session on the
// same package, whose commit the first workspace adopts later.
TEST_F(LabelsPositionEditorTest, AnEditOvertakenByTheAgentIsSavedAgainOrRefusedByWhatItChanged) {
    struct Case {
        const char* projectID;
        std::string clipID;
        scene::SceneCameraAnimationEndpoint endpoint;
        bool kept;
        Position theirs;
    };
    using Endpoint = scene::SceneCameraAnimationEndpoint;
    // The agent's change of the same end's other field (its height) stands beside the person's
    // width; where both changed the width, the agent's stays and the editor tells.
    for (const Case& c :
         {Case{"project_agent_other_end", "c1", Endpoint::end, true, {-70, 20, std::nullopt}},
          Case{"project_agent_same_end_other_field",
               "c0",
               Endpoint::end,
               true,
               {0, 20, std::nullopt}},
          Case{"project_agent_same_end", "c0", Endpoint::end, false, {-70, 20, std::nullopt}}}) {
        SCOPED_TRACE(c.projectID);
        open(linkedClips(), c.projectID);
        // The test hands the agent's commit to the store itself, naming its writer; the session's
        // own watch of the package would adopt it at a moment of its choosing.
        session->stopExternalSynchronization();
        const scene::SceneDocument before = library.documentOnDisk(project);
        editor->previewLabelsPositionX(300);

        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase agentUpdate(
            agent.mutationCoordinator());
        scene::UpdateSceneDirectionalLabelAnimationEndpointsRequest request;
        request.projectID = project;
        request.expectedRevision = before.revision;
        request.requestID = WorkspaceTimelineLabelsPositionEditor::makeLabelsPositionMutationID();
        request.author = scene::SceneOperationAuthor::mcpClient;
        const auto clips = scene::SceneCameraAnimationProjection::clips(before);
        request.updates.push_back({c.clipID, clips[0].targetCameraID, c.endpoint, c.theirs});
        std::atomic<bool> written{false};
        std::thread writer([&] {
            agentUpdate.execute(request);
            written = true;
        });
        ASSERT_TRUE(waitUntil([&] { return written.load(); }));
        writer.join();

        // The save meets the newer revision. A change that lands beside the agent's is built on it
        // inside its own transaction, without waiting for the workspace to adopt it; one where
        // both changed the width waits until the workspace has adopted it, and is told.
        editor->commitLabelsPosition();
        if (!c.kept) {
            ASSERT_TRUE(waitUntil([&] { return editor->awaitedOutsideRevision().has_value(); }));
            EXPECT_EQ(*editor->awaitedOutsideRevision(), before.revision + 1);
            EXPECT_TRUE(editor->isSaving());
            // The synchronisation names the writer before the store takes its document.
            session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
            session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
        }
        ASSERT_TRUE(saved());
        EXPECT_FALSE(editor->awaitedOutsideRevision());
        EXPECT_FALSE(timeline->failure());
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        if (c.kept) {
            EXPECT_FALSE(editor->positionFailure());
            const bool sameEnd = c.clipID == "c0";
            EXPECT_EQ(linkedOnDisk(),
                      std::make_pair(Position{300, sameEnd ? 20.0 : 0.0, std::nullopt},
                                     Position{300, 0, std::nullopt}));
            if (!sameEnd) {
                EXPECT_EQ(onDisk[1].endLabelsPosition, c.theirs);
            }
        } else {
            ASSERT_TRUE(editor->positionFailure());
            EXPECT_EQ(*editor->positionFailure(),
                      WorkspaceTimelineLabelsPositionEditor::changedByFailure(
                          workspace::WorkspaceOutsideWriter::agent));
            EXPECT_EQ(onDisk[0].endLabelsPosition, c.theirs);
            EXPECT_FALSE(editor->labelsPositionPreview());
            EXPECT_EQ(editor->inspectorLabelsPosition(), (Position{-70, 20, std::nullopt}));
            // The next preview starts afresh from the stored document and clears the failure.
            editor->previewLabelsPositionY(12);
            EXPECT_FALSE(editor->positionFailure());
        }
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// A camera edit of the keyframe at 2 s (c0's end and c1's start) met by the agent's write, which
// the workspace adopts through its own watch of the package; the outcome is the camera's. The
// edit lands field by field: the agent's change of another endpoint or of another field of the
// same endpoint stands beside it; where both changed the field of view of c0's end, the agent's
// value stays and the camera tells, while c1's start, which only the person changed, is saved.
using CameraEndpointSaveTest = LabelsPositionEditorTest;
TEST_F(CameraEndpointSaveTest, AnEditOvertakenByTheAgentIsSavedAgainOrRefusedAsTheCamerasOwn) {
    enum class Theirs { otherEndpoint, otherField, sameField };
    for (const Theirs theirsCase : {Theirs::otherEndpoint, Theirs::otherField, Theirs::sameField}) {
        const std::string projectID =
            "project_camera_" + std::to_string(static_cast<int>(theirsCase));
        SCOPED_TRACE(projectID);
        open(linkedClips(), projectID);
        FakeCamera camera;
        timeline->setCameraModel(&camera);
        session->startExternalSynchronization();
        const scene::SceneDocument before = library.documentOnDisk(project);
        const std::optional<WorkspaceCameraEditTarget> target = timeline->cameraEditTarget();
        ASSERT_TRUE(target);
        scene::SceneCameraSettings edited = timeline->clip("c0")->endState;
        edited.fieldOfViewDegrees = 40;

        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        const std::string theirClip = theirsCase == Theirs::otherEndpoint ? "c1" : "c0";
        scene::SceneCameraSettings theirs = timeline->clip(theirClip)->endState;
        if (theirsCase == Theirs::otherField)
            theirs.imageAdjustments.saturation = 0.5;
        else
            theirs.fieldOfViewDegrees = 55;
        ASSERT_TRUE(writeCameraEndpointAsAgent(agent, before.revision, theirClip,
                                               scene::SceneCameraAnimationEndpoint::end, theirs));

        // The save meets the newer revision and is built on it, field by field, inside its own
        // transaction, without waiting for the workspace to adopt it.
        const std::size_t presentedBefore = camera.presented.size();
        ASSERT_TRUE(timeline->routeCameraCommit(edited, *target));
        ASSERT_TRUE(waitUntil([&] {
            return !timeline->hasPendingTimelineMutation() && !camera.saveOutcomes.empty();
        }));
        EXPECT_FALSE(timeline->awaitedOutsideRevision());
        EXPECT_FALSE(timeline->failure()) << "never shown under the timeline's title";
        ASSERT_EQ(camera.saveOutcomes.size(), 1u);
        EXPECT_EQ(library.documentOnDisk(project).revision, before.revision + 2);
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        EXPECT_EQ(onDisk[1].startState.fieldOfViewDegrees, 40);
        switch (theirsCase) {
            case Theirs::otherEndpoint:
                EXPECT_FALSE(camera.saveOutcomes.back());
                EXPECT_EQ(onDisk[0].endState.fieldOfViewDegrees, 40);
                EXPECT_EQ(onDisk[1].endState.fieldOfViewDegrees, 55);
                break;
            case Theirs::otherField:
                EXPECT_FALSE(camera.saveOutcomes.back());
                EXPECT_EQ(onDisk[0].endState.fieldOfViewDegrees, 40);
                EXPECT_EQ(onDisk[0].endState.imageAdjustments.saturation, 0.5);
                break;
            case Theirs::sameField: {
                const auto told = support::failureOfKind<scene::ProjectOperationFailure>(
                    camera.saveOutcomes.back());
                ASSERT_TRUE(told);
                EXPECT_EQ(told->message, workspace::changedAlsoByFailure(
                                             workspace::WorkspaceOutsideWriter::otherWindow)
                                             .message);
                EXPECT_EQ(onDisk[0].endState.fieldOfViewDegrees, 55);
                // The camera shows the stored keyframe.
                EXPECT_GT(camera.presented.size(), presentedBefore);
                break;
            }
        }
        timeline->setCameraModel(nullptr);
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// The same edit made while the window thread is busy: the agent's write is adopted while the edit
// is still queued, or while it waits for the commit turn behind the adoption. The reload keeps
// it, and it is saved again or refused as the camera's own, never dropped.
TEST_F(CameraEndpointSaveTest, AnEditQueuedBehindTheAgentsAdoptedWriteIsSavedOrRefused) {
    struct Case {
        const char* projectID;
        std::string clipID;  // the endpoint the agent changes
        scene::SceneCameraAnimationEndpoint endpoint;
        bool kept;
        bool waitsForTurn;
    };
    using Endpoint = scene::SceneCameraAnimationEndpoint;
    for (const Case& c : {Case{"project_busy_other_queued", "c1", Endpoint::end, true, false},
                          Case{"project_busy_same_queued", "c0", Endpoint::end, false, false},
                          Case{"project_busy_other_turn", "c1", Endpoint::end, true, true},
                          Case{"project_busy_same_turn", "c0", Endpoint::end, false, true}}) {
        SCOPED_TRACE(c.projectID);
        open(linkedClips(), c.projectID);
        FakeCamera camera;
        timeline->setCameraModel(&camera);
        const scene::SceneDocument before = library.documentOnDisk(project);
        const std::optional<WorkspaceCameraEditTarget> target = timeline->cameraEditTarget();
        ASSERT_TRUE(target);
        scene::SceneCameraSettings edited = timeline->clip("c0")->endState;
        edited.fieldOfViewDegrees = 40;

        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        scene::SceneCameraSettings theirs = timeline->clip(c.clipID)->endState;
        theirs.fieldOfViewDegrees = 55;
        ASSERT_TRUE(
            writeCameraEndpointAsAgent(agent, before.revision, c.clipID, c.endpoint, theirs));

        // The adoption holds the commit turn, as the external synchronisation does.
        std::optional<workspace::WorkspaceMutationTurn> adoption;
        session->mutationQueue().acquireTurn(
            [&](workspace::WorkspaceMutationTurn turn, std::exception_ptr) {
                adoption = std::move(turn);
            });
        ASSERT_TRUE(waitUntil([&] { return adoption.has_value(); }));
        ASSERT_TRUE(timeline->routeCameraCommit(edited, *target));
        if (c.waitsForTurn) {
            ASSERT_TRUE(waitUntil([&] { return timeline->pendingMutations().empty(); }));
        }
        session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
        timeline->reloadAfterOutsideWrite();
        adoption->release();

        ASSERT_TRUE(waitUntil([&] {
            return !timeline->hasPendingTimelineMutation() && !camera.saveOutcomes.empty();
        }));
        EXPECT_FALSE(timeline->failure()) << "never shown under the timeline's title";
        ASSERT_EQ(camera.saveOutcomes.size(), 1u);
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        if (c.kept) {
            EXPECT_FALSE(camera.saveOutcomes.back());
            EXPECT_EQ(onDisk[0].endState.fieldOfViewDegrees, 40);
            EXPECT_EQ(onDisk[1].endState.fieldOfViewDegrees, 55);
        } else {
            const auto refusal =
                support::failureOfKind<scene::ProjectOperationFailure>(camera.saveOutcomes.back());
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->code, scene::ProjectOperationFailure::Code::revisionConflict);
            EXPECT_EQ(onDisk[0].endState.fieldOfViewDegrees, 55);
        }
        timeline->setCameraModel(nullptr);
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// The person renames a clip whose edit the agent's write overtook: an agent's change of another
// field of the clip (its end camera) stands beside the new name; the agent's own new name stays
// and the person is told the agent changed it.
TEST_F(CameraEndpointSaveTest, ARenameOvertakenByTheAgentMergesOrTellsByField) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "same field" : "other field");
        open(linkedClips(), sameField ? "project_rename_same" : "project_rename_other");
        const scene::SceneDocument before = library.documentOnDisk(project);
        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        if (sameField) {
            // The agent's coordinator hands its document to the main thread: spin while it writes.
            std::atomic<bool> written{false};
            std::thread writer([&] {
                scene::RenameCameraAnimationClipUseCase(agent.mutationCoordinator())
                    .execute({project, before.revision, "agent_rename",
                              scene::SceneOperationAuthor::mcpClient, "c0", kCamera, "Theirs"},
                             {});
                written = true;
            });
            const bool done = waitUntil([&] { return written.load(); });
            writer.join();
            ASSERT_TRUE(done);
        } else {
            scene::SceneCameraSettings theirs = timeline->clip("c0")->endState;
            theirs.fieldOfViewDegrees = 55;
            ASSERT_TRUE(writeCameraEndpointAsAgent(
                agent, before.revision, "c0", scene::SceneCameraAnimationEndpoint::end, theirs));
        }
        timeline->renameClip("c0", "Mine");
        ASSERT_TRUE(waitUntil([&] {
            return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
                   timeline->document().revision == library.documentOnDisk(project).revision;
        }));
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        ASSERT_FALSE(onDisk.empty());
        if (sameField) {
            EXPECT_EQ(onDisk.front().name, "Theirs");
            ASSERT_TRUE(timeline->failure());
            EXPECT_EQ(
                timeline->failure()->message,
                workspace::changedAlsoByFailure(workspace::WorkspaceOutsideWriter::otherWindow)
                    .message);
        } else {
            EXPECT_EQ(onDisk.front().name, "Mine");
            EXPECT_EQ(onDisk.front().endState.fieldOfViewDegrees, 55);
            EXPECT_FALSE(timeline->failure()) << timeline->failure()->message;
        }
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// A new clip the agent's write of another clip overtook is placed on the document as the commit
// finds it: the agent's rename and the new clip are both in the project, nothing refused; a clip
// whose range the agent's clip took meanwhile is refused.
TEST_F(CameraEndpointSaveTest, ANewClipOvertakenByTheAgentIsPlacedBesideItsWrite) {
    for (const bool rangeTaken : {false, true}) {
        SCOPED_TRACE(rangeTaken ? "range taken" : "range free");
        open(linkedClips(), rangeTaken ? "project_create_taken" : "project_create_free");
        const scene::SceneDocument before = library.documentOnDisk(project);
        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        std::atomic<bool> written{false};
        std::thread writer([&] {
            if (rangeTaken)
                scene::CreateCameraAnimationAtTimeUseCase(agent.mutationCoordinator())
                    .execute({project, before.revision, "agent_create",
                              scene::SceneOperationAuthor::mcpClient, 6, 8},
                             {});
            else
                scene::RenameCameraAnimationClipUseCase(agent.mutationCoordinator())
                    .execute({project, before.revision, "agent_rename",
                              scene::SceneOperationAuthor::mcpClient, "c0", kCamera, "Theirs"},
                             {});
            written = true;
        });
        const bool done = waitUntil([&] { return written.load(); });
        writer.join();
        ASSERT_TRUE(done);
        timeline->addAnimation(6);
        ASSERT_TRUE(waitUntil([&] {
            return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
                   timeline->document().revision == library.documentOnDisk(project).revision;
        }));
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        ASSERT_EQ(onDisk.size(), 3u);
        if (rangeTaken) {
            EXPECT_TRUE(timeline->failure());
        } else {
            EXPECT_EQ(onDisk.front().name, "Theirs");
            EXPECT_EQ(onDisk.back().startTime, 6);
            EXPECT_FALSE(timeline->failure()) << timeline->failure()->message;
        }
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// A clip timing change from the camera inspector that the agent's write of another clip overtook
// is saved onto the agent's write once it is adopted: both changes are in the project, and
// nothing is refused.
TEST_F(CameraEndpointSaveTest, ATimingChangeOvertakenByTheAgentIsSavedBesideItsWrite) {
    open(linkedClips(), "project_camera_timing");
    FakeCamera camera;
    timeline->setCameraModel(&camera);
    const scene::SceneDocument before = library.documentOnDisk(project);
    timeline->selectClip("c0");
    ASSERT_TRUE(timeline->selectedClip());

    scene::OpenLibraryProjectUseCase opener(repository);
    workspace::WorkspaceSession agent(
        opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
    scene::SceneCameraSettings theirs = timeline->clip("c1")->endState;
    theirs.fieldOfViewDegrees = 55;
    ASSERT_TRUE(writeCameraEndpointAsAgent(agent, before.revision, "c1",
                                           scene::SceneCameraAnimationEndpoint::end, theirs));

    timeline->updateSelectedAnimationTiming(std::nullopt, std::nullopt, true);
    ASSERT_TRUE(waitUntil(
        [&] { return !timeline->hasPendingTimelineMutation() && !camera.saveOutcomes.empty(); }));
    EXPECT_FALSE(timeline->failure());
    EXPECT_FALSE(camera.saveOutcomes.back()) << "saved, not refused";
    EXPECT_EQ(library.documentOnDisk(project).revision, before.revision + 2);
    ASSERT_TRUE(timeline->clip("c0"));
    EXPECT_TRUE(timeline->clip("c0")->isJumpCut());
    EXPECT_EQ(timeline->clip("c1")->endState.fieldOfViewDegrees, 55);
    timeline->setCameraModel(nullptr);
    bool released = false;
    agent.releaseHistoryResources([&] { released = true; });
    ASSERT_TRUE(waitUntil([&] { return released; }));
}

// A timing edit of the selected clip (the camera inspector's duration typed) is one interaction
// from its first key: no history step is offered under it, and its commit is saved from the clip
// as the person saw it when it began. The agent's duration written and adopted meanwhile stays
// and the person is told; its jump cut stands beside the person's duration. Ended with nothing
// saved, no interaction stays open.
TEST_F(CameraEndpointSaveTest, ATimingEditIsSavedFromTheClipAsSeenWhenItBegan) {
    enum class Agent { sameField, otherField, none };
    for (const Agent write : {Agent::sameField, Agent::otherField, Agent::none}) {
        SCOPED_TRACE(static_cast<int>(write));
        open(linkedClips(), "project_timing_edit_" + std::to_string(static_cast<int>(write)));
        FakeCamera camera;
        timeline->setCameraModel(&camera);
        const scene::SceneDocument before = library.documentOnDisk(project);
        timeline->selectClip("c0");
        ASSERT_TRUE(timeline->selectedClip());
        timeline->beginSelectedAnimationTimingEdit();
        EXPECT_TRUE(timeline->hasLiveInteraction());
        EXPECT_FALSE(session->historyModel().canUndo());

        scene::OpenLibraryProjectUseCase opener(repository);
        workspace::WorkspaceSession agent(
            opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
        if (write != Agent::none) {
            scene::UpdateCameraAnimationTimingRequest request;
            request.projectID = project;
            request.expectedRevision = before.revision;
            request.requestID = "agent_timing";
            request.author = scene::SceneOperationAuthor::mcpClient;
            request.clipID = "c0";
            request.targetCameraID = kCamera;
            if (write == Agent::sameField)
                request.durationSeconds = 1.5;
            else
                request.jumpCut = true;
            std::atomic<bool> written{false};
            std::thread writer([&] {
                scene::UpdateCameraAnimationTimingUseCase(agent.mutationCoordinator())
                    .execute(request, {});
                written = true;
            });
            const bool done = waitUntil([&] { return written.load(); });
            writer.join();
            ASSERT_TRUE(done);
            // Adopted while the person types.
            session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
            session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
            ASSERT_EQ(timeline->document().revision, before.revision + 1);
            EXPECT_TRUE(timeline->hasLiveInteraction());
        }

        timeline->updateSelectedAnimationTiming(std::nullopt, 1.8, std::nullopt);
        EXPECT_FALSE(timeline->isAnimationTimingEditOpen());
        ASSERT_TRUE(waitUntil([&] {
            return !timeline->hasPendingTimelineMutation() && !camera.saveOutcomes.empty();
        }));
        const auto onDisk =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        ASSERT_FALSE(onDisk.empty());
        const double duration = onDisk.front().endTime - onDisk.front().startTime;
        if (write == Agent::sameField) {
            EXPECT_NEAR(duration, 1.5, 1e-9);
            const auto told =
                support::failureOfKind<scene::ProjectOperationFailure>(camera.saveOutcomes.back());
            ASSERT_TRUE(told) << "told, not saved";
            EXPECT_EQ(
                told->message,
                workspace::changedAlsoByFailure(workspace::WorkspaceOutsideWriter::agent).message);
        } else {
            EXPECT_NEAR(duration, 1.8, 1e-9);
            EXPECT_EQ(onDisk.front().isJumpCut(), write == Agent::otherField);
            EXPECT_FALSE(camera.saveOutcomes.back()) << "saved, not refused";
        }

        // Ended with nothing saved: no interaction stays open, nothing more is written.
        const std::int64_t revision = library.documentOnDisk(project).revision;
        timeline->beginSelectedAnimationTimingEdit();
        EXPECT_TRUE(timeline->hasLiveInteraction());
        timeline->cancelLiveInteraction();
        EXPECT_FALSE(timeline->hasLiveInteraction());
        EXPECT_EQ(library.documentOnDisk(project).revision, revision);
        timeline->setCameraModel(nullptr);
        bool released = false;
        agent.releaseHistoryResources([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return released; }));
    }
}

// A timing edit's commit lands on the clip it began on, by its id, whichever clip is selected then:
// the clip selected next is untouched. That clip gone, nothing is written and the person is told.
TEST_F(CameraEndpointSaveTest, ATimingEditCommitsOntoTheClipItBeganOnOrTellsItGone) {
    open(linkedClips(), "project_timing_edit_clip");
    FakeCamera camera;
    timeline->setCameraModel(&camera);
    timeline->selectClip("c0");
    timeline->beginSelectedAnimationTimingEdit();
    timeline->selectClip("c1");
    timeline->commitAnimationTimingEdit("c0", 1.5);
    EXPECT_FALSE(timeline->isAnimationTimingEditOpen());
    ASSERT_TRUE(waitUntil(
        [&] { return !timeline->hasPendingTimelineMutation() && !camera.saveOutcomes.empty(); }));
    auto onDisk = scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_NEAR(onDisk[0].endTime - onDisk[0].startTime, 1.5, 1e-9);
    EXPECT_NEAR(onDisk[1].startTime, 2, 1e-9) << "the clip selected next is untouched";
    EXPECT_NEAR(onDisk[1].endTime, 5, 1e-9);
    EXPECT_FALSE(timeline->failure());

    // Committed while a change of the clip selected next is still being saved: queued behind
    // it, both land.
    timeline->selectClip("c0");
    timeline->beginSelectedAnimationTimingEdit();
    timeline->selectClip("c1");
    timeline->renameClip("c1", "Renamed");
    ASSERT_TRUE(timeline->hasPendingTimelineMutation());
    timeline->commitAnimationTimingEdit("c0", 1.2);
    EXPECT_FALSE(timeline->isAnimationTimingEditOpen());
    ASSERT_TRUE(waitUntil([&] { return !timeline->hasPendingTimelineMutation(); }));
    onDisk = scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_NEAR(onDisk[0].endTime - onDisk[0].startTime, 1.2, 1e-9) << "not dropped";
    EXPECT_EQ(onDisk[1].name, "Renamed");
    EXPECT_NEAR(onDisk[1].endTime - onDisk[1].startTime, 3, 1e-9);
    EXPECT_FALSE(timeline->failure());

    timeline->selectClip("c0");
    timeline->beginSelectedAnimationTimingEdit();
    timeline->removeClip("c0");
    ASSERT_TRUE(waitUntil([&] { return !timeline->hasPendingTimelineMutation(); }));
    ASSERT_FALSE(timeline->clip("c0"));
    const std::int64_t revision = library.documentOnDisk(project).revision;
    timeline->commitAnimationTimingEdit("c0", 1.2);
    EXPECT_FALSE(timeline->hasPendingTimelineMutation());
    EXPECT_FALSE(timeline->hasLiveInteraction());
    EXPECT_EQ(library.documentOnDisk(project).revision, revision) << "nothing written";
    onDisk = scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_NEAR(onDisk[0].endTime - onDisk[0].startTime, 3, 1e-9) << "not saved onto another";
    ASSERT_TRUE(timeline->failure()) << "told";
    EXPECT_EQ(timeline->failure()->code,
              scene::ProjectOperationFailure::Code::animationClipNotFound);
    timeline->setCameraModel(nullptr);
}

// Each timing change of the camera inspector (the jump cut switched, the easing picked, the
// duration typed and committed) names the clip it was made on: queued behind another timeline
// change still being saved, never dropped; saved field by field onto that clip, so another
// writer's change of another field stands beside it and its change of the same field stays and
// is told; the clip gone, whether the other writer or the person removed it, nothing is saved
// and the person is told the clip no longer exists, not that another writer changed it.
TEST_F(CameraEndpointSaveTest, ACameraTimingChangeLandsOnItsClipOrIsTold) {
    enum class Change { jumpCut, easing, duration };
    enum class Meets { anotherSaving, removedOutside, removedByPerson, otherField, sameField };
    using Preset = scene::SceneCameraAnimationEasingPreset;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    // One case; a failed assertion ends only its own case.
    const auto run = [&](Change change, Meets meets) {
        {
            open(linkedClips(), "project_timing_" + std::to_string(static_cast<int>(change)) + "_" +
                                    std::to_string(static_cast<int>(meets)));
            FakeCamera camera;
            timeline->setCameraModel(&camera);
            const scene::SceneDocument before = library.documentOnDisk(project);
            timeline->selectClip("c0");
            ASSERT_TRUE(timeline->selectedClip());
            // The duration box is typed in: its timing edit is open under every change.
            timeline->beginSelectedAnimationTimingEdit();

            // The other writer: another session of the project, writing c0 on disk at the
            // revision the person sees; adopted only once the person's change is queued.
            scene::OpenLibraryProjectUseCase opener(repository);
            workspace::WorkspaceSession agent(
                opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}),
                services);
            const bool writesOutside = meets == Meets::removedOutside ||
                                       meets == Meets::otherField || meets == Meets::sameField;
            if (writesOutside) {
                std::atomic<bool> written{false};
                std::thread writer([&] {
                    if (meets == Meets::removedOutside) {
                        scene::RemoveCameraAnimationClipUseCase(agent.mutationCoordinator())
                            .execute({project, before.revision, "agent_remove",
                                      scene::SceneOperationAuthor::mcpClient, "c0", kCamera},
                                     {});
                    } else {
                        scene::UpdateCameraAnimationTimingRequest request;
                        request.projectID = project;
                        request.expectedRevision = before.revision;
                        request.requestID = "agent_timing";
                        request.author = scene::SceneOperationAuthor::mcpClient;
                        request.clipID = "c0";
                        request.targetCameraID = kCamera;
                        // Theirs of the same field, or of another one.
                        const bool same = meets == Meets::sameField;
                        const Change theirs =
                            same
                                ? change
                                : (change == Change::duration ? Change::jumpCut : Change::duration);
                        if (theirs == Change::jumpCut)
                            request.jumpCut = true;
                        else if (theirs == Change::easing)
                            request.easing = Preset::outBack;
                        else
                            request.durationSeconds = 1.5;
                        scene::UpdateCameraAnimationTimingUseCase(agent.mutationCoordinator())
                            .execute(request, {});
                    }
                    written = true;
                });
                const bool done = waitUntil([&] { return written.load(); });
                writer.join();
                ASSERT_TRUE(done);
            } else if (meets == Meets::anotherSaving) {
                timeline->renameClip("c1", "Renamed");
            } else {
                timeline->removeClip("c0");
            }
            if (!writesOutside) {
                ASSERT_TRUE(timeline->hasPendingTimelineMutation());
            }
            ASSERT_TRUE(timeline->clip("c0")) << "the person still sees the clip";

            if (change == Change::jumpCut)
                timeline->updateAnimationTiming("c0", std::nullopt, std::nullopt, true);
            else if (change == Change::easing)
                timeline->updateAnimationTiming("c0", Preset::easeIn, std::nullopt, std::nullopt);
            else
                timeline->commitAnimationTimingEdit("c0", 1.8);
            // The switch and the picker neither take nor end the box's edit; its commit ends it.
            EXPECT_EQ(timeline->isAnimationTimingEditOpen(), change != Change::duration);
            timeline->endSelectedAnimationTimingEdit();
            ASSERT_TRUE(timeline->hasPendingTimelineMutation()) << "queued, not dropped";
            if (writesOutside) {
                session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
                session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
            }
            ASSERT_TRUE(waitUntil([&] {
                return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
                       !camera.saveOutcomes.empty() &&
                       timeline->document().revision == library.documentOnDisk(project).revision;
            }));

            const auto onDisk =
                scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
            const auto c0 = std::find_if(onDisk.begin(), onDisk.end(),
                                         [](const auto& clip) { return clip.id == "c0"; });
            const std::optional<scene::ProjectOperationFailure> told =
                support::failureOfKind<scene::ProjectOperationFailure>(camera.saveOutcomes.back());
            const auto mine = [&](const scene::SceneCameraAnimationClip& clip) {
                if (change == Change::jumpCut)
                    return clip.isJumpCut();
                if (change == Change::easing)
                    return clip.resolvedEasingPreset() == Preset::easeIn;
                return near(clip.endTime - clip.startTime, 1.8);
            };
            switch (meets) {
                case Meets::anotherSaving:
                    ASSERT_NE(c0, onDisk.end());
                    EXPECT_TRUE(mine(*c0)) << "saved behind the other change";
                    EXPECT_EQ(onDisk.back().name, "Renamed");
                    EXPECT_FALSE(told) << told->message;
                    break;
                case Meets::removedOutside:
                case Meets::removedByPerson:
                    EXPECT_EQ(c0, onDisk.end());
                    ASSERT_EQ(onDisk.size(), 1u);
                    EXPECT_TRUE(near(onDisk[0].startTime, 2) && near(onDisk[0].endTime, 5))
                        << "nothing saved onto another clip";
                    EXPECT_FALSE(onDisk[0].isJumpCut());
                    ASSERT_TRUE(told) << "told";
                    EXPECT_EQ(told->code,
                              scene::ProjectOperationFailure::Code::animationClipNotFound);
                    EXPECT_EQ(told->message, "The animation clip no longer exists.");
                    break;
                case Meets::otherField:
                    ASSERT_NE(c0, onDisk.end());
                    EXPECT_TRUE(mine(*c0));
                    if (change == Change::duration) {
                        EXPECT_TRUE(c0->isJumpCut()) << "their jump cut stands";
                    } else {
                        EXPECT_TRUE(near(c0->endTime - c0->startTime, 1.5))
                            << "their duration stands";
                    }
                    EXPECT_FALSE(told) << told->message;
                    break;
                case Meets::sameField:
                    ASSERT_NE(c0, onDisk.end());
                    // Theirs stays (their jump cut is the one the person switched to).
                    if (change == Change::jumpCut) {
                        EXPECT_TRUE(c0->isJumpCut());
                    } else if (change == Change::easing) {
                        EXPECT_EQ(c0->resolvedEasingPreset(), Preset::outBack);
                    } else {
                        EXPECT_TRUE(near(c0->endTime - c0->startTime, 1.5));
                    }
                    ASSERT_TRUE(told) << "told";
                    EXPECT_EQ(told->code, scene::ProjectOperationFailure::Code::revisionConflict);
                    EXPECT_NE(told->message, "The animation clip no longer exists.");
                    break;
            }
            timeline->setCameraModel(nullptr);
            bool released = false;
            agent.releaseHistoryResources([&] { released = true; });
            ASSERT_TRUE(waitUntil([&] { return released; }));
        }
    };
    for (const Change change : {Change::jumpCut, Change::easing, Change::duration}) {
        for (const Meets meets : {Meets::anotherSaving, Meets::removedOutside,
                                  Meets::removedByPerson, Meets::otherField, Meets::sameField}) {
            SCOPED_TRACE(::testing::Message() << "change " << static_cast<int>(change) << ", meets "
                                              << static_cast<int>(meets));
            run(change, meets);
        }
    }
}

// A change refused on its own (a timing change of the clip the person's change saved before it
// removed; a rename of a clip whose name the agent changed too) is told, and the timing change
// queued behind it, of another clip, still lands.
TEST_F(CameraEndpointSaveTest, AChangeQueuedBehindARefusedChangeStillLands) {
    open(linkedClips(), "project_timing_refused_then");
    FakeCamera camera;
    timeline->setCameraModel(&camera);
    timeline->selectClip("c0");
    timeline->beginSelectedAnimationTimingEdit();
    timeline->removeClip("c0");
    timeline->commitAnimationTimingEdit("c0", 1.8);
    timeline->updateAnimationTiming("c1", std::nullopt, std::nullopt, true);
    const auto jumpCutOnDisk = [&](std::size_t index) {
        const auto clips =
            scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
        return clips.size() > index && clips[index].isJumpCut();
    };
    ASSERT_TRUE(waitUntil([&] {
        return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() && jumpCutOnDisk(0);
    })) << "the change behind it saved";
    // Still told: the save behind it does not clear the camera's failure.
    ASSERT_EQ(camera.saveOutcomes.size(), 1u);
    const auto told =
        support::failureOfKind<scene::ProjectOperationFailure>(camera.saveOutcomes[0]);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->code, scene::ProjectOperationFailure::Code::animationClipNotFound);
    EXPECT_EQ(scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project)).size(),
              1u);
    timeline->setCameraModel(nullptr);

    open(linkedClips(), "project_rename_refused_then");
    timeline->setCameraModel(&camera);
    camera.saveOutcomes.clear();
    const scene::SceneDocument before = library.documentOnDisk(project);
    scene::OpenLibraryProjectUseCase opener(repository);
    workspace::WorkspaceSession agent(
        opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        scene::RenameCameraAnimationClipUseCase(agent.mutationCoordinator())
            .execute({project, before.revision, "agent_rename",
                      scene::SceneOperationAuthor::mcpClient, "c1", kCamera, "Theirs"},
                     {});
        written = true;
    });
    const bool done = waitUntil([&] { return written.load(); });
    writer.join();
    ASSERT_TRUE(done);
    timeline->renameClip("c1", "Mine");
    timeline->updateAnimationTiming("c0", std::nullopt, std::nullopt, true);
    session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
    session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
    ASSERT_TRUE(waitUntil([&] {
        return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() && jumpCutOnDisk(0);
    })) << "the timing change behind the rename saved";
    const auto renamed =
        scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_TRUE(renamed[0].isJumpCut());
    EXPECT_EQ(renamed[1].name, "Theirs") << "their name stays";
    ASSERT_TRUE(timeline->failure()) << "the rename refused is told, and stays shown";
    EXPECT_EQ(timeline->failure()->code, scene::ProjectOperationFailure::Code::revisionConflict);
    timeline->setCameraModel(nullptr);
    bool released = false;
    agent.releaseHistoryResources([&] { released = true; });
    ASSERT_TRUE(waitUntil([&] { return released; }));
}

// Two changes of one field of a clip, the second made before the first was saved, both land in
// turn: the person's own first change is not told as another writer's.
TEST_F(CameraEndpointSaveTest, TwoChangesOfOneFieldMadeInTurnBothLand) {
    using Preset = scene::SceneCameraAnimationEasingPreset;
    open(linkedClips(), "project_timing_twice");
    FakeCamera camera;
    timeline->setCameraModel(&camera);
    timeline->updateAnimationTiming("c0", Preset::easeIn, std::nullopt, std::nullopt);
    timeline->updateAnimationTiming("c0", Preset::outBack, std::nullopt, std::nullopt);
    timeline->beginSelectedAnimationTimingEdit();
    timeline->commitAnimationTimingEdit("c1", 2.5);
    timeline->commitAnimationTimingEdit("c1", 2);
    ASSERT_TRUE(waitUntil([&] {
        return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
               camera.saveOutcomes.size() == 4;
    }));
    for (const std::exception_ptr& outcome : camera.saveOutcomes)
        EXPECT_FALSE(outcome) << "saved, not told as another writer's";
    const auto onDisk =
        scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].resolvedEasingPreset(), Preset::outBack);
    EXPECT_NEAR(onDisk[1].endTime - onDisk[1].startTime, 2, 1e-9);
    timeline->setCameraModel(nullptr);
}

// A change of two fields queued behind the person's change of one of them is made on the clip as
// that save left it only for the field it saved: another writer's change of its other field, met
// by that save, stays and is told.
TEST_F(CameraEndpointSaveTest, ATimingChangeQueuedBehindAnotherKeepsTheOtherWritersChange) {
    using Preset = scene::SceneCameraAnimationEasingPreset;
    open(linkedClips(), "project_timing_rebase_other_field");
    FakeCamera camera;
    timeline->setCameraModel(&camera);
    const scene::SceneDocument before = library.documentOnDisk(project);
    scene::OpenLibraryProjectUseCase opener(repository);
    workspace::WorkspaceSession agent(
        opener.execute({.projectID = project, .expectedRevision = std::nullopt}, {}), services);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        scene::UpdateCameraAnimationTimingRequest request;
        request.projectID = project;
        request.expectedRevision = before.revision;
        request.requestID = "agent_easing";
        request.author = scene::SceneOperationAuthor::mcpClient;
        request.clipID = "c0";
        request.targetCameraID = kCamera;
        request.easing = Preset::outBack;
        scene::UpdateCameraAnimationTimingUseCase(agent.mutationCoordinator()).execute(request, {});
        written = true;
    });
    const bool done = waitUntil([&] { return written.load(); });
    writer.join();
    ASSERT_TRUE(done);
    // Both made on the clip as the person saw it, before the agent's easing was adopted.
    timeline->updateAnimationTiming("c0", std::nullopt, 1.8, std::nullopt);
    timeline->updateAnimationTiming("c0", Preset::easeIn, 1.6, std::nullopt);
    session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
    session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
    ASSERT_TRUE(waitUntil([&] {
        return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
               camera.saveOutcomes.size() == 2;
    }));
    const auto onDisk =
        scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_NEAR(onDisk[0].endTime - onDisk[0].startTime, 1.8, 1e-9) << "the first change saved";
    EXPECT_EQ(onDisk[0].resolvedEasingPreset(), Preset::outBack) << "the agent's easing stays";
    EXPECT_FALSE(camera.saveOutcomes[0]);
    const auto told =
        support::failureOfKind<scene::ProjectOperationFailure>(camera.saveOutcomes[1]);
    ASSERT_TRUE(told) << "the second change is told";
    EXPECT_EQ(told->code, scene::ProjectOperationFailure::Code::revisionConflict);
    timeline->setCameraModel(nullptr);
    bool released = false;
    agent.releaseHistoryResources([&] { released = true; });
    ASSERT_TRUE(waitUntil([&] { return released; }));
}

// The jump cut and the easing write one motion curve. Two of the person's changes of it, the
// second made while the first waits in the queue or is being saved, both land: the second is
// made on the clip as the first left it. Another writer's change of the curve met before the first
// save is kept and both of the person's changes are told, also its change from one custom curve to
// another; its change of the duration stands beside both.
TEST_F(CameraEndpointSaveTest, TwoChangesOfTheMotionCurveMadeInTurnLandOrAreToldByField) {
    using Preset = scene::SceneCameraAnimationEasingPreset;
    struct Change {
        std::optional<Preset> easing;
        std::optional<bool> jumpCut;
    };
    const Change jumpCutOn{std::nullopt, true};
    const Change jumpCutOff{std::nullopt, false};
    const Change outBack{Preset::outBack, std::nullopt};
    struct Order {
        const char* name;
        Change first;
        Change second;
        bool jumpCutAfter;
        Preset easingAfter;
    };
    enum class Theirs { none, easing, jumpCut, customCurve, duration };
    // Custom curves, no named easing's.
    const scene::SceneMotionTiming mine = scene::SceneMotionTiming::cubicBezier(0.3, 0.1, 0.7, 0.9);
    const scene::SceneMotionTiming theirs =
        scene::SceneMotionTiming::cubicBezier(0.2, 0.6, 0.8, 0.4);
    struct Other {
        const char* name;
        Theirs theirs;
    };
    // c0 runs 0–2 s with a linear curve (a custom one where they change it to another custom one)
    // and no jump cut.
    for (const Order& order :
         {Order{"jump_cut_then_easing", jumpCutOn, outBack, false, Preset::outBack},
          Order{"easing_then_jump_cut", outBack, jumpCutOn, true, Preset::jump},
          Order{"jump_cut_twice", jumpCutOn, jumpCutOff, false, Preset::defaultCurve}}) {
        for (const Other& other :
             {Other{"alone", Theirs::none}, Other{"easing", Theirs::easing},
              Other{"jump_cut", Theirs::jumpCut}, Other{"custom_curve", Theirs::customCurve},
              Other{"duration", Theirs::duration}})
            for (const bool whileSaving : {false, true}) {
                const std::string projectID = std::string("project_motion_") + order.name + "_" +
                                              other.name + (whileSaving ? "_while_saving" : "");
                SCOPED_TRACE(projectID);
                scene::SceneDocument start = linkedClips();
                if (other.theirs == Theirs::customCurve) {
                    auto clips = scene::SceneCameraAnimationProjection::clips(start);
                    clips[0].motionPayload.timing = mine;
                    start = scene::SceneCameraAnimationProjection::upserting(clips[0], start);
                }
                open(start, projectID);
                // The test hands the agent's write to the store itself, once both changes are made.
                session->stopExternalSynchronization();
                FakeCamera camera;
                timeline->setCameraModel(&camera);
                std::optional<workspace::WorkspaceSession> agent;
                if (other.theirs == Theirs::customCurve) {
                    // The agent's tools name easings only: another program writes the curve.
                    workspace::testing::writeDocumentOutside(
                        library, project, [&](scene::SceneDocument document) {
                            auto clips = scene::SceneCameraAnimationProjection::clips(document);
                            clips[0].motionPayload.timing = theirs;
                            return scene::SceneCameraAnimationProjection::upserting(clips[0],
                                                                                    document);
                        });
                } else if (other.theirs != Theirs::none) {
                    const scene::SceneDocument before = library.documentOnDisk(project);
                    scene::OpenLibraryProjectUseCase opener(repository);
                    agent.emplace(opener.execute(
                                      {.projectID = project, .expectedRevision = std::nullopt}, {}),
                                  services);
                    scene::UpdateCameraAnimationTimingRequest request;
                    request.projectID = project;
                    request.expectedRevision = before.revision;
                    request.requestID = "agent_timing";
                    request.author = scene::SceneOperationAuthor::mcpClient;
                    request.clipID = "c0";
                    request.targetCameraID = kCamera;
                    if (other.theirs == Theirs::easing)
                        request.easing = Preset::easeIn;
                    if (other.theirs == Theirs::jumpCut)
                        request.jumpCut = true;
                    if (other.theirs == Theirs::duration)
                        request.durationSeconds = 1.5;
                    std::atomic<bool> written{false};
                    std::thread writer([&] {
                        scene::UpdateCameraAnimationTimingUseCase(agent->mutationCoordinator())
                            .execute(request, {});
                        written = true;
                    });
                    const bool done = waitUntil([&] { return written.load(); });
                    writer.join();
                    ASSERT_TRUE(done);
                }
                // While saving: the first change has left the queue and waits for the workspace's
                // turn, held here, when the second is made.
                std::optional<workspace::WorkspaceMutationTurn> held;
                if (whileSaving) {
                    session->mutationQueue().acquireTurn(
                        [&](workspace::WorkspaceMutationTurn turn, std::exception_ptr) {
                            held = std::move(turn);
                        });
                    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
                }
                timeline->updateAnimationTiming("c0", order.first.easing, std::nullopt,
                                                order.first.jumpCut);
                if (whileSaving) {
                    ASSERT_TRUE(waitUntil([&] { return timeline->isSaving(); }));
                }
                timeline->updateAnimationTiming("c0", order.second.easing, std::nullopt,
                                                order.second.jumpCut);
                if (held) {
                    held->release();
                }
                if (other.theirs != Theirs::none) {
                    session->editors().setOutsideWriter(workspace::WorkspaceOutsideWriter::agent);
                    session->documentStore().synchronizeCanonical(library.documentOnDisk(project));
                }
                EXPECT_TRUE(waitUntil([&] {
                    return !timeline->hasPendingTimelineMutation() && !timeline->isSaving() &&
                           camera.saveOutcomes.size() == 2;
                })) << "both changes sent and answered";
                const auto onDisk =
                    scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(project));
                ASSERT_EQ(onDisk.size(), 2u);
                const scene::SceneCameraAnimationClip& c0 = onDisk[0];
                const bool curveConflict = other.theirs == Theirs::easing ||
                                           other.theirs == Theirs::jumpCut ||
                                           other.theirs == Theirs::customCurve;
                for (const std::exception_ptr& outcome : camera.saveOutcomes) {
                    if (!curveConflict) {
                        EXPECT_FALSE(outcome) << "saved, not told as another writer's";
                        continue;
                    }
                    const auto told =
                        support::failureOfKind<scene::ProjectOperationFailure>(outcome);
                    EXPECT_TRUE(told) << "the change of the curve they changed too is told";
                    if (told) {
                        EXPECT_EQ(told->code,
                                  scene::ProjectOperationFailure::Code::revisionConflict);
                    }
                }
                if (other.theirs == Theirs::easing) {
                    EXPECT_EQ(c0.resolvedEasingPreset(), Preset::easeIn) << "their easing stays";
                    EXPECT_FALSE(c0.isJumpCut());
                } else if (other.theirs == Theirs::jumpCut) {
                    EXPECT_TRUE(c0.isJumpCut()) << "their jump cut stays";
                } else if (other.theirs == Theirs::customCurve) {
                    EXPECT_EQ(c0.authoredTimings(), std::vector{theirs}) << "their curve stays";
                    EXPECT_FALSE(c0.resolvedEasingPreset().has_value());
                    EXPECT_FALSE(c0.isJumpCut());
                } else {
                    EXPECT_EQ(c0.isJumpCut(), order.jumpCutAfter);
                    EXPECT_EQ(c0.resolvedEasingPreset(), order.easingAfter);
                }
                EXPECT_NEAR(c0.endTime - c0.startTime, other.theirs == Theirs::duration ? 1.5 : 2,
                            1e-9);
                timeline->setCameraModel(nullptr);
                if (agent) {
                    bool released = false;
                    agent->releaseHistoryResources([&] { released = true; });
                    ASSERT_TRUE(waitUntil([&] { return released; }));
                }
            }
    }
}

// While playing, the fields show the position where playback started and take no edits.
TEST_F(LabelsPositionEditorTest, WhilePlayingTheFieldsHoldThePlaybackStartAndAreDisabled) {
    scene::SceneDocument document = linkedClips();
    auto clips = scene::SceneCameraAnimationProjection::clips(document);
    clips[1].endLabelsPosition = {900, 0, std::nullopt};
    open(scene::SceneCameraAnimationProjection::upserting(clips[1], document));
    RecordingFrameSink sink;
    timeline->playbackCoordinator().setSink(&sink);
    timeline->play();
    ASSERT_TRUE(timeline->isPlaying());
    // Half a second of frames later.
    auto& playback = timeline->playbackCoordinator();
    const auto update = playback.advance(WorkspaceScenePlaybackCoordinator::steadyHostTime() + 0.5);
    ASSERT_TRUE(update);
    timeline->scenePlaybackDidAdvance(*update);
    ASSERT_GT(timeline->authoritativeTime(), 2.3);
    EXPECT_GT(editor->labelsPosition().x, 0);
    EXPECT_EQ(editor->inspectorLabelsPosition(), (Position{0, 0, std::nullopt}));
    EXPECT_FALSE(editor->canEditLabelsPosition());
    editor->previewLabelsPositionX(40);
    EXPECT_FALSE(editor->labelsPositionPreview());
    timeline->pause();
    timeline->playbackCoordinator().setSink(nullptr);
}

TEST(LabelsPositionMutationID, IsAPrefixedLowercaseUUID) {
    std::string id = WorkspaceTimelineLabelsPositionEditor::makeLabelsPositionMutationID();
    EXPECT_EQ(id.size(), 52u);
    EXPECT_EQ(id.rfind("labels_position_", 0), 0u);
    EXPECT_EQ(id, QString::fromStdString(id).toLower().toStdString());
}

}  // namespace
}  // namespace mirel::timeline::testing
