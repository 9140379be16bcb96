/*
 * Tests the render status of a device, the initial-load status behind the loading overlay, and the
 * transform gizmo with its maths. Both statuses take their time from FakeClock and their turns
 * from ManualWorkScheduler, so a test decides when each report is applied. runReady applies queued
 * reports but leaves delayed work waiting; drain runs the delayed work too, whatever the clock
 * reads. The gizmo and maths tests call static functions and need neither.
 */
#include <gtest/gtest.h>

#include "Canvas/Background/ManualWorkScheduler.h"
#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformGizmo.h"
#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformMath.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {
namespace {

using Clock = std::chrono::steady_clock;

// The returned function captures this, so the clock has to stay in place and outlive the status
// that reads it; each test declares it before the status.
struct FakeClock {
    Clock::time_point now{};
    std::function<Clock::time_point()> function() {
        return [this] { return now; };
    }
};

TEST(WorkspaceDeviceRenderStatus, AQuickLoadStaysLoadingForTheMinimumTimeAndFailuresShowAtOnce) {
    ManualWorkScheduler scheduler;
    FakeClock clock;
    WorkspaceDeviceRenderStatus status(scheduler, clock.function());
    const WorkspaceDeviceRenderKey key{"phone", {}, {}, {}};
    status.beginLoading("a", key, 1);
    EXPECT_FALSE(status.state("a"));  // applied one turn later
    scheduler.runReady();
    EXPECT_EQ(status.state("a")->phase, WorkspaceDeviceRenderState::Phase::loading);

    // Cleared at 100 ms, the load is 350 ms short of the 0.45 s minimum, so runReady leaves the
    // clear as one delayed item and the state stays.
    clock.now += std::chrono::milliseconds(100);
    status.clear("a", key, 1);
    scheduler.runReady();
    EXPECT_TRUE(status.state("a"));  // held until 0.45 s after the start
    ASSERT_EQ(scheduler.delayed.size(), 1u);
    scheduler.drain();
    EXPECT_FALSE(status.state("a"));

    // Token 2 marks a second load under the same key. Its failure also comes after 100 ms but
    // shows on the next turn, without the hold a clear gets.
    status.beginLoading("a", key, 2);
    clock.now += std::chrono::milliseconds(100);
    status.markFailed("a", key, 2);
    scheduler.runReady();
    EXPECT_EQ(status.state("a")->phase, WorkspaceDeviceRenderState::Phase::failed);
    // A report of an older load changes nothing.
    status.clear("a", key, 1);
    scheduler.drain();
    EXPECT_TRUE(status.state("a"));
}

TEST(WorkspaceDeviceRenderStatus, ABeginWhileAnOlderClearWaitsKeepsTheNewLoad) {
    ManualWorkScheduler scheduler;
    FakeClock clock;
    WorkspaceDeviceRenderStatus status(scheduler, clock.function());
    const WorkspaceDeviceRenderKey key{"phone", {}, {}, {}};
    // All three reports are made before a turn runs. The clear carries token 1, so it must not
    // remove the load begun with token 2.
    status.beginLoading("a", key, 1);
    status.clear("a", key, 1);
    status.beginLoading("a", key, 2);
    scheduler.drain();
    ASSERT_TRUE(status.state("a"));
    EXPECT_EQ(status.state("a")->token, 2u);
}

TEST(WorkspaceInitialResourceLoadStatus, TheOverlayStaysForTheMinimumTimeAndUntilBothAreSettled) {
    ManualWorkScheduler scheduler;
    FakeClock clock;
    WorkspaceInitialResourceLoadStatus status(scheduler, nullptr, clock.function());
    // Passing nullopt leaves no waveform to wait for, so the scene is the one part still
    // unsettled.
    status.prepareInitialAudioWaveform(std::nullopt);
    clock.now += std::chrono::milliseconds(200);
    status.setSceneResourcesSettled(true);
    scheduler.runReady();
    EXPECT_TRUE(status.isPreparingInitialResources());
    // Unsettled again before the minimum time: the pending completion is dropped.
    status.setSceneResourcesSettled(false);
    // The drain would run a completion left from the first settle even with the clock still at 200
    // ms, so the overlay staying up shows it was dropped.
    scheduler.drain();
    EXPECT_TRUE(status.isPreparingInitialResources());
    clock.now += std::chrono::seconds(3);
    status.setSceneResourcesSettled(true);
    scheduler.runReady();
    EXPECT_FALSE(status.isPreparingInitialResources());
    // Done for good.
    status.setSceneResourcesSettled(false);
    scheduler.drain();
    EXPECT_FALSE(status.isPreparingInitialResources());
}

TEST(WorkspaceInitialResourceLoadStatus,
     ACanvasOnScreenKeepsTheOverlayUntilItShowsTheSettledScene) {
    ManualWorkScheduler scheduler;
    FakeClock clock;
    WorkspaceInitialResourceLoadStatus status(scheduler, nullptr, clock.function());
    status.prepareInitialAudioWaveform(std::nullopt);
    status.setSettledFramePresentationAwaited(true);
    clock.now += std::chrono::seconds(3);
    status.setSceneResourcesSettled(true);
    scheduler.drain();
    // Settled, past the minimum time, but the canvas still shows a frame of the loading scene.
    EXPECT_TRUE(status.isPreparingInitialResources());

    // A frame reported while the scene unsettles again (a device added while loading) no longer
    // counts once the scene settles anew.
    status.setSceneResourcesSettled(false);
    scheduler.drain();
    status.setSceneResourcesSettled(true);
    status.settledFramePresented();
    status.setSceneResourcesSettled(false);
    scheduler.drain();
    status.setSceneResourcesSettled(true);
    scheduler.drain();
    EXPECT_TRUE(status.isPreparingInitialResources());

    // A frame of the settled scene reported before its settlement is applied (a turn later) counts.
    status.setSceneResourcesSettled(false);
    scheduler.drain();
    status.setSceneResourcesSettled(true);
    status.settledFramePresented();
    EXPECT_TRUE(status.isPreparingInitialResources());
    scheduler.drain();
    EXPECT_FALSE(status.isPreparingInitialResources());
}

TEST(WorkspaceInitialResourceLoadStatus, ACanvasThatIsHiddenIsNotWaitedFor) {
    ManualWorkScheduler scheduler;
    FakeClock clock;
    WorkspaceInitialResourceLoadStatus status(scheduler, nullptr, clock.function());
    status.prepareInitialAudioWaveform(std::nullopt);
    status.setSettledFramePresentationAwaited(true);
    // No frame is reported in this test. Settling at time zero leaves the completion pending, and
    // lifting the wait before the drain lets it finish.
    status.setSceneResourcesSettled(true);
    scheduler.runReady();
    // Within the minimum time the canvas goes: the pending completion no longer waits for it.
    status.setSettledFramePresentationAwaited(false);
    clock.now += std::chrono::seconds(1);
    scheduler.drain();
    EXPECT_FALSE(status.isPreparingInitialResources());
}

TEST(WorkspaceDeviceTransformGizmo, HandlesAreFoundByNameAndStyledByHoverAndDrag) {
    using Handle = WorkspaceDeviceTransformHandle;
    auto root = WorkspaceDeviceTransformGizmo::makeNode();
    ASSERT_EQ(root->children().size(), 6u);
    engine::Node* yArrow = root->childNode("MirelTransformHandle:translateY", false);
    ASSERT_NE(yArrow, nullptr);
    // The invisible hit cylinder belongs to its arrow.
    EXPECT_EQ(WorkspaceDeviceTransformGizmo::handle(*yArrow->children().back()),
              Handle::translateY);
    // The right prefix is not enough: an unknown handle name after it gives nullopt.
    engine::Node unknown("MirelTransformHandle:spin");
    EXPECT_EQ(WorkspaceDeviceTransformGizmo::handle(unknown), std::nullopt);

    auto transparencyOf = [&](const char* name) {
        // The first part of each handle is drawn (arrow base or visible arc).
        const engine::Node* node = root->childNode(name, false);
        return node->children().front()->geometry->materials.front()->transparency;
    };
    // While translateX is dragged it stays at 1 and the others are multiplied by 0.32: translateZ
    // drops from 1 to 0.32 although hovered, and rotateY from 0.78 to 0.78 * 0.32 = 0.2496.
    WorkspaceDeviceTransformGizmo::updateAppearance(*root, Handle::translateZ, Handle::translateX);
    EXPECT_FLOAT_EQ(transparencyOf("MirelTransformHandle:translateX"), 1);
    EXPECT_FLOAT_EQ(transparencyOf("MirelTransformHandle:translateZ"), 0.32f);
    EXPECT_FLOAT_EQ(transparencyOf("MirelTransformHandle:rotateY"), 0.2496f);
    WorkspaceDeviceTransformGizmo::updateAppearance(*root, Handle::rotateY, std::nullopt);
    EXPECT_FLOAT_EQ(transparencyOf("MirelTransformHandle:rotateY"), 0.78f);
    EXPECT_FLOAT_EQ(transparencyOf("MirelTransformHandle:translateX"), 1);

    // At the full turn's density of 96, 0.1 radian would take about 1.5 segments; a short arc gets
    // 4 instead.
    EXPECT_EQ(WorkspaceDeviceTransformGizmo::rotationGuideSegmentCount(0.1f), 4);
    EXPECT_EQ(WorkspaceDeviceTransformGizmo::rotationGuideSegmentCount(6.2831853f), 96);
    const auto guide =
        WorkspaceDeviceTransformGizmo::rotationGuideGeometry(Handle::rotateZ, 0, 0.1f);
    // Four segments have five boundaries with two vertices each, so 10 positions; each segment is
    // two triangles, so 4 * 6 = 24 indices.
    EXPECT_EQ(guide->mesh().positions.size(), 10u);
    EXPECT_EQ(guide->mesh().elements.front().indices.size(), 24u);
}

TEST(WorkspaceDeviceTransformMath, NegatedRotationsAreTheSameTransform) {
    scene::SceneDeviceTransform a;
    // A quarter turn about Y, stored as x, y, z, w. Negating all four parts gives the same
    // rotation, so comparing part by part would wrongly tell a and b apart.
    a.rotation = {0, 0.7071067811865476, 0, 0.7071067811865476, {}};
    scene::SceneDeviceTransform b = a;
    b.rotation = {0, -0.7071067811865476, 0, -0.7071067811865476, {}};
    EXPECT_TRUE(WorkspaceDeviceTransformMath::approximatelyEqual(a, b));
    b.position.x = 2e-5;
    EXPECT_FALSE(WorkspaceDeviceTransformMath::approximatelyEqual(a, b));
    // A zero quaternion has no length to divide by, so identity is returned instead of NaN parts.
    EXPECT_EQ(WorkspaceDeviceTransformMath::normalizedQuaternion({0, 0, 0, 0}),
              engine::Quaternion::identity());
}

}  // namespace
}  // namespace mirel::canvas
