/*
 * Exercises the label controller on a small scene: synchronize turns label settings into a
 * container node with one label per slot that has text, and each label carries a text node and
 * perhaps a shadow. Tests compare positions with the layout's own result, compare geometry
 * pointers to see what was rebuilt, and render small images to confirm that something is drawn.
 * One controller is usually synchronized several times, so the tests also cover what a later call
 * must keep, replace or remove. Results other than synchronized leave no container in the scene.
 */
#include <gtest/gtest.h>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelLayout.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::canvas {
namespace {

using Result = WorkspaceSceneLabelSynchronizationResult;
using scene::SceneDirectionalLabelAnchorMode;
using scene::SceneDirectionalLabelSlot;
using testing::addNode;
using testing::box;

// A scene with a camera looking at a device that stands under a "Devices" node.
struct LabelScene {
    // Must stay the first member: the two pointers below are initialised from its root, and
    // members are initialised in order of declaration. They point to nodes inside this scene.
    engine::Scene scene;
    engine::Node* devices = &addNode(scene.root(), "Devices");
    engine::Node* device = &addNode(*devices, "Device");

    LabelScene() {
        // Gives the device an extent from which the layout can derive a frame. A bare node without
        // geometry makes synchronize fail, as a later test shows.
        addNode(*device, "Screen", box(7.2f, 14.4f, 0.2f));
        auto camera = engine::Node::make("camera");
        camera->camera.emplace();
        camera->camera->zFar = 1000;
        camera->position = {0, 0, 60};
        // addChild takes ownership and returns the node in its place in the tree, so the point of
        // view refers to the node the scene owns.
        scene.setPointOfView(&scene.root().addChild(std::move(camera)));
        scene.background = engine::Background::ofColor(engine::Color::black());
    }
};

// Starts from the workspace defaults and sets only the listed slots. Slots not listed have no
// text, so an empty list means no labels at all.
scene::SceneDirectionalLabelSettings labels(
    std::initializer_list<std::pair<SceneDirectionalLabelSlot, const char*>> texts) {
    auto settings = scene::SceneDirectionalLabelSettings::workspaceDefault();
    for (const auto& [slot, text] : texts) {
        settings.setText(text, slot);
    }
    return settings;
}

// Searches at any depth and gives nullptr when the slot has no label, so callers can check for
// absence as well.
engine::Node* label(engine::Node& root, const std::string& slot) {
    return root.childNode("MirelDirectionalLabel:" + slot, true);
}

TEST(WorkspaceSceneLabelController, BuildsOneLabelPerSlotWithTextAtItsLayoutPlace) {
    LabelScene s;
    WorkspaceSceneLabelController controller;
    // Before the first synchronize there is no container to move, and the call says so by
    // returning false.
    EXPECT_FALSE(controller.applyPosition({1, 2, std::nullopt}, 5));
    EXPECT_FALSE(controller.isAttached());

    const auto settings = labels(
        {{SceneDirectionalLabelSlot::top, "Top"}, {SceneDirectionalLabelSlot::leftCenter, "Left"}});
    ASSERT_EQ(controller.synchronize(settings, *s.device, s.scene.root()), Result::synchronized);
    engine::Node& container = controller.containerNode();
    // The container is a sibling of the device, not its child.
    EXPECT_EQ(container.parent(), s.devices);
    EXPECT_EQ(container.name, "MirelDirectionalLabels");
    EXPECT_EQ(container.categoryMask, 256u);
    EXPECT_EQ(container.children().size(), 2u);
    // Computed by the same layout code the controller uses, so the expected places follow the
    // layout instead of being fixed numbers here.
    const auto frame = *WorkspaceSceneLabelLayout::frame(*s.device, s.scene.root());
    engine::Node* top = label(container, "top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->position, frame.positions.at(SceneDirectionalLabelSlot::top));
    engine::Node* text = top->childNode("MirelDirectionalLabelText:top", false);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->geometry, nullptr);
    EXPECT_FALSE(text->castsShadow);
    EXPECT_EQ(text->categoryMask, 256u);
    EXPECT_EQ(text->scale, (engine::Vector3{frame.textScale, frame.textScale, frame.textScale}));
    // The top label grows upward from its anchor: its pivot is the bottom centre of the text.
    const auto& bounds = text->geometry->boundingBox();
    EXPECT_NEAR(text->pivot.translationPart().y, bounds.minimum.y, 1e-5f);
    EXPECT_NEAR(text->pivot.translationPart().x, bounds.center().x, 1e-5f);

    // Without z the levitation lifts the group.
    EXPECT_TRUE(controller.applyPosition({1, 2, std::nullopt}, 5));
    EXPECT_EQ(container.position, (engine::Vector3{1, 2, 5}));
    // An explicit z wins outright: the result is 3, not 3 plus the levitation of 5.
    EXPECT_TRUE(controller.applyPosition({1, 2, 3}, 5));
    EXPECT_EQ(container.position.z, 3);

    // The label is drawn in its colour where the layout puts it: above the screen.
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = 96;
    request.height = 96;
    // Undoes the offset from the checks above, so the label is rendered where the layout put it.
    container.position = {};
    const auto image = renderer.renderImage(s.scene, request);
    // The centre is row 48 and the screen's top edge lies near row 38. Scanning rows 24 to 37
    // stays above the screen, so its own pixels are not counted.
    int grey = 0;
    // The screen's top edge is 10 pixels above the centre, the text about 7 pixels tall above it.
    for (int y = 24; y < 38; ++y) {
        for (int x = 20; x < 76; ++x) {
            // Rows are 96 pixels wide at 4 bytes each, so the first pixel looked at, x 20 and y
            // 24, starts at byte (24 * 96 + 20) * 4 = 9296.
            const std::uint8_t* p = image.bytes.data() + (y * 96 + x) * 4;
            // Counts pixels with three equal channels brighter than 100, which leaves out the
            // black background.
            grey += p[0] > 100 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
        }
    }
    EXPECT_GT(grey, 0);
}

TEST(WorkspaceSceneLabelController, RebuildsOnlyTheGeometryWhoseTextOrStyleChanged) {
    LabelScene s;
    WorkspaceSceneLabelController controller;
    auto settings = labels(
        {{SceneDirectionalLabelSlot::top, "Top"}, {SceneDirectionalLabelSlot::bottom, "Bottom"}});
    ASSERT_EQ(controller.synchronize(settings, *s.device, s.scene.root()), Result::synchronized);
    engine::Node& root = s.scene.root();
    // The first child is the text node. Comparing these pointers later tells a geometry that was
    // kept from an equal one that was built again.
    const auto topGeometry = label(root, "top")->children()[0]->geometry;
    const auto bottomGeometry = label(root, "bottom")->children()[0]->geometry;

    // Moving the device moves the anchors and keeps every geometry.
    s.device->position = {5, 0, 0};
    ASSERT_EQ(controller.synchronize(settings, *s.device, root), Result::synchronized);
    EXPECT_EQ(label(root, "top")->children()[0]->geometry, topGeometry);
    // The device moved 5 along x and the centred top label moved with it, through the label's
    // position alone.
    EXPECT_NEAR(label(root, "top")->position.x, 5, 1e-5f);

    auto style = settings.style(SceneDirectionalLabelSlot::bottom);
    // Only the colour of the bottom label changes. Colour is part of the geometry's material, so
    // this is enough to replace that geometry while the top one stays.
    style.color = {1, 0, 0, 0.5, {}};
    settings.setStyle(style, SceneDirectionalLabelSlot::bottom);
    ASSERT_EQ(controller.synchronize(settings, *s.device, root), Result::synchronized);
    EXPECT_EQ(label(root, "top")->children()[0]->geometry, topGeometry);
    const auto recoloured = label(root, "bottom")->children()[0]->geometry;
    EXPECT_NE(recoloured, bottomGeometry);
    EXPECT_FLOAT_EQ(recoloured->materials[0]->transparency, 0.5f);
    EXPECT_EQ(recoloured->materials[0]->lightingModel, engine::LightingModel::constant);

    // Emptying a slot's text removes that label's node and leaves the other label alone.
    settings.setText("", SceneDirectionalLabelSlot::top);
    ASSERT_EQ(controller.synchronize(settings, *s.device, root), Result::synchronized);
    EXPECT_EQ(label(root, "top"), nullptr);
    EXPECT_NE(label(root, "bottom"), nullptr);
}

// With follow neither node has a billboard, with billboard only the label has one, and with fixed
// only the container has one. The same controller goes through the modes in turn, so each call
// must also clear what the previous mode set: going from billboard to fixed takes it off the
// label.
TEST(WorkspaceSceneLabelController, AnchorModesPutBillboardsOnTheGroupOrOnEachLabel) {
    LabelScene s;
    WorkspaceSceneLabelController controller;
    auto settings = labels({{SceneDirectionalLabelSlot::top, "Top"}});
    for (const auto mode :
         {SceneDirectionalLabelAnchorMode::follow, SceneDirectionalLabelAnchorMode::billboard,
          SceneDirectionalLabelAnchorMode::fixed}) {
        settings.anchorMode = mode;
        ASSERT_EQ(controller.synchronize(settings, *s.device, s.scene.root()),
                  Result::synchronized);
        EXPECT_EQ(controller.containerNode().billboard.has_value(),
                  mode == SceneDirectionalLabelAnchorMode::fixed);
        EXPECT_EQ(label(s.scene.root(), "top")->billboard.has_value(),
                  mode == SceneDirectionalLabelAnchorMode::billboard);
    }
}

TEST(WorkspaceSceneLabelController, EmptyAndInvalidSettingsLeaveNoLabelsAndAMissingFontFallsBack) {
    LabelScene s;
    WorkspaceSceneLabelController controller;
    const auto shown = labels(
        {{SceneDirectionalLabelSlot::top, "Top"}, {SceneDirectionalLabelSlot::bottom, "Bottom"}});
    // Puts the labels back before each case, so the checks prove that existing labels are removed
    // and not merely that none were made. A fatal assertion needs a function returning void and
    // leaves only this lambda, not the test.
    const auto show = [&] {
        ASSERT_EQ(controller.synchronize(shown, *s.device, s.scene.root()), Result::synchronized);
    };

    show();
    // Settings without text are a normal outcome, reported as empty and kept apart from failed,
    // yet both take the container out of the scene.
    EXPECT_EQ(controller.synchronize(labels({}), *s.device, s.scene.root()), Result::empty);
    EXPECT_FALSE(controller.isAttached());
    EXPECT_EQ(s.scene.root().childNode("MirelDirectionalLabels", true), nullptr);

    // A font no longer installed (the system would substitute another): the label is still
    // drawn, in the default label face, beside the others.
    show();
    auto substituted = shown;
    auto style = substituted.style(SceneDirectionalLabelSlot::bottom);
    style.fontPostScriptName = "NoSuchFont-Bold";
    substituted.setStyle(style, SceneDirectionalLabelSlot::bottom);
    EXPECT_EQ(controller.synchronize(substituted, *s.device, s.scene.root()), Result::synchronized);
    EXPECT_TRUE(controller.isAttached());
    EXPECT_NE(label(s.scene.root(), "top"), nullptr);
    EXPECT_NE(label(s.scene.root(), "bottom"), nullptr);

    show();
    auto invalid = shown;
    // A levitation of 1000 is not accepted, and the whole call fails: the labels shown before are
    // removed instead of staying at their old places.
    invalid.levitation = 1000;
    EXPECT_EQ(controller.synchronize(invalid, *s.device, s.scene.root()), Result::failed);
    EXPECT_FALSE(controller.isAttached());

    // A device without a usable frame.
    show();
    // Has no geometry of its own or below it and is not part of the scene.
    auto alone = engine::Node::make("Alone");
    EXPECT_EQ(controller.synchronize(shown, *alone, s.scene.root()), Result::failed);
    EXPECT_FALSE(controller.isAttached());
}

}  // namespace
}  // namespace mirel::canvas

