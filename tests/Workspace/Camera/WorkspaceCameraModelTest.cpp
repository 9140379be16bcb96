/*
 * Runs the camera model against a real repository in a temporary library and follows an edit from
 * preview to disk. A preview changes the model's settings alone; a commit queues them, and a save
 * loop writes them through the session's mutation queue. Saves finish asynchronously, so the tests
 * wait for idle() before they read the project back, and the growth of its revision tells how many
 * writes an edit cost. Some tests replace a collaborator, with timeline routing or a failing
 * transactor, or step the rotation animation with made-up times. The last test calls the drag
 * projection directly, without a session.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using repository::testing::RepositoryTestLibrary;
using scene::SceneCameraSettings;

// A session on a temporary library with the camera model built over it, as the workspace builds
// it: the session's coordinator, commit queue and document revision.
class WorkspaceCameraModelTest : public ::testing::Test {
protected:
    // The same repository fills each service role except the refresh, which is a use case built on
    // top of it.
    WorkspaceCameraModelTest()
        : repository(library.root()), refresh(repository), services{repository, repository,
                                                                    repository, repository,
                                                                    repository, refresh,
                                                                    repository} {
        ensureWorkspaceTestApplication();
        // A project whose document stores its active camera.
        library.addPackage(scene::SceneCameraProjection::applying(
            SceneCameraSettings::workspaceDefault(),
            RepositoryTestLibrary::document("project_camera", 1)));
        // The package has to be in the library before this point, because opening reads it from
        // there.
        scene::OpenLibraryProjectUseCase open(repository);
        session = std::make_unique<WorkspaceSession>(
            open.execute({.projectID = "project_camera", .expectedRevision = std::nullopt}, {}),
            services);
        // Uses the session's own coordinator, so a save also reaches the session's document store.
        // The test with a foreign error replaces this model by one with another transactor.
        model = makeModel(session->mutationCoordinator());
    }

    // Builds a model that shares the session's queue and differs just in its transactor. The
    // revision is passed as a function so that the model reads the current one whenever it asks,
    // not the one from its construction. The callbacks hold raw pointers to the session and the
    // fixture, so both must outlive the model.
    std::unique_ptr<WorkspaceCameraModel> makeModel(scene::SceneMutationIntentTransacting& with) {
        WorkspaceSession* s = session.get();
        return std::make_unique<WorkspaceCameraModel>(
            WorkspaceCameraModel::Collaborators{s->projectID(), with, s->mutationQueue(),
                                                [s] { return s->documentStore().revision(); },
                                                [this] { ++documentChanges; }},
            s->documentStore().document());
    }

    // Reads the library anew on each call instead of asking the session, so it shows what was
    // really written.
    SceneCameraSettings cameraOnDisk() const {
        return scene::SceneCameraProjection::settings(library.documentOnDisk("project_camera"));
    }
    std::int64_t revisionOnDisk() const {
        return library.documentOnDisk("project_camera").revision;
    }
    // Both conditions count: no camera save may be running and the loop that issues saves must
    // have ended.
    bool idle() const { return !model->isSavingCamera() && !model->hasSaveLoop(); }

    // Declared in the order of dependence. Destruction runs backwards, so the model goes before
    // the session whose queue it uses, and the session before the repository it works on.
    RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    std::unique_ptr<WorkspaceCameraModel> model;
    int documentChanges = 0;
};

TEST_F(WorkspaceCameraModelTest, InspectorSessionPreviewsFromItsBaselineAndSavesOnce) {
    const std::int64_t before = revisionOnDisk();
    // The edit remembers the camera it started from. Previews and the commit receive its address
    // to show that they belong to it.
    const auto edit = model->beginInspectorEdit();
    model->preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
    // Starts from the baseline again, not from the preview before: contrast returns from 0.4 to 0
    // while saturation becomes 0.5.
    model->preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.saturation = 0.5; });
    EXPECT_EQ(model->settings().imageAdjustments.contrast, 0) << "each preview starts again";
    EXPECT_EQ(model->settings().imageAdjustments.saturation, 0.5);
    // A refused candidate changes nothing and the session stays usable.
    model->preview(&edit, [](SceneCameraSettings& s) { s.fieldOfViewDegrees = -5; });
    // The field of view of -5 was refused, so the last accepted preview is still shown and is what
    // the commit below stores.
    EXPECT_EQ(model->settings().imageAdjustments.saturation, 0.5);
    model->commit(&edit);
    // The commit returns before anything is written, but the model already counts as saving.
    EXPECT_TRUE(model->isSavingCamera());
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model->failure()) << (model->failure() ? model->failure()->message : "");
    EXPECT_EQ(cameraOnDisk().imageAdjustments.saturation, 0.5);
    EXPECT_EQ(revisionOnDisk(), before + 1);
    // The session has taken over the saved document, so its revision matches the disk without a
    // reload.
    EXPECT_EQ(session->documentStore().revision(), before + 1);
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(documentChanges, 1);
}

TEST_F(WorkspaceCameraModelTest, EditsDuringASaveCostOneFurtherPassWithTheNewest) {
    const std::int64_t before = revisionOnDisk();
    // Both commits happen before the event loop runs again, so the second replaces the first while
    // it is still queued.
    for (double contrast : {0.1, 0.2}) {
        model->preview(
            [contrast](SceneCameraSettings& s) { s.imageAdjustments.contrast = contrast; });
        model->commit(nullptr);
    }
    // The first pass takes 0.2 (edits of one event coalesce); three more commits arrive while
    // it is being saved.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !model->queuedSettings() && session->mutationQueue().isPerforming(); }));
    // By now the first pass has taken its settings and is being performed, so these commits can no
    // longer join it. They replace one another in the queue, and 0.5 is what remains for the
    // second pass.
    for (double contrast : {0.3, 0.4, 0.5}) {
        model->preview(
            [contrast](SceneCameraSettings& s) { s.imageAdjustments.contrast = contrast; });
        model->commit(nullptr);
    }
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_EQ(cameraOnDisk().imageAdjustments.contrast, 0.5);
    // Five commits, two writes: one for 0.2 and one for 0.5.
    EXPECT_EQ(revisionOnDisk(), before + 2);
    EXPECT_EQ(model->settings().imageAdjustments.contrast, 0.5);
}

TEST_F(WorkspaceCameraModelTest, CanvasDragPreviewsEveryMoveAndCommitsOnceAtItsEnd) {
    const std::int64_t before = revisionOnDisk();
    // Each call passes the whole travel since the drag began, not the step since the last call.
    // The final (100, 50) in a 1000 x 500 viewport turns the camera by 18 and 9 degrees. If the
    // steps were added up, the horizontal travel would be 5050 points and the turn 909 degrees.
    for (int step = 1; step <= 100; ++step)
        model->previewInteraction(CanvasInteractionKind::orbit, QSizeF(step, step / 2.0),
                                  QSizeF(1000, 500));
    EXPECT_NEAR(model->settings().rig.orbitRotationDegrees.y,
                SceneCameraSettings::workspaceDefault().rig.orbitRotationDegrees.y - 18, 1e-9);
    EXPECT_FALSE(model->isSavingCamera()) << "no save while dragging";
    model->endInteraction(CanvasInteractionKind::pan);  // another kind: the drag keeps running
    EXPECT_EQ(model->interactionKind(), CanvasInteractionKind::orbit);
    model->endInteraction(CanvasInteractionKind::orbit);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_EQ(revisionOnDisk(), before + 1);
    EXPECT_NEAR(cameraOnDisk().rig.orbitRotationDegrees.x,
                SceneCameraSettings::workspaceDefault().rig.orbitRotationDegrees.x - 9, 1e-9);
}

// A save the project on disk moved past is built, inside its own transaction, on the camera as
// the other process left it: the person's field lands at once, without waiting for the adoption
// of that write, and the other process's field stays.
TEST_F(WorkspaceCameraModelTest, AnEditOvertakenByAnotherProcessLandsOnItsWrite) {
    // Nothing adopts the other process's write.
    session->stopExternalSynchronization();
    // Another process changes the project behind the workspace's back.
    repository::FileProjectRepository other(library.root());
    // Starts from the stored camera and changes one field, so the two edits differ in which field
    // they touch: vignette there, contrast here.
    SceneCameraSettings theirs = cameraOnDisk();
    theirs.imageAdjustments.vignettePower = 0.7;
    // Writes through the second repository, so the disk moves one revision ahead while the session
    // still holds the older document.
    scene::UpdateAuthoredCameraUseCase(other).execute(
        {"project_camera", revisionOnDisk(), "camera_update_" + support::makeLowercaseUUIDString(),
         scene::SceneOperationAuthor::human, theirs},
        {});

    // The return type is spelled out because a lambda with a deduced one would return a copy of
    // the document instead of a reference to the one in the store.
    model->setCanonicalDocumentSource(
        [this]() -> const scene::SceneDocument& { return session->documentStore().document(); });
    model->preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.3; });
    model->commit(nullptr);
    // Waits for the edit to be stored as well, not just for the save loop to come to rest.
    ASSERT_TRUE(testing::waitUntil([&] { return idle() && !model->hasUnsavedEdits(); }));
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(cameraOnDisk().imageAdjustments.contrast, 0.3);
    // Fails if the save wrote the model's whole camera over the file, because the model had never
    // seen 0.7 when the edit was made.
    EXPECT_EQ(cameraOnDisk().imageAdjustments.vignettePower, 0.7);
    EXPECT_EQ(model->settings(), cameraOnDisk());
    // Synchronization is stopped, so the session can have learned of the other write just through
    // its own save.
    EXPECT_EQ(session->documentStore().document(), library.documentOnDisk("project_camera"));
}

// A camera edit the timeline saved into clip endpoints reports its outcome here, so its failure
// shows under the camera's title, naming who wrote the document the workspace adopted.
TEST_F(WorkspaceCameraModelTest, AnEndpointSaveOvertakenFromOutsideFailsAsTheCamerasOwn) {
    // The outside writer is set on the registry and named in the model's message, so the model
    // joins the registry first.
    session->editors().add(*model);
    for (const WorkspaceOutsideWriter writer :
         {WorkspaceOutsideWriter::agent, WorkspaceOutsideWriter::otherWindow,
          WorkspaceOutsideWriter::unknown}) {
        // Set before the outcome is presented, because the message is compared with the one for
        // this writer.
        session->editors().setOutsideWriter(writer);
        model->presentTimelineSaveOutcome(std::make_exception_ptr(
            repository::SceneMutationTransactionFailures::revisionConflict(4)));
        ASSERT_TRUE(model->failure());
        EXPECT_EQ(model->failure()->code, scene::ProjectOperationFailure::Code::revisionConflict);
        EXPECT_EQ(model->failure()->message, changedByMessage(writer));
        // A null outcome stands for a successful save and clears the failure, so the next writer
        // starts without one.
        model->presentTimelineSaveOutcome(nullptr);
        EXPECT_FALSE(model->failure());
    }
    // The model is destroyed before the session that holds the registry, so it is taken out first.
    session->editors().remove(*model);
}

TEST_F(WorkspaceCameraModelTest, ResetAndFocusBlurSwitchSaveInTwoPassesResetFirst) {
    // Stores a contrast other than the default first, so that the reset has something to undo.
    model->preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.6; });
    model->commit(nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    model->reset();
    // Called before the event loop runs, so the reset and the switch are pending side by side and
    // neither replaces the other.
    model->setFocusBlurEnabled(true);
    EXPECT_TRUE(model->pendingReset());
    EXPECT_EQ(model->pendingFocusBlurEnabled(), true);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    const SceneCameraSettings stored = cameraOnDisk();
    EXPECT_EQ(stored.imageAdjustments.contrast, 0);
    // The switch survives because it is saved after the reset; in the opposite order the reset
    // would have put the default in its place.
    EXPECT_TRUE(stored.lensEffects.focusBlur.enabled);
    EXPECT_FALSE(model->pendingFocusBlurEnabled());
}

// Picking the focus on the canvas keeps the aperture the camera has, and, inside the timeline's
// keyframes, the framing on screen: the new focus goes to the timeline, nothing else is presented.
TEST_F(WorkspaceCameraModelTest, PickingTheFocusKeepsTheApertureAndTheFramingOnScreen) {
    model->setFocusBlurEnabled(true);
    // An aperture picked by hand, which has to come through each later change of the focus target.
    model->preview([](SceneCameraSettings& s) { s.lensEffects.focusBlur.focus = 2.8; });
    model->commit(nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    model->beginCustomFocus();
    EXPECT_EQ(model->settings().lensEffects.focusBlur.focus, 2.8);
    EXPECT_EQ(model->settings().lensEffects.focusBlur.target,
              scene::SceneCameraFocusTarget::custom);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_EQ(cameraOnDisk().lensEffects.focusBlur.focus, 2.8);
    EXPECT_EQ(cameraOnDisk().lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::custom);

    // Between two keyframes: the camera on screen is the playhead's, with its own orientation.
    SceneCameraSettings playhead = model->settings();
    // A field of view that differs from the stored camera, to tell later whether the playhead's
    // framing is still on screen.
    playhead.fieldOfViewDegrees = 41;
    const auto orientation = scene::SceneCameraOrientation::fromEulerDegrees({10, 20, 0});
    model->presentTimeline({playhead, orientation});
    const WorkspaceCameraEditTarget endpoints{WorkspaceCameraEditTarget::AnimationEndpoints{
        {"clip", "camera", scene::SceneCameraAnimationEndpoint::end}, {}, 1, {}}};
    // Counts calls of the last callback of the general routing, which a change of focus must leave
    // alone.
    int interactions = 0;
    std::vector<SceneCameraSettings::FocusBlur> routed;
    model->configureTimelineRouting(
        [](const SceneCameraSettings&, const WorkspaceCameraEditTarget&) { return true; },
        [&] { return std::optional(endpoints); }, [&] { ++interactions; });
    // Returning true tells the model that the timeline has taken the focus, and the list records
    // what was handed over.
    model->configureTimelineFocusRouting(
        [&](const SceneCameraSettings::FocusBlur& focus, const WorkspaceCameraEditTarget& target) {
            EXPECT_EQ(target, endpoints);
            routed.push_back(focus);
            return true;
        },
        [] {});
    // Gives a new distance without an aperture, so the 2.8 expected below must come from the
    // camera on screen.
    model->setFocusTarget(scene::SceneCameraFocusTarget::custom, 1.5);
    EXPECT_EQ(interactions, 0);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].focusDistance, 1.5);
    EXPECT_EQ(routed[0].focus, 2.8);
    EXPECT_EQ(model->settings().fieldOfViewDegrees, 41);
    EXPECT_EQ(model->settings().lensEffects.focusBlur.focusDistance, 1.5);
    ASSERT_TRUE(model->presentationOrientation());
    EXPECT_EQ(model->presentationOrientation()->w, orientation.w);
}

TEST_F(WorkspaceCameraModelTest, SealedQueueCancelsTheSaveSilently) {
    bool drained = false;
    session->mutationQueue().beginClosingAndDrain([&] { drained = true; });
    // The edit below is made after the queue has drained and closed, so its save can no longer be
    // accepted.
    ASSERT_TRUE(testing::waitUntil([&] { return drained; }));
    model->preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.2; });
    model->commit(nullptr);
    // The save loop has to end even though its save was turned away; a model that kept trying
    // would never become idle.
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model->failure()) << "cancellation is silent";
}

// A transactor that fails with something other than a project failure.
class BrokenTransactor : public scene::SceneMutationIntentTransacting {
public:
    scene::JSONValue transactSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest&,
        const scene::SceneMutationOperationsBuilder&, const scene::SceneMutationResultBuilder&,
        std::stop_token) override {
        // Not a project failure, so the model has to translate it into one before it can be shown.
        throw std::runtime_error("disk on fire");
    }
};

TEST_F(WorkspaceCameraModelTest, ForeignErrorBecomesTheInternalFailureAndEndsTheDrag) {
    BrokenTransactor broken;
    // Replaces the fixture's model. Queue and document remain those of the session, so the error
    // arises inside an otherwise ordinary save.
    model = makeModel(broken);
    model->preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.2; });
    model->commit(nullptr);
    // Begun after the commit and before the event loop runs, so the drag is in progress when the
    // failure arrives.
    model->previewInteraction(CanvasInteractionKind::dolly, QSizeF(0, 10), QSizeF(100, 100));
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, scene::ProjectOperationFailure::Code::internalError);
    // A fixed message; the text of the exception does not reach the person.
    EXPECT_EQ(model->failure()->message, "Mirel could not save the camera settings.");
    EXPECT_FALSE(model->interactionKind()) << "a running drag ends without a commit";
}

TEST_F(WorkspaceCameraModelTest, RotationPressesFormOneBurstThatCommitsOnceAfterSettling) {
    const std::int64_t before = revisionOnDisk();
    const double yaw = model->settings().rig.orbitRotationDegrees.y;
    // A command that would change nothing returns false and starts no animation.
    EXPECT_FALSE(model->applyRotationCommand(scene::SceneCameraRotationCommand::reset, false))
        << "already at zero";
    ASSERT_TRUE(model->applyRotationCommand(scene::SceneCameraRotationCommand::yawLeft, false));
    // The tests supply the frame times in seconds, so the animation advances without a real clock.
    model->frameTimerDidFire(10.0);
    model->frameTimerDidFire(10.05);
    // The first turn is still moving at 10.05, so this press and the next one join its burst.
    ASSERT_TRUE(model->applyRotationCommand(scene::SceneCameraRotationCommand::yawLeft, false));
    ASSERT_TRUE(model->applyRotationCommand(scene::SceneCameraRotationCommand::yawLeft, false));
    EXPECT_TRUE(model->isRotationAnimating());
    // About half a second of frames at 60 per second, enough for the burst to reach its target and
    // settle.
    for (double t = 10.1; t < 10.6; t += 1.0 / 60)
        model->frameTimerDidFire(t);
    EXPECT_FALSE(model->isRotationAnimating());
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_EQ(revisionOnDisk(), before + 1);
    // Three presses of 22.5 degrees each. They add up on the target; had a press started from the
    // angle shown in mid-turn, the sum would be smaller. The sign is left open by the absolute
    // value.
    EXPECT_NEAR(std::abs(cameraOnDisk().rig.orbitRotationDegrees.y - yaw), 67.5, 1e-9);

    // Left then right before the burst settles: nothing to store.
    ASSERT_TRUE(model->applyRotationCommand(scene::SceneCameraRotationCommand::yawLeft, true));
    // Cancels the press before it, since the two turns of equal size add up to 0, and the burst
    // ends with the camera it began with.
    ASSERT_TRUE(model->applyRotationCommand(scene::SceneCameraRotationCommand::yawRight, true));
    model->frameTimerDidFire(20.0);
    model->frameTimerDidFire(20.1);
    EXPECT_FALSE(model->isRotationAnimating());
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    // Still the revision of the first burst, because an unchanged camera is not written.
    EXPECT_EQ(revisionOnDisk(), before + 1);
}

TEST(WorkspaceCameraInteractionProjection, ProjectsDragsOntoTheBaseline) {
    namespace P = WorkspaceCameraInteractionProjection;
    SceneCameraSettings base = SceneCameraSettings::workspaceDefault();
    // A full viewport width turns the camera by 180 degrees and a full height by 90, so a tenth of
    // each gives 18 and 9.
    const auto orbit = P::applying(CanvasInteractionKind::orbit, {100, 50}, {1000, 500}, base);
    EXPECT_DOUBLE_EQ(orbit.rig.orbitRotationDegrees.y, base.rig.orbitRotationDegrees.y - 18);
    EXPECT_DOUBLE_EQ(orbit.rig.orbitRotationDegrees.x, base.rig.orbitRotationDegrees.x - 9);
    // With a viewport height of 1 the baseline comes back unchanged, although the travel is the
    // same as above.
    EXPECT_EQ(P::applying(CanvasInteractionKind::orbit, {100, 50}, {1000, 1}, base), base);
    // Depth follows vertical travel, so a purely horizontal drag does nothing.
    EXPECT_EQ(P::applying(CanvasInteractionKind::dolly, {80, 0}, {100, 100}, base), base);
    EXPECT_NEAR(P::applying(CanvasInteractionKind::dolly, {0, 100}, {100, 100}, base)
                    .rig.cameraLocalPosition.z,
                base.rig.cameraLocalPosition.z - 0.2, 1e-12);

    // Pan snaps to the default within 6 points of travel on each axis, not one point further.
    const double s =
        2 * base.rig.cameraLocalPosition.z * std::tan(base.fieldOfViewDegrees * M_PI / 360) / 500;
    // `s` is the distance one point of travel covers: the height visible at the camera's distance,
    // 2 * z * tan(half the field of view), divided by the 500 points of the viewport. Dividing by
    // 360 halves the angle and turns it into radians in one step.
    const auto near = P::applying(CanvasInteractionKind::pan, {6, 6}, {500, 500}, base);
    EXPECT_EQ(near.rig.cameraLocalPosition.x, 0);
    EXPECT_EQ(near.rig.cameraLocalPosition.y, 0);
    const auto far = P::applying(CanvasInteractionKind::pan, {7, 7}, {500, 500}, base);
    // Outside the snap range the full travel counts, 7 points and not the 1 beyond the limit, so
    // the camera jumps as it leaves the centre. Sideways movement is reversed and scaled by 0.7;
    // vertical movement is neither.
    EXPECT_NEAR(far.rig.cameraLocalPosition.x, -7 * s * 0.7, 1e-12);
    EXPECT_NEAR(far.rig.cameraLocalPosition.y, 7 * s, 1e-12);
    // At distance 0 the formula for `s` would give 0 and the camera could not be panned at all,
    // hence the small distance used in its place.
    base.rig.cameraLocalPosition.z = 0;
    EXPECT_NE(P::applying(CanvasInteractionKind::pan, {100, 0}, {500, 500}, base), base)
        << "distance 0 pans with 0.01";
}

}  // namespace
}  // namespace mirel::workspace
