/*
 * Drives the coordinator through a fixture holding a fake loader, a hand-run scheduler and a
 * recording view, then checks nodes, load counts, frame requests and status. A test edits the
 * shared inputs and passes them on: the fixture's make and update also let loads finish, while
 * calling the coordinator's makeView or update directly leaves a load pending until the scheduler
 * runs. Drag tests go through begin, preview, end and commit in that order, against a gizmo that
 * must already be shown. Playback tests first give the inputs a document revision, because a frame
 * of another revision is refused. Later tests replace the coordinator, before its view is made,
 * with one that builds stub screens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "CanvasLive/CanvasLiveFixtures.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::canvas {
namespace {

using testing::CoordinatorFixture;
using testing::device;

TEST(WorkspaceDeviceSceneCoordinator, LoadsAModelOnlyWhenTheRenderKeyChanges) {
    CoordinatorFixture f;
    f.inputs.devices = {device("a")};
    f.make();
    // Load counts stand in for the render key throughout: if the count stays the same, the key was
    // judged unchanged.
    EXPECT_EQ(f.loader.loads.load(), 1);
    ASSERT_NE(f.coordinator->deviceNode("a"), nullptr);
    EXPECT_EQ(f.coordinator->deviceNode("a")->name, "MirelDeviceInstance:a");

    // A move is applied in place.
    f.inputs.devices[0].transform.position.x = 1.5;
    f.update();
    // Position is no part of the key, so the move must reach the existing node without a second
    // load. The document value 1.5 becomes 15 on the node, since one document unit is ten scene
    // units.
    EXPECT_EQ(f.loader.loads.load(), 1);
    EXPECT_FLOAT_EQ(f.coordinator->deviceNode("a")->position.x, 15);

    // Two updates naming one new colour start one load.
    f.inputs.devices[0].colorID = "blue";
    // Calls the coordinator itself, not the fixture's update, so the blue load is still pending
    // when the second update arrives.
    f.coordinator->update(f.inputs);
    f.inputs.devices[0].transform.position.x = 2;
    f.coordinator->update(f.inputs);
    // Counts starts, not results: one for the first model and one for blue. The second update
    // finds its key already loading and must not start a third.
    EXPECT_EQ(f.coordinator->loadStartCount(), 2u);
    // The load was started when x was 1.5 but finishes after x became 2. If it installed the
    // values captured at its start, the node would jump back to 15 instead of standing at 20.
    f.scheduler.runReady();
    // The load installs the newest value of the instance.
    EXPECT_FLOAT_EQ(f.coordinator->deviceNode("a")->position.x, 20);
}

TEST(WorkspaceDeviceSceneCoordinator, AFailedKeyIsNotRetriedUntilTheKeyChanges) {
    CoordinatorFixture f;
    WorkspaceDeviceRenderStatus status(f.scheduler);
    // The status objects are set before the view is made, so the first load already reports to
    // them. The second argument is the initial load status, which this test does not use.
    f.coordinator->setStatusObjects(&status, nullptr);
    f.inputs.devices = {device("a", 0, "broken")};
    f.make();
    f.scheduler.runReady();
    EXPECT_TRUE(f.coordinator->hasFailed("a"));
    ASSERT_TRUE(status.state("a"));
    EXPECT_EQ(status.state("a")->phase, WorkspaceDeviceRenderState::Phase::failed);
    // The message is a key to be looked up, not text to show, so renaming it here means renaming
    // it wherever it is translated.
    EXPECT_EQ(status.state("a")->messageKey, "workspace.device.modelUnavailable");

    // A move leaves the failed key as it is. Without the memory of the failure, each change to the
    // device would start another load bound to fail.
    f.inputs.devices[0].transform.position.y = 1;
    f.update();
    EXPECT_EQ(f.loader.loads.load(), 1);

    // Another device ID makes a new key, which lifts the block: the count goes from 1 to 2 and the
    // model appears.
    f.inputs.devices[0].deviceID = "test.phone";
    f.update();
    EXPECT_EQ(f.loader.loads.load(), 2);
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
}

TEST(WorkspaceDeviceSceneCoordinator, RemovingAnInstanceWhileItLoadsLeavesNothing) {
    CoordinatorFixture f;
    WorkspaceDeviceRenderStatus status(f.scheduler);
    f.coordinator->setStatusObjects(&status, nullptr);
    f.inputs.devices = {device("a")};
    // makeView is called directly so that the load is still running when the device is removed.
    f.coordinator->makeView(f.view, f.inputs);
    EXPECT_TRUE(f.coordinator->isLoading("a"));
    f.inputs.devices.clear();
    f.coordinator->update(f.inputs);
    // Lets the abandoned load deliver its result. The checks below mean little before this point,
    // because the danger is a late result adding a node for a device that is gone.
    f.scheduler.drain();
    EXPECT_FALSE(f.coordinator->isLoading("a"));
    EXPECT_EQ(f.coordinator->deviceNode("a"), nullptr);
    EXPECT_TRUE(f.coordinator->deviceContainerNode().children().empty());
    // The status entry has to go with the instance, or a loading state would remain for a device
    // that is no longer listed.
    EXPECT_FALSE(status.state("a"));
}

// A -> B -> A while B loads and A is shown: B's load is given up with its status, A's node is
// updated in place, and B's result, arriving later, changes nothing.
TEST(WorkspaceDeviceSceneCoordinator, AKeyThatReturnsWhileAnotherLoadsKeepsTheShownModel) {
    CoordinatorFixture f;
    WorkspaceDeviceRenderStatus status(f.scheduler);
    f.coordinator->setStatusObjects(&status, nullptr);
    f.inputs.devices = {device("a")};
    f.make();
    f.scheduler.drain();
    // Kept as an address to tell the same node from an equal one: a reload of the same key would
    // give a different node with the same content.
    const engine::Node* shown = f.coordinator->deviceNode("a");
    ASSERT_NE(shown, nullptr);
    // A finished load leaves no status entry, so an empty state means nothing to report, in
    // contrast to the failed phase.
    ASSERT_FALSE(status.state("a"));

    f.inputs.devices[0].colorID = "blue";
    f.coordinator->update(f.inputs);
    EXPECT_TRUE(f.coordinator->isLoading("a"));
    // Clearing the colour brings back the first key, whose model is still shown. The coordinator
    // must compare with the shown key as well as the loading one, or it would load that model
    // again.
    f.inputs.devices[0].colorID.reset();
    f.inputs.devices[0].transform.position.x = 1;
    f.coordinator->update(f.inputs);
    EXPECT_FALSE(f.coordinator->isLoading("a"));
    EXPECT_EQ(f.coordinator->deviceNode("a"), shown);
    // The position is applied in the same update that gives up the load: 1 document unit, 10 scene
    // units.
    EXPECT_FLOAT_EQ(shown->position.x, 10);

    f.scheduler.drain();
    // Two loads in all, the first model and blue. Giving up a load does not take back its start,
    // and returning to the shown key adds none.
    EXPECT_EQ(f.loader.loads.load(), 2);
    EXPECT_EQ(f.coordinator->deviceNode("a"), shown);
    EXPECT_FALSE(status.state("a"));
}

// A failed key B keeps the older model and is not tried again; C loads; B again is tried anew.
// A document without devices removes every node, and the next list loads them all again.
TEST(WorkspaceDeviceSceneCoordinator, AFailedKeyIsTriedAgainAfterAnotherAndEmptyingReloads) {
    CoordinatorFixture f;
    // The second device stays untouched until the list is emptied, so the load counts before that
    // come from the first one alone.
    f.inputs.devices = {device("a"), device("b", 1)};
    f.make();
    const engine::Node* shown = f.coordinator->deviceNode("a");
    ASSERT_NE(shown, nullptr);

    f.inputs.devices[0].deviceID = "broken";
    f.update();
    EXPECT_TRUE(f.coordinator->hasFailed("a"));
    // A failure must not take away what the user sees: the older node stays until another model is
    // ready to replace it.
    EXPECT_EQ(f.coordinator->deviceNode("a"), shown);
    // Later counts are taken relative to this one, so they don't depend on how many loads the
    // set-up needed.
    const int afterFailure = f.loader.loads.load();
    f.inputs.devices[0].transform.position.y = 1;
    f.update();
    EXPECT_EQ(f.loader.loads.load(), afterFailure);

    f.inputs.devices[0].deviceID = "test.tablet";
    f.update();
    // The failure belongs to the key that failed, so the flag is cleared once another key takes
    // its place.
    EXPECT_FALSE(f.coordinator->hasFailed("a"));
    EXPECT_NE(f.coordinator->deviceNode("a"), shown);
    f.inputs.devices[0].deviceID = "broken";
    f.update();
    // One load for the tablet and one for the broken device again. The failure is remembered for
    // the current key, not in a list of all keys that ever failed.
    EXPECT_EQ(f.loader.loads.load(), afterFailure + 2);
    EXPECT_TRUE(f.coordinator->hasFailed("a"));

    f.inputs.devices.clear();
    f.update();
    EXPECT_TRUE(f.coordinator->deviceContainerNode().children().empty());
    // Removing the device also drops its failure, so an instance that returns under the same ID
    // starts afresh.
    EXPECT_FALSE(f.coordinator->hasFailed("a"));
    f.inputs.devices = {device("a"), device("b", 1)};
    const int beforeReload = f.loader.loads.load();
    f.update();
    // One load per device, although both were shown before: emptying the list keeps no node to use
    // again.
    EXPECT_EQ(f.loader.loads.load(), beforeReload + 2);
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
    EXPECT_NE(f.coordinator->deviceNode("b"), nullptr);
}

// Only a device's default variant, its own model asset and a colour it lists (with its value)
// can be shown.
TEST(WorkspaceDeviceRenderAssetResolver, TheKeyMustNameWhatTheModelOffers) {
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
    descriptor.deviceID = "phone";
    descriptor.defaultVariantID = "pro";
    descriptor.modelAssetID = "model-1";
    // The second colour is listed as supported but has no entry in colors below, which makes it
    // the case of a colour without a value.
    descriptor.supportedColorIDs = {"black", "listed-only"};
    descriptor.colors.push_back({});
    descriptor.colors.back().id = "black";
    // The expected colour is empty when the key names none. That is an accepted key with no colour
    // to apply, not a refusal.
    struct Case {
        WorkspaceDeviceRenderKey key;
        bool accepted;
        std::optional<std::string> colour;
    };
    // A missing part of the key means the default and is accepted, but a part that is present must
    // match. So no variant passes, while an empty string is refused like any other wrong name.
    const std::vector<Case> cases = {
        {{"phone", std::nullopt, std::nullopt, std::nullopt}, true, std::nullopt},
        {{"phone", "pro", "black", "model-1"}, true, "black"},
        {{"tablet", std::nullopt, std::nullopt, std::nullopt}, false, std::nullopt},
        {{"phone", "max", std::nullopt, std::nullopt}, false, std::nullopt},
        {{"phone", "", std::nullopt, std::nullopt}, false, std::nullopt},
        {{"phone", std::nullopt, std::nullopt, "model-2"}, false, std::nullopt},
        {{"phone", std::nullopt, "white", std::nullopt}, false, std::nullopt},
        {{"phone", std::nullopt, "listed-only", std::nullopt}, false, std::nullopt},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        if (!c.accepted) {
            EXPECT_THROW(WorkspaceDeviceRenderAssetResolver::checkIdentity(c.key, descriptor),
                         BundledDeviceRenderIdentityFailure)
                << index;
            // A refused key has no result to compare, and calling checkIdentity again outside
            // EXPECT_THROW would let its exception end the test.
            continue;
        }
        const auto colour = WorkspaceDeviceRenderAssetResolver::checkIdentity(c.key, descriptor);
        // The index is printed on failure, since all cases share these lines and nothing else
        // would tell which one failed.
        EXPECT_EQ(colour.has_value(), c.colour.has_value()) << index;
        // EXPECT_EQ does not stop the test on a mismatch, so both values are checked before they
        // are read.
        if (colour && c.colour) {
            EXPECT_EQ(colour->id, *c.colour) << index;
        }
    }
}

TEST(WorkspaceDeviceSceneCoordinator, AnUnchangedUpdateAppliesNothingAndAsksForNoFrame) {
    CoordinatorFixture f;
    f.inputs.devices = {device("a")};
    f.make();
    // Taken after the first application, so the checks below count what the updates add and not
    // what building the canvas cost.
    const auto applications = f.coordinator->sceneStateApplicationCount();
    // Draws the frame that building the canvas asked for, so that requests counted from here
    // belong to the updates alone.
    f.view.draw();
    const int requests = f.view.displayRequests;
    f.update();
    EXPECT_EQ(f.coordinator->sceneStateApplicationCount(), applications);
    EXPECT_EQ(f.view.displayRequests, requests);

    // Only the time changes: one application, one display request, the scene time is set.
    f.inputs.timelineTime = 1.25;
    f.update();
    EXPECT_EQ(f.coordinator->sceneStateApplicationCount(), applications + 1);
    EXPECT_EQ(f.view.displayRequests, requests + 1);
    EXPECT_DOUBLE_EQ(f.view.sceneTime, 1.25);
}

TEST(WorkspaceDeviceSceneCoordinator, NestedRenderUpdatesRequestOneFrame) {
    CoordinatorFixture f;
    f.make();
    f.view.draw();
    const int requests = f.view.displayRequests;
    // Two begins bring the depth to 2. The first end lowers it to 1 and must stay silent; the
    // second reaches 0 and sends the two requests made in between as one.
    f.coordinator->beginRenderUpdate();
    f.coordinator->beginRenderUpdate();
    f.coordinator->requestDisplay();
    f.coordinator->refreshRenderState();
    f.coordinator->endRenderUpdate();
    EXPECT_EQ(f.view.displayRequests, requests);
    f.coordinator->endRenderUpdate();
    EXPECT_EQ(f.view.displayRequests, requests + 1);
    // An end too many must not take the depth below 0, or the next begin would only bring it back
    // to 0 and its requests would not be held together.
    f.coordinator->endRenderUpdate();  // at depth 0: nothing
    EXPECT_EQ(f.view.displayRequests, requests + 1);
}

TEST(WorkspaceDeviceSceneCoordinator, CameraInteractionLowersTheSampleCountAndDrawsContinuously) {
    CoordinatorFixture f;
    f.make();
    EXPECT_EQ(f.view.samples, engine::Multisampling::x4);
    EXPECT_FALSE(f.view.continuous);
    // The flag drives both settings, and both must return when it clears: a view left continuous
    // would go on drawing an idle scene, and one left at x2 would keep rougher edges.
    f.inputs.isCameraInteracting = true;
    f.update();
    EXPECT_EQ(f.view.samples, engine::Multisampling::x2);
    EXPECT_TRUE(f.view.continuous);
    f.inputs.isCameraInteracting = false;
    f.update();
    EXPECT_EQ(f.view.samples, engine::Multisampling::x4);
    EXPECT_FALSE(f.view.continuous);
}

TEST(WorkspaceDeviceSceneCoordinator, HitTestsFindTheDeviceUnderAPoint) {
    CoordinatorFixture f;
    f.inputs.devices = {device("left", -1), device("right", 1)};
    f.make();
    // The devices stand at -1 and 1 in the document, so their centres are at -10 and 10 in the
    // scene, the space this helper projects from.
    const auto left = f.screenPoint({-10, 0, 0});
    const auto right = f.screenPoint({10, 0, 0});
    EXPECT_EQ(f.coordinator->deviceInstanceID(left), "left");
    EXPECT_EQ(f.coordinator->deviceInstanceID(right), "right");
    EXPECT_EQ(f.coordinator->deviceInstanceID({2, 2}), std::nullopt);
    // A NaN coordinate and a point left of the view must give no device. NaN needs a check of its
    // own, as it compares false with both edges of a range.
    EXPECT_EQ(f.coordinator->deviceInstanceID({NAN, 10}), std::nullopt);
    EXPECT_EQ(f.coordinator->deviceInstanceID({-5, 10}), std::nullopt);

    // A drop in empty space goes to the nearest listed device; a device not listed is skipped.
    EXPECT_EQ(f.coordinator->screenMediaDropTarget({2, 300}, {"left", "right"}), "left");
    // The point lies right on the left device, yet the list allows the right one alone. The list
    // is applied before a direct hit can win.
    EXPECT_EQ(f.coordinator->screenMediaDropTarget(left, {"right"}), "right");

    const auto distance = f.coordinator->focusDistance(left);
    ASSERT_TRUE(distance);
    // The ray meets the front of the glass (z = 0.525) first.
    const engine::Vector3 eye = f.coordinator->cameraNode().worldPosition();
    const engine::Vector3 target{-10, 0, 0};
    // Finds the point on the line from the eye to the target where z is 0.525. With an eye at z =
    // 50 the factor is (0.525 - 50) / (0 - 50) = 0.9895, so the point lies just short of the
    // target.
    const engine::Vector3 front = eye + (target - eye) * ((0.525f - eye.z) / (target.z - eye.z));
    // Focus distance is given in document units, hence the division by 10. Measuring to the
    // device's centre instead of its glass would miss the tolerance.
    EXPECT_NEAR(*distance, (front - eye).length() / 10, 1e-3);
    // Empty space has no focus distance. The result is empty rather than 0, which would be a
    // distance to focus at.
    EXPECT_EQ(f.coordinator->focusDistance({2, 2}), std::nullopt);
}

TEST(WorkspaceDeviceSceneCoordinator, TheGizmoNeedsTwoDevicesAndASelection) {
    CoordinatorFixture f;
    f.inputs.devices = {device("a")};
    f.inputs.selectedDeviceInstanceID = "a";
    f.make();
    EXPECT_EQ(f.coordinator->transformGizmoNode(), nullptr);
    // The selection was there from the start, so the second device alone brings the gizmo up.
    f.inputs.devices.push_back(device("b", 1.2));
    f.update();
    ASSERT_NE(f.coordinator->transformGizmoNode(), nullptr);
    EXPECT_EQ(f.coordinator->transformGizmoNode()->position,
              f.coordinator->deviceNode("a")->position);
    EXPECT_FALSE(f.coordinator->transformGizmoNode()->isHidden);
    // A click on the gizmo counts as a click on the selected device.
    const auto gizmo = f.coordinator->transformGizmoNode();
    // The point 0.9 along the gizmo's own Y axis is turned into world space, which the null node
    // stands for, and then projected to the screen. Local coordinates keep the test free of the
    // gizmo's place and scale.
    const auto tip = f.screenPoint(gizmo->convertPositionTo({0, 0.9f, 0}, nullptr));
    EXPECT_TRUE(f.coordinator->updateDeviceTransformHover(tip));
    EXPECT_EQ(f.coordinator->hoveredHandle(), WorkspaceDeviceTransformHandle::translateY);
    // Without this rule, pressing a handle that reaches past its device would count as a click on
    // empty space or on the device behind.
    EXPECT_EQ(f.coordinator->deviceInstanceID(tip), "a");
    f.inputs.selectedDeviceInstanceID.reset();
    f.update();
    EXPECT_EQ(f.coordinator->transformGizmoNode(), nullptr);
}

// Sets up what the gizmo needs, two devices and a selection. The view is made in the constructor,
// so a test can ask for a handle point at once.
struct DragFixture : CoordinatorFixture {
    DragFixture() {
        inputs.devices = {device("a"), device("b", 1.5)};
        inputs.selectedDeviceInstanceID = "a";
        make();
    }
    // Takes a point in the gizmo's own space and returns where it is on screen. It needs a gizmo
    // on show, because the node is used without a null check.
    engine::Vector2 handlePoint(engine::Vector3 local) {
        return screenPoint(coordinator->transformGizmoNode()->convertPositionTo(local, nullptr));
    }
};

TEST(WorkspaceDeviceSceneCoordinator, DraggingTheXArrowMovesAlongX) {
    DragFixture f;
    const auto start = f.handlePoint({0.9f, 0, 0});
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(start));
    // One document unit along X on screen, twice, plus a perpendicular wobble that is ignored.
    const auto unit = f.screenPoint({10, 0, 0});
    const auto origin = f.screenPoint({0, 0, 0});
    // The screen vector of one document unit along X: its ends are 10 scene units apart.
    const engine::Vector2 d{unit.x - origin.x, unit.y - origin.y};
    // Twice d plus 0.3 of the vector at right angles to it. With d = (40, 0) this gives (80, 12);
    // projected onto d that is 80 / 40 = 2 units, and the 12 drops out.
    const engine::Vector2 translation{2 * d.x - 0.3f * d.y, 2 * d.y + 0.3f * d.x};
    const auto preview = f.coordinator->previewDeviceTransformInteraction(translation);
    ASSERT_TRUE(preview);
    EXPECT_NEAR(preview->transform.position.x, 2, 1e-3);
    EXPECT_NEAR(preview->transform.position.y, 0, 1e-3);
    // The preview moves the node at once, in scene units, while the returned transform stays in
    // document units: 20 against 2.
    EXPECT_NEAR(f.coordinator->deviceNode("a")->position.x, 20, 1e-2);
    EXPECT_NE(f.coordinator->deviceContainerNode().childNode("MirelTransformBaselineGuide", false),
              nullptr);

    // Ending hands back what is to be saved and keeps it as a pending preview. The guide belongs
    // to the drag itself and goes now, without waiting for the save.
    const auto pending = f.coordinator->endDeviceTransformInteraction();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->instanceID, "a");
    EXPECT_EQ(f.coordinator->deviceContainerNode().childNode("MirelTransformBaselineGuide", false),
              nullptr);
    // While the save runs the device keeps its dragged place.
    f.inputs.timelineTime = 0.5;
    // The inputs still hold the old transform here. Without the pending preview this update would
    // put the device back to 0 until the save arrived.
    f.update();
    EXPECT_NEAR(f.coordinator->deviceNode("a")->position.x, 20, 1e-2);
    // The saved document arrives.
    f.inputs.devices[0].transform = pending->transform;
    f.inputs.transformTimelinePresentation.documentRevision = 1;
    f.update();
    // Reported after the saved document is in the inputs, so dropping the preview uncovers the
    // same place. In the reverse order the old transform would show in between.
    f.coordinator->deviceTransformCommitDidFinish(true);
    EXPECT_FALSE(f.coordinator->pendingPreview());
    EXPECT_NEAR(f.coordinator->deviceNode("a")->position.x, 20, 1e-2);
}

TEST(WorkspaceDeviceSceneCoordinator, AFailedSaveReturnsTheDeviceToItsDocumentTransform) {
    DragFixture f;
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(f.handlePoint({0, 0.9f, 0})));
    // Screen y grows downwards, so a drag of -80 moves the device up.
    ASSERT_TRUE(f.coordinator->previewDeviceTransformInteraction({0, -80}));
    ASSERT_TRUE(f.coordinator->endDeviceTransformInteraction());
    EXPECT_GT(f.coordinator->deviceNode("a")->position.y, 1);
    // No new document came, so dropping the preview falls back to the inputs, where y is still 0.
    f.coordinator->deviceTransformCommitDidFinish(false);
    EXPECT_FLOAT_EQ(f.coordinator->deviceNode("a")->position.y, 0);
    EXPECT_FALSE(f.coordinator->pendingPreview());
}

TEST(WorkspaceDeviceSceneCoordinator, RotatingWithTheZArcTurnsAboutZ) {
    DragFixture f;
    // Cosine and sine are equal at 45 degrees, so (c, c, 0) with c = 0.7071 * 0.72 = 0.509 lies
    // 0.72 from the centre, on the arc and away from the arrows on the axes.
    const float c = std::cos(std::numbers::pi_v<float> / 4) * 0.72f;
    const auto start = f.handlePoint({c, c, 0});
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(start));
    // Drag a quarter turn around the pivot (counter-clockwise as seen).
    const auto pivot = f.screenPoint({0, 0, 0});
    const engine::Vector2 from{start.x - pivot.x, start.y - pivot.y};
    // A quarter turn where y grows downwards: (40, -40), up and to the right of the pivot, becomes
    // (-40, -40), up and to the left. The preview is given the way between them, here (-80, 0).
    const engine::Vector2 to{from.y, -from.x};
    const auto preview =
        f.coordinator->previewDeviceTransformInteraction({to.x - from.x, to.y - from.y});
    ASSERT_TRUE(preview && preview->rotationRadians);
    // The size of the turn is checked and not its sign.
    EXPECT_NEAR(std::abs(*preview->rotationRadians), std::numbers::pi / 2, 0.05);
    EXPECT_NE(f.coordinator->transformGizmoNode()->childNode("MirelTransformRotationGuide", false),
              nullptr);
    f.coordinator->cancelDeviceTransformInteraction();
    // A w of 1 is the quaternion of no rotation, so cancelling has taken the turn back. The end
    // that follows finds no session and returns nothing to save.
    EXPECT_FLOAT_EQ(f.coordinator->deviceNode("a")->orientation.w, 1);
    EXPECT_FALSE(f.coordinator->endDeviceTransformInteraction());
}

TEST(WorkspaceDeviceSceneCoordinator, ADragThatEndsWhereItBeganSavesNothing) {
    DragFixture f;
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(f.handlePoint({0.9f, 0, 0})));
    // Ends without any preview, as a plain click on a handle does. The second round does preview,
    // but by zero; neither may lead to a save.
    EXPECT_FALSE(f.coordinator->endDeviceTransformInteraction());
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(f.handlePoint({0.9f, 0, 0})));
    f.coordinator->previewDeviceTransformInteraction({0, 0});
    EXPECT_FALSE(f.coordinator->endDeviceTransformInteraction());
    // Selecting another device during a drag cancels it.
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(f.handlePoint({0.9f, 0, 0})));
    // Moves the device first, so that the later check for 0 shows the cancel undoing a real
    // change.
    f.coordinator->previewDeviceTransformInteraction({60, 0});
    f.inputs.selectedDeviceInstanceID = "b";
    f.update();
    EXPECT_FALSE(f.coordinator->transformSession());
    // Back to 0 with no pending preview: a cancelled drag is not saved on the way out. The gizmo
    // then follows the new selection.
    EXPECT_FLOAT_EQ(f.coordinator->deviceNode("a")->position.x, 0);
    EXPECT_EQ(f.coordinator->transformGizmoNode()->position,
              f.coordinator->deviceNode("b")->position);
}

// A document that holds nothing but its revision, the value a playback frame is matched by.
scene::SceneDocument documentAt(std::int64_t revision) {
    scene::SceneDocument document;
    document.revision = revision;
    return document;
}

TEST(WorkspaceDeviceSceneCoordinator, PlaybackFramesApplyOnlyToThePresentedRevision) {
    CoordinatorFixture f;
    f.inputs.transformTimelinePresentation.documentRevision = 3;
    f.make();
    // The inputs present revision 3. A frame of revision 4 is refused even though it is newer,
    // since the devices on show belong to the older document.
    EXPECT_FALSE(f.coordinator->applyPlaybackFrame(documentAt(4), 1, true, 10));
    EXPECT_FALSE(f.coordinator->applyPlaybackFrame(documentAt(3), NAN, true, 10));
    EXPECT_TRUE(f.coordinator->applyPlaybackFrame(documentAt(3), 1, true, 10));
    EXPECT_TRUE(f.coordinator->isDirectPlaybackActive());
    EXPECT_DOUBLE_EQ(f.view.sceneTime, 1);
    // Playback frames are drawn on demand, one by one.
    EXPECT_FALSE(f.view.continuous);
    // While playing, view updates keep the playback's camera.
    f.inputs.isPlaying = true;
    // The new field of view arrives while playback drives the camera, so it must wait. It takes
    // effect below, once playback has ended and an update says so.
    f.inputs.camera.fieldOfViewDegrees = 20;
    f.update();
    EXPECT_NE(f.coordinator->presentedCamera().fieldOfViewDegrees, 20);
    // A pause frame that is refused still ends direct playback.
    EXPECT_FALSE(f.coordinator->applyPlaybackFrame(documentAt(3), NAN, false, std::nullopt));
    EXPECT_FALSE(f.coordinator->isDirectPlaybackActive());
    f.inputs.isPlaying = false;
    f.update();
    EXPECT_EQ(f.coordinator->presentedCamera().fieldOfViewDegrees, 20);
}

TEST(WorkspaceDeviceSceneCoordinator, TearDownReleasesEverythingAndAFreshViewReappliesIt) {
    CoordinatorFixture f;
    f.inputs.devices = {device("a"), device("b", 1)};
    f.inputs.selectedDeviceInstanceID = "a";
    f.make();
    f.coordinator->tearDown();
    EXPECT_TRUE(f.coordinator->deviceContainerNode().children().empty());
    EXPECT_FALSE(f.coordinator->viewProjection());
    // The inputs do not change from here on, so the one further application shows that tear-down
    // forgot what had been applied. Otherwise the new view would count as up to date and stay
    // empty.
    const auto applications = f.coordinator->sceneStateApplicationCount();
    f.make();
    EXPECT_EQ(f.coordinator->sceneStateApplicationCount(), applications + 1);
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
}

// A canvas built again after tear-down has nothing to show in between and reports its first
// load to the status it was given.
TEST(WorkspaceDeviceSceneCoordinator, ACanvasBuiltAgainAfterTearDownReportsItsFirstLoad) {
    CoordinatorFixture f;
    WorkspaceInitialResourceLoadStatus status(f.scheduler, nullptr);
    status.prepareInitialAudioWaveform(std::nullopt);
    f.coordinator->setStatusObjects(nullptr, &status);
    f.inputs.devices = {device("a")};
    f.coordinator->makeView(f.view, f.inputs);  // the model is still loading
    // Tear-down comes while the first load is running. That load must not count as the initial
    // one, or the status would end before the rebuilt canvas has a model.
    f.coordinator->tearDown();
    EXPECT_EQ(f.coordinator->scene().pointOfView(), nullptr);
    f.make();
    EXPECT_NE(f.coordinator->scene().pointOfView(), nullptr);
    f.scheduler.drain();
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
    // Preparation ends only if the second canvas reports its load, so a status dropped in
    // tear-down would leave this true.
    EXPECT_FALSE(status.isPreparingInitialResources());
}

// Records the playback host time each screen update is given.
class HostTimeRecorder final : public WorkspaceDeviceScreenPresenting {
public:
    explicit HostTimeRecorder(std::vector<std::optional<double>>& seen) : seen_(seen) {}
    bool update(const scene::SceneDeviceInstance&, const std::optional<std::filesystem::path>&,
                const std::map<std::string, scene::SceneBackgroundAssetRecord>&, double, bool,
                std::optional<double> playbackHostTime, bool,
                const std::map<std::string, double>&) override {
        // An empty host time is recorded too, because being given none is one of the two results
        // the test looks for.
        seen_.push_back(playbackHostTime);
        return false;
    }
    bool isCurrentPresentationSettled() const override { return true; }
    bool isBusy() const override { return false; }
    void reset() override {}

private:
    std::vector<std::optional<double>>& seen_;
};

// Screens follow the playback frames' host time only while those frames drive the scene; an
// update that says "playing" without them gives the screens no host time.
// While playback frames drive the scene, a write from outside adopted mid-drag (a new revision)
// leaves the drag open and a drag's save in flight shown, as it does when paused.
TEST(WorkspaceDeviceSceneCoordinator, ADragDuringPlaybackGoesOnAcrossANewRevision) {
    DragFixture f;
    f.inputs.transformTimelinePresentation.documentRevision = 3;
    // Brings the coordinator to revision 3 before the frame of that revision is applied; otherwise
    // the frame would be refused.
    f.update();
    ASSERT_TRUE(f.coordinator->applyPlaybackFrame(documentAt(3), 1, true, 10));
    f.inputs.isPlaying = true;
    f.update();
    ASSERT_TRUE(f.coordinator->beginDeviceTransformInteraction(f.handlePoint({0, 0.9f, 0})));
    ASSERT_TRUE(f.coordinator->previewDeviceTransformInteraction({0, -80}));
    // Kept in scene units. The inputs hold y = 0 for this device throughout, so a node at this
    // height can only come from the drag.
    const float dragged = f.coordinator->deviceNode("a")->position.y;
    ASSERT_GT(dragged, 1);

    // The outside write touches the other device alone. Its new revision must not end the drag,
    // even though the frame driving playback still belongs to revision 3.
    f.inputs.devices[1].transform.position.z = 0.25;
    f.inputs.transformTimelinePresentation.documentRevision = 4;
    f.update();
    ASSERT_TRUE(f.coordinator->transformSession());
    EXPECT_NEAR(f.coordinator->deviceNode("a")->position.y, dragged, 1e-3);
    const auto pending = f.coordinator->endDeviceTransformInteraction();
    ASSERT_TRUE(pending);

    // A second write arrives before the save is reported as finished. It does not carry the
    // dragged transform, so dropping the pending preview here would make the device jump back.
    f.inputs.devices[1].transform.position.z = 0.5;
    f.inputs.transformTimelinePresentation.documentRevision = 5;
    f.update();
    ASSERT_TRUE(f.coordinator->pendingPreview());
    EXPECT_NEAR(f.coordinator->deviceNode("a")->position.y, dragged, 1e-3);
}

TEST(WorkspaceDeviceSceneCoordinator, ScreensGetThePlaybackHostTimeOnlyDuringDirectPlayback) {
    CoordinatorFixture f;
    std::vector<std::optional<double>> seen;
    WorkspaceDeviceSceneServices services;
    services.scheduler = &f.scheduler;
    services.assetLoader = &f.loader;
    services.makeScreenState = [&seen](DeviceScreenInstallation&, std::function<void()>) {
        return std::make_unique<HostTimeRecorder>(seen);
    };
    // Replaces the fixture's coordinator before any view is made, so the device's screen is built
    // by the factory above.
    f.coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    f.inputs.devices = {device("a")};
    f.inputs.transformTimelinePresentation.documentRevision = 3;
    f.make();
    ASSERT_NE(f.coordinator->deviceNode("a"), nullptr);

    ASSERT_TRUE(f.coordinator->applyPlaybackFrame(documentAt(3), 1, true, 10));
    f.inputs.isPlaying = true;
    // Clears what building the canvas and the playback frame recorded, so the last entry comes
    // from the update below.
    seen.clear();
    f.update();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::optional<double>(10));

    // A refused pause frame ends direct playback; a later "playing" update has no host time.
    EXPECT_FALSE(f.coordinator->applyPlaybackFrame(documentAt(4), 1, false, std::nullopt));
    seen.clear();
    // The time has to change: an update with unchanged inputs applies nothing, and the screen
    // would not be called at all.
    f.inputs.timelineTime = 1.5;
    f.update();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::nullopt);
}

// A screen playing a video: its state changes on its own, now and then with a new picture.
class PlayingScreen final : public WorkspaceDeviceScreenPresenting {
public:
    bool update(const scene::SceneDeviceInstance&, const std::optional<std::filesystem::path>&,
                const std::map<std::string, scene::SceneBackgroundAssetRecord>&, double, bool,
                std::optional<double>, bool, const std::map<std::string, double>&) override {
        return false;
    }
    bool isCurrentPresentationSettled() const override { return settled; }
    bool isBusy() const override { return false; }
    // Reads the flag and clears it in one step, so one new picture is reported once and does not
    // draw a frame at every later tick.
    bool takePictureChange() override { return std::exchange(pictureChanged, false); }
    void reset() override {}

    bool settled = true;
    bool pictureChanged = false;
    // The coordinator's callback. The test calls it to play the part of a video whose state
    // changes by itself.
    std::function<void()> stateDidChange;
};

// While playing, a still scene is drawn once per new picture: the display ticks alone and the
// screen's changes of state ask for no frame; what moves is drawn at every tick.
TEST(WorkspaceDeviceSceneCoordinator, PlaybackDrawsAStillSceneOnlyWhenItsPictureChanges) {
    CoordinatorFixture f;
    PlayingScreen* screen = nullptr;
    WorkspaceDeviceSceneServices services;
    services.scheduler = &f.scheduler;
    services.assetLoader = &f.loader;
    services.makeScreenState = [&screen](DeviceScreenInstallation&,
                                         std::function<void()> didChange) {
        auto made = std::make_unique<PlayingScreen>();
        made->stateDidChange = std::move(didChange);
        // The pointer is taken before ownership passes to the coordinator. It is for the test's
        // use and holds while the device's screen exists.
        screen = made.get();
        return made;
    };
    f.coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    f.inputs.devices = {device("a")};
    f.inputs.transformTimelinePresentation.documentRevision = 3;
    f.make();
    ASSERT_NE(screen, nullptr);

    // The frames each call asks for, from a drawn canvas.
    const auto framesAskedBy = [&](const auto& call) {
        // Starts from a drawn canvas, as a request still waiting from an earlier step would blur
        // which call asked for the frame.
        f.view.draw();
        const int before = f.view.displayRequests;
        call();
        return f.view.displayRequests - before;
    };
    double time = 1;
    const auto ticks = [&](const scene::SceneDocument& document, int count) {
        int frames = 0;
        for (int tick = 0; tick < count; ++tick) {
            // The time lives outside the lambda, so it goes on rising from one group of ticks to
            // the next. A tick is a 60th of a second, and the host time stays 10 ahead.
            time += 1.0 / 60;
            frames += framesAskedBy([&] {
                EXPECT_TRUE(f.coordinator->applyPlaybackFrame(document, time, true, time + 10));
            });
        }
        return frames;
    };
    const scene::SceneDocument still = documentAt(3);
    EXPECT_EQ(ticks(still, 1), 1);  // playing starts
    EXPECT_EQ(ticks(still, 30), 0);
    // The state changed but the picture did not, so no frame is asked for. With the flag set, the
    // same callback asks for one.
    EXPECT_EQ(framesAskedBy([&] { screen->stateDidChange(); }), 0);
    screen->pictureChanged = true;
    EXPECT_EQ(framesAskedBy([&] { screen->stateDidChange(); }), 1);
    EXPECT_EQ(ticks(still, 5), 0);

    // The camera moves once: one frame. Exposure adaptation follows the time: every tick.
    scene::SceneCameraSettings camera = scene::SceneCameraProjection::settings(still);
    camera.fieldOfViewDegrees += 10;
    // Built from the still document, so it keeps revision 3 and its frames are accepted.
    const scene::SceneDocument moved = scene::SceneCameraProjection::applying(camera, still);
    EXPECT_EQ(ticks(moved, 1), 1);
    EXPECT_EQ(ticks(moved, 5), 0);
    // With motion blur the frame after a move is drawn too, or the last move's blur stays.
    camera.lensEffects.motionBlur.enabled = true;
    camera.lensEffects.motionBlur.intensity = 0.5;
    const scene::SceneDocument blurred = scene::SceneCameraProjection::applying(camera, still);
    // The camera stands where it stood; turning the blur on is the change that costs this frame.
    EXPECT_EQ(ticks(blurred, 1), 1);
    camera.fieldOfViewDegrees -= 10;
    const scene::SceneDocument blurredMoved = scene::SceneCameraProjection::applying(camera, still);
    EXPECT_EQ(ticks(blurredMoved, 1), 1);
    // The same document again. The camera has stopped, but this extra frame replaces the picture
    // still blurred by the move; after it the scene is still and the next five ticks draw nothing.
    EXPECT_EQ(ticks(blurredMoved, 1), 1);
    EXPECT_EQ(ticks(blurredMoved, 5), 0);
    camera.lensEffects.motionBlur.enabled = false;
    camera.lensEffects.hdr.enabled = true;
    camera.lensEffects.hdr.exposureAdaptationEnabled = true;
    // With the blur off, adaptation alone makes all five ticks draw, though the document is the
    // same at each of them.
    EXPECT_EQ(ticks(scene::SceneCameraProjection::applying(camera, still), 5), 5);

    // Pausing draws the paused scene.
    EXPECT_EQ(
        framesAskedBy([&] { f.coordinator->applyPlaybackFrame(still, time, false, std::nullopt); }),
        1);
}

// Under the loading overlay a screen that settles with nothing new to show (its video failed)
// still asks for a frame: the overlay waits for one showing the settled scene.
TEST(WorkspaceDeviceSceneCoordinator, AScreenSettlingWithoutAPictureIsDrawnUnderTheOverlay) {
    CoordinatorFixture f;
    PlayingScreen* screen = nullptr;
    WorkspaceDeviceSceneServices services;
    services.scheduler = &f.scheduler;
    services.assetLoader = &f.loader;
    services.makeScreenState = [&screen](DeviceScreenInstallation&,
                                         std::function<void()> didChange) {
        auto made = std::make_unique<PlayingScreen>();
        // Starts unsettled, so the scene stays unsettled even after the model is installed.
        made->settled = false;
        made->stateDidChange = std::move(didChange);
        screen = made.get();
        return made;
    };
    f.coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    WorkspaceInitialResourceLoadStatus status(f.scheduler, nullptr);
    status.prepareInitialAudioWaveform(std::nullopt);
    f.coordinator->setStatusObjects(nullptr, &status);
    // Tells the coordinator that someone waits for the first settled frame. This is what makes a
    // change without a new picture worth drawing.
    f.coordinator->setInitialSettledFrameAwaited(true);
    f.inputs.devices = {device("a")};
    f.make();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(f.coordinator->isInitialSceneSettled());
    f.view.draw();
    const int before = f.view.displayRequests;
    // The picture flag stays false. During plain playback this callback would ask for nothing, but
    // here the overlay would then wait for a frame that never comes.
    screen->settled = true;
    screen->stateDidChange();
    ASSERT_TRUE(f.coordinator->isInitialSceneSettled());
    EXPECT_EQ(f.view.displayRequests, before + 1);
    f.view.draw();
    // Confirms that the settled frame was shown. Preparation ends after this, once the scheduler
    // has run what is left.
    f.coordinator->initialSettledFramePresented();
    f.scheduler.drain();
    EXPECT_FALSE(status.isPreparingInitialResources());
}

// A screen whose paused video has not yet shown the presented time.
class AwaitingScreen final : public WorkspaceDeviceScreenPresenting {
public:
    bool update(const scene::SceneDeviceInstance&, const std::optional<std::filesystem::path>&,
                const std::map<std::string, scene::SceneBackgroundAssetRecord>&, double, bool,
                std::optional<double>, bool, const std::map<std::string, double>&) override {
        return false;
    }
    bool isCurrentPresentationSettled() const override { return true; }
    // Settled and awaiting are separate answers: the first lets loading finish, the second asks
    // the canvas to keep its previous picture. Giving true for both leaves the overlay as the one
    // thing that decides.
    bool isAwaitingVideoFrame() const override { return true; }
    bool isBusy() const override { return false; }
    void reset() override {}
};

// The canvas keeps its previous picture for a screen video still seeking, but not while the
// loading overlay covers it: the frames drawn under it ready the devices' resources.
TEST(WorkspaceDeviceSceneCoordinator, NothingIsHeldBackUnderTheLoadingOverlay) {
    CoordinatorFixture f;
    WorkspaceDeviceSceneServices services;
    services.scheduler = &f.scheduler;
    services.assetLoader = &f.loader;
    services.makeScreenState = [](DeviceScreenInstallation&, std::function<void()>) {
        return std::make_unique<AwaitingScreen>();
    };
    f.coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    WorkspaceInitialResourceLoadStatus status(f.scheduler, nullptr);
    status.prepareInitialAudioWaveform(std::nullopt);
    f.coordinator->setStatusObjects(nullptr, &status);
    f.inputs.devices = {device("a")};
    f.make();  // the model installed; the overlay stays for its minimum time
    ASSERT_NE(f.coordinator->deviceNode("a"), nullptr);
    ASSERT_TRUE(status.isPreparingInitialResources());
    // The screen says it is waiting, yet nothing is held back. Holding frames here would stop the
    // very drawing that readies the devices.
    EXPECT_FALSE(f.coordinator->isAwaitingScreenFrames());
    f.scheduler.drain();
    ASSERT_FALSE(status.isPreparingInitialResources());
    // The screen's answer has not changed; the end of the preparation alone turns the result to
    // true.
    EXPECT_TRUE(f.coordinator->isAwaitingScreenFrames());
}

}  // namespace
}  // namespace mirel::canvas