namespace mirel::canvas {
namespace {

TEST(WorkspaceSceneLabelController, AShadowedLabelDrawsItsShadowBehindTheText) {
    LabelScene s;
    // Replaces the fixture's black background, against which a dark shadow would not show.
    s.scene.background = engine::Background::ofColor(engine::Color::white());
    WorkspaceSceneLabelController controller;
    auto settings = labels({{SceneDirectionalLabelSlot::top, "Top"}});
    // Captures the settings by reference, so each call synchronizes whatever the test has set by
    // then. It uses EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    auto render = [&] {
        EXPECT_EQ(controller.synchronize(settings, *s.device, s.scene.root()),
                  Result::synchronized);
        engine::Renderer renderer;
        engine::RenderRequest request;
        request.width = 96;
        request.height = 96;
        return renderer.renderImage(s.scene, request).bytes;
    };
    const auto plain = render();
    engine::Node* text =
        label(s.scene.root(), "top")->childNode("MirelDirectionalLabelText:top", false);
    EXPECT_EQ(text->childNode("MirelDirectionalLabelShadow:top", false), nullptr);

    auto style = settings.style(SceneDirectionalLabelSlot::top);
    style.typography.shadow = {true, 1, 0, 12, 270, {}};
    settings.setStyle(style, SceneDirectionalLabelSlot::top);
    const auto shadowed = render();
    // Looked up again after the synchronize instead of relying on the earlier pointer, since a
    // changed style may replace nodes.
    text = label(s.scene.root(), "top")->childNode("MirelDirectionalLabelText:top", false);
    engine::Node* shadow = text->childNode("MirelDirectionalLabelShadow:top", false);
    ASSERT_NE(shadow, nullptr);
    // Angle 270: straight down, behind the text.
    EXPECT_NEAR(shadow->position.x, 0, 1e-4f);
    // The offset is 12 * cos 270 = 0 and 12 * sin 270 = -12. The tolerance is there because the
    // floating-point cosine is not exactly zero.
    EXPECT_NEAR(shadow->position.y, -12, 1e-4f);
    EXPECT_LT(shadow->position.z, 0);
    EXPECT_FALSE(shadow->castsShadow);

