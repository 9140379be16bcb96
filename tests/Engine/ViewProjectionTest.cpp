/*
 * Checks how world points map to screen points and back for a camera placed in a scene, and how
 * the depth range is chosen. Most tests start from one fixture, change its camera or add geometry,
 * then build the projection, so such changes must come before `make` or `depthRange` is called.
 * Expected values come from plain trigonometry or from the placed shapes' extents. No GL context
 * is made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Engine/EngineTestSupport.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Shapes.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::engine {
namespace {

using testing::expectNear;

// The scene's tree holds the camera node, and `camera` is a plain pointer into it, so it must not
// be used once the scene is gone.
struct CameraScene {
    Scene scene;
    Node* camera = nullptr;

    CameraScene() {
        camera = &scene.root().addChild(Node::make("camera"));
        camera->camera = Camera{};
        camera->camera->fieldOfViewDegrees = 50;
        camera->camera->zNear = 0.5f;
        camera->camera->zFar = 200;
        camera->position = {3, 2, 10};
        camera->orientation = Quaternion::fromAxisAngle({0, 1, 0}, 0.3f);
        scene.setPointOfView(camera);
    }
};

TEST(ViewProjectionTest, ProjectAndUnprojectRoundTrip) {
    CameraScene fixture;
    const ViewProjection projection =
        ViewProjection::make(fixture.scene, *fixture.camera, 1280, 720);
    // The fixed seed repeats the same points on each run. Depth is not linear in distance: with
    // planes at 0.5 and 200, depth 0.99 lies only about 40 units away.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0, 1280);
    std::uniform_real_distribution<float> y(0, 720);
    std::uniform_real_distribution<float> depth(0.05f, 0.99f);
    for (int i = 0; i < 100; ++i) {
        const Vector3 screen{x(random), y(random), depth(random)};
        const Vector3 world = projection.unproject(screen);
        expectNear(projection.project(world), screen, 2e-3f);
    }
}

TEST(ViewProjectionTest, ScreenCentreLooksDownTheCameraAxis) {
    CameraScene fixture;
    const ViewProjection projection =
        ViewProjection::make(fixture.scene, *fixture.camera, 800, 600);
    const Vector3 forward = fixture.camera->convertVectorTo({0, 0, -1}, nullptr);
    const Vector3 ahead = fixture.camera->worldPosition() + forward * 7;
    const Vector3 p = projection.project(ahead);
    EXPECT_NEAR(p.x, 400, 1e-2f);
    EXPECT_NEAR(p.y, 300, 1e-2f);
    // Depth 0 is the near plane, 1 the far plane.
    EXPECT_NEAR(projection.project(fixture.camera->worldPosition() + forward * 0.5f).z, 0, 1e-4f);
    EXPECT_NEAR(projection.project(fixture.camera->worldPosition() + forward * 200).z, 1, 1e-4f);
    // Up on screen is smaller y; behind the camera is outside 0...1.
    const Vector3 up = fixture.camera->convertVectorTo({0, 1, 0}, nullptr);
    EXPECT_LT(projection.project(ahead + up).y, 300);
    // Dividing by a negative distance pushes the depth past 1 rather than below 0: 3 units behind
    // gives about 1.17.
    EXPECT_GT(projection.project(fixture.camera->worldPosition() - forward * 3).z, 1);
    const Ray ray = projection.ray({400, 300});
    expectNear(ray.direction, forward);
}

TEST(ViewProjectionTest, TopEdgeMatchesTheVerticalFieldOfView) {
    CameraScene fixture;
    // Clearing the turn and the offset lets the point below be written directly in camera space.
    fixture.camera->orientation = {};
    fixture.camera->position = {};
    const ViewProjection projection =
        ViewProjection::make(fixture.scene, *fixture.camera, 1000, 500);
    // Half of the fixture's 50 degrees, in radians. At distance 10 the top edge is 10 * tan(25°),
    // about 4.66, above the axis, whatever the viewport's width.
    const float half = 25 * 3.14159265358979f / 180;
    EXPECT_NEAR(projection.project({0, 10 * std::tan(half), -10}).y, 0, 1e-2f);
}

TEST(ViewProjectionTest, AutomaticDepthRangeEnclosesVisibleGeometry) {
    CameraScene fixture;
    fixture.camera->orientation = {};
    fixture.camera->position = {0, 0, 0};
    fixture.camera->camera->automaticallyAdjustsZRange = true;
    auto& near = fixture.scene.root().addChild(Node::make());
    near.geometry = shapes::box(2, 2, 2);
    near.position = {0, 0, -10};
    auto& far = fixture.scene.root().addChild(Node::make());
    far.geometry = shapes::sphere(5);
    far.position = {20, 0, -500};
    auto& behind = fixture.scene.root().addChild(Node::make());
    behind.geometry = shapes::box(1, 1, 1);
    behind.position = {0, 0, 50};

    const DepthRange range = fixture.scene.depthRange(*fixture.camera);
    // The box's front face is 9 away, so a larger near plane would cut it.
    EXPECT_LE(range.zNear, 9);
    EXPECT_GT(range.zNear, 1);
    // The sphere's centre is 500 deep and its radius 5, so it ends at 505, well past the camera's
    // own far plane of 200.
    EXPECT_GE(range.zFar, 505);
    EXPECT_LT(range.zFar, 600);
    far.isHidden = true;
    // Only the box ahead, ending at 11, counts now; the one 50 behind must not stretch the range.
    EXPECT_LT(fixture.scene.depthRange(*fixture.camera).zFar, 20);
    // Nothing in front: the camera's own planes.
    near.isHidden = true;
    EXPECT_EQ(fixture.scene.depthRange(*fixture.camera), (DepthRange{0.5f, 200}));
}

TEST(ViewProjectionTest, RejectsEmptyViewportsAndCameraLessNodes) {
    CameraScene fixture;
    EXPECT_THROW(ViewProjection::make(fixture.scene, *fixture.camera, 0, 100), EngineFailure);
    Node plain;
    EXPECT_THROW(ViewProjection::make(fixture.scene, plain, 100, 100), EngineFailure);
}

TEST(ViewProjectionTest, PointOfViewForgetsANodeThatLeftTheScene) {
    CameraScene fixture;
    EXPECT_EQ(fixture.scene.pointOfView(), fixture.camera);
    auto removed = fixture.camera->removeFromParent();
    EXPECT_EQ(fixture.scene.pointOfView(), nullptr);
}

TEST(ViewProjectionTest, FocalLengthFollowsFieldOfViewOnTheSensor) {
    Camera camera;
    camera.fieldOfViewDegrees = 60;
    // Half the sensor's height over the tangent of half the angle: 12 / tan(30°), about 20.78.
    EXPECT_NEAR(camera.focalLength(), 12 / std::tan(3.14159265f / 6), 1e-3f);
}

}  // namespace
}  // namespace mirel::engine
