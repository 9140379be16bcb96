#include <gtest/gtest.h>

#include "Canvas/CanvasTestPixels.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientWorker.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Engine/Background.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {
namespace {

using mirel::testing::pixel;

// The engine draws the canvas's background contents as the canvas meant them: a sky cube map
// around the camera, a gradient raster upright over the frame.
struct Frame {
    engine::Scene scene;
    engine::Node* camera = nullptr;
    Frame() {
        auto node = engine::Node::make("camera");
        node->camera.emplace();
        node->camera->zNear = 0.1f;
        camera = &scene.root().addChild(std::move(node));
        scene.setPointOfView(camera);
    }
    engine::ImageData render() {
        engine::RenderRequest request;
        request.width = 16;
        request.height = 16;
        return renderer.renderImage(scene, request);
    }
    engine::Renderer renderer;
};

TEST(SceneContentsInEngineTest, SkyCubeMapSurroundsTheCamera) {
    WorkspaceSceneSkyTextureKey key;
    key.sunElevation = 0.75;  // 45 degrees up, towards -Z
    key.gamma = 0.45;
    WorkspaceSceneSkyFactory factory;
    const auto sky = factory.texture(key);
    ASSERT_TRUE(sky);
    Frame frame;
    frame.scene.background = engine::Background::ofCubeMap(sky->value);
    // Looking straight up: a blue zenith.
    frame.camera->orientation = engine::Quaternion::rotationBetween({0, 0, -1}, {0, 1, 0});
    const auto up = pixel(frame.render(), 8, 8);
    EXPECT_GT(up[2], up[0] + 20);
    // Looking at the sun: brighter than the zenith.
    frame.camera->orientation =
        engine::Quaternion::rotationBetween({0, 0, -1}, engine::Vector3{0, 1, -1}.normalized());
    const auto sun = pixel(frame.render(), 8, 8);
    EXPECT_GT(sun[0] + sun[1] + sun[2], up[0] + up[1] + up[2]);
}

TEST(SceneContentsInEngineTest, GradientRasterIsDrawnUpright) {
    scene::SceneBackgroundSettings settings;
    settings.mode = scene::SceneBackgroundMode::linear;
    settings.linear.startColor = {0, 0, 1, 1};  // top (document y runs down)
    settings.linear.endColor = {1, 0, 0, 1};    // bottom
    settings.linear.startPoint = {0.5, 0};
    settings.linear.endPoint = {0.5, 1};
    WorkspaceSceneBackgroundGradientWorker worker;
    const auto image = worker.image(settings, {16, 17});
    ASSERT_TRUE(image);
    Frame frame;
    frame.scene.background = engine::Background::ofImage(image);
    const auto rendered = frame.render();
    EXPECT_GT(pixel(rendered, 8, 0)[2], 200);   // top: blue
    EXPECT_GT(pixel(rendered, 8, 15)[0], 200);  // bottom: red
}

}  // namespace
}  // namespace mirel::canvas
