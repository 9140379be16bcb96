/*
 * Checks how device nodes get their placement and their colour. Transforms are written onto nodes
 * with positions scaled to engine units, either directly or by looking nodes up by ID. A chosen
 * colour goes to materials picked by name within a device's tree, with some branches left out. The
 * last test renders a small image to show that the colour reaches the pixels.
 */
#include <gtest/gtest.h>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::canvas {
namespace {

using testing::addNode;
using testing::box;

TEST(DeviceNodeConfigurator, PlacesNodesByTransformAndLaterEvaluationsWin) {
    scene::SceneDeviceTransform transform;
    transform.position = {0.5, -1, 2, {}};
    transform.rotation = {0, 0, 2, 0, {}};  // not normalised here
    transform.scale = {2, 2, 2, {}};
    auto a = engine::Node::make("a");
    auto b = engine::Node::make("b");
    DeviceNodeConfigurator::applyTransform(transform, 10, *a);
    EXPECT_EQ(a->position, (engine::Vector3{5, -10, 20}));
    EXPECT_EQ(a->orientation, (engine::Quaternion{0, 0, 2, 0}));
    EXPECT_EQ(a->scale, (engine::Vector3{2, 2, 2}));

    scene::SceneDeviceTransform later;
    later.position = {1, 0, 0, {}};
    // An ID with no node, such as missing, is passed over. The two entries for b don't add up: the
    // later one replaces the first, so x ends at 1 x 10 = 10 and not at 15.
    DeviceNodeConfigurator::applyEvaluations(
        {{"b", transform}, {"missing", transform}, {"b", later}}, 10,
        {{"a", a.get()}, {"b", b.get()}});
    EXPECT_EQ(b->position, (engine::Vector3{10, 0, 0}));
    EXPECT_EQ(a->position, (engine::Vector3{5, -10, 20}));
}

// A material is coloured when its name contains colorable in either case, so Lens on the same body
// keeps its colour. Everything below Screen or Glass_Back is left out, even if marked. Shadows is
// left out too, but Shadows_Left is coloured, so a name that merely begins that way doesn't count.
TEST(DeviceNodeConfigurator, ColoursMarkedMaterialsOutsideScreensGlassAndShadows) {
    auto device = engine::Node::make("device");
    engine::Node& body = addNode(*device, "Body", box(1, 1, 1, {"Body_Colorable_Metal", "Lens"}));
    engine::Node& screen = addNode(*device, "Screen");
    engine::Node& underScreen = addNode(screen, "Bezel", box(1, 1, 1, {"Bezel_colorable"}));
    engine::Node& glassPart = addNode(*device, "Glass_Back");
    engine::Node& underGlass = addNode(glassPart, "Trim", box(1, 1, 1, {"Trim_colorable"}));
    engine::Node& shadowsLeft = addNode(*device, "Shadows_Left", box(1, 1, 1, {"Shade_colorable"}));
    engine::Node& shadows = addNode(*device, "Shadows", box(1, 1, 1, {"Shadow_colorable"}));
    // The boxes start with the same base colour, so this one copy serves as the reference for all
    // of them.
    const auto untouched = underScreen.geometry->materials[0]->baseColor;

    // Without a chosen colour the materials keep what they came with.
    DeviceNodeConfigurator::applyColor(std::nullopt, *device);
    EXPECT_EQ(body.geometry->materials[0]->baseColor, untouched);

    catalog::ValidatedBundledDeviceColor coral{"coral", "Coral", 0.93, 0.5, 0.45, 1};
    DeviceNodeConfigurator::applyColor(coral, *device);
    const auto expected = engine::Color::fromSRGB(0.93f, 0.5f, 0.45f, 1);
    EXPECT_EQ(body.geometry->materials[0]->baseColor.color, expected);
    EXPECT_EQ(body.geometry->materials[1]->baseColor, untouched);
    EXPECT_EQ(underScreen.geometry->materials[0]->baseColor, untouched);
    EXPECT_EQ(underGlass.geometry->materials[0]->baseColor, untouched);
    EXPECT_EQ(shadows.geometry->materials[0]->baseColor, untouched);
    EXPECT_EQ(shadowsLeft.geometry->materials[0]->baseColor.color, expected);
}

TEST(DeviceNodeConfigurator, TheColourShowsInTheRenderedDevice) {
    engine::Scene scene;
    auto camera = engine::Node::make("camera");
    camera->camera.emplace();
    camera->position = {0, 0, 5};
    scene.setPointOfView(&scene.root().addChild(std::move(camera)));
    scene.background = engine::Background::ofColor(engine::Color::black());
    engine::Node& device = addNode(scene.root(), "device");
    engine::Node& body = addNode(device, "Body", box(2, 2, 0.1f, {"Body_colorable"}));
    // Constant lighting shows the base colour without any shading. The scene has no lights, so a
    // lit material could not be expected to give pure green.
    body.geometry->materials[0]->lightingModel = engine::LightingModel::constant;

    DeviceNodeConfigurator::applyColor(
        catalog::ValidatedBundledDeviceColor{"green", "Green", 0, 1, 0, 1}, device);
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = 32;
    request.height = 32;
    request.multisampling = engine::Multisampling::none;
    const auto image = renderer.renderImage(scene, request);
    // Four bytes per pixel, row by row: pixel (16, 16) of the 32 x 32 image starts at (16 * 32 +
    // 16) * 4 = 2112. The box sits at the origin, straight ahead of the camera, so it covers this
    // pixel.
    const std::uint8_t* centre = image.bytes.data() + (16 * 32 + 16) * 4;
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 0);
}

}  // namespace
}  // namespace mirel::canvas