    // Dark pixels appear on the white background where the plain label left it white.
    ASSERT_EQ(plain.size(), shadowed.size());
    int darkened = 0;
    // Steps one pixel at a time and reads its first channel. A pixel counts when it was above 200
    // without the shadow and is below 100 with it.
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4)
        darkened += plain[i] > 200 && shadowed[i] < 100 ? 1 : 0;
    EXPECT_GT(darkened, 0);

    // A blurred shadow is made of faint copies; turning it off removes it.
    style.typography.shadow.blurRadius = 6;
    settings.setStyle(style, SceneDirectionalLabelSlot::top);
    // Called only for the synchronize inside it; the image is not used.
    render();
    shadow = label(s.scene.root(), "top")->childNode("MirelDirectionalLabelShadow:top", true);
    ASSERT_NE(shadow, nullptr);
    // A sharp shadow needs one copy of the text, so more than one child shows that the blur was
    // built.
    EXPECT_GT(shadow->children().size(), 1u);
    style.typography.shadow.isEnabled = false;
    settings.setStyle(style, SceneDirectionalLabelSlot::top);
    // The shadow node from the previous call must be gone, not just hidden.
    render();
    EXPECT_EQ(label(s.scene.root(), "top")->childNode("MirelDirectionalLabelShadow:top", true),
              nullptr);
}

}  // namespace
}  // namespace mirel::canvas
