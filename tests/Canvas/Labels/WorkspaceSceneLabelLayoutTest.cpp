/*
 * Builds small node trees and checks where `WorkspaceSceneLabelLayout` puts a device's label slots
 * and how large it makes their text. `frame` takes a device and the root of its tree, and yields a
 * layout node, a parent node, a text scale and slot positions, or nothing when the device can't be
 * used. `position` then takes an entry together with that frame, so a test needs a frame before it
 * can place an entry. Expected values are worked out by hand from the box sizes, with the screen
 * offset from the device's origin in the shared scene so that mixing up the two spaces shows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelLayout.h"

namespace mirel::canvas {
namespace {

using scene::SceneDirectionalLabelSlot;
using testing::addNode;
using testing::box;

void expectNear(engine::Vector3 actual, engine::Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// A device under a "Devices" node whose screen is exactly the reference extent tall.
struct LayoutScene {
    // The root owns the tree, and the raw pointers below point into it, so they hold only as long
    // as this scene does. The member order matters: `devices` and `device` are initialized from
    // the nodes before them.
    std::unique_ptr<engine::Node> root = engine::Node::make("root");
    engine::Node* devices = &addNode(*root, "Devices");
    engine::Node* device = &addNode(*devices, "Device");
    engine::Node* screen = nullptr;

    LayoutScene() {
        // Both neighbours of the screen are larger than it is. If the body or the shadows were
        // measured along with the screen, the text scale and the positions would come out too big.
        addNode(*device, "Body", box(20, 30, 1));
        screen = &addNode(*device, "Screen", box(7.204f, 14.408079f, 0.2f), {1, 0, 0});
        addNode(*device, "Shadows", box(500, 500, 1));
    }
};

TEST(WorkspaceSceneLabelLayout, MeasuresTheScreenAndPlacesSlotsAroundItInTheParentsSpace) {
    LayoutScene s;
    const auto frame = WorkspaceSceneLabelLayout::frame(*s.device, *s.root);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->layoutNode, s.screen);
    EXPECT_EQ(frame->parentNode, s.devices);
    EXPECT_NEAR(frame->textScale, 0.1f, 1e-6f);
    // Gap 0.91; the screen spans x -3.602...3.602, y -7.204...7.204 around (1, 0).
    const float g = 0.91f;
    expectNear(frame->positions.at(SceneDirectionalLabelSlot::top), {1, 7.204f + g, 0});
    // The side slots are not symmetric: the upper one sits a gap below the screen's top edge, at
    // 7.204 - 0.91 = 6.294, while the lower one is level with the bottom edge at -7.204, with no
    // gap.
    expectNear(frame->positions.at(SceneDirectionalLabelSlot::rightTop),
               {1 + 3.602f + g, 7.204f - g, 0});
    expectNear(frame->positions.at(SceneDirectionalLabelSlot::rightBottom),
               {1 + 3.602f + g, -7.204f, 0});
    expectNear(frame->positions.at(SceneDirectionalLabelSlot::bottom), {1, -7.204f - g, 0});
    expectNear(frame->positions.at(SceneDirectionalLabelSlot::leftCenter), {1 - 3.602f - g, 0, 0});
}

TEST(WorkspaceSceneLabelLayout, ScaleAndRotationOfTheDeviceCarryIntoPositionsAndTextScale) {
    LayoutScene plain;
    const auto reference = *WorkspaceSceneLabelLayout::frame(*plain.device, *plain.root);

    LayoutScene scaled;
    scaled.device->scale = {2, 2, 2};
    const auto doubled = *WorkspaceSceneLabelLayout::frame(*scaled.device, *scaled.root);
    EXPECT_NEAR(doubled.textScale, 2 * reference.textScale, 1e-6f);
    // The positions are in the space of the device's parent, so scaling the device about its
    // origin scales whole points, gap and screen offset included: top goes from (1, 8.114) to (2,
    // 16.228).
    for (const auto& [slot, point] : reference.positions) {
        expectNear(doubled.positions.at(slot), point * 2);
    }

    LayoutScene turned;
    turned.device->orientation = engine::Quaternion::fromAxisAngle({0, 0, 1}, M_PI / 2);
    const auto rotated = *WorkspaceSceneLabelLayout::frame(*turned.device, *turned.root);
    EXPECT_NEAR(rotated.textScale, reference.textScale, 1e-6f);
    const auto top = reference.positions.at(SceneDirectionalLabelSlot::top);
    // A quarter turn about Z maps (x, y) to (-y, x), so top moves from (1, 8.114) to (-8.114, 1).
    // A turn of the device itself takes the labels along, unlike a turn of a node inside it, which
    // the next test covers.
    expectNear(rotated.positions.at(SceneDirectionalLabelSlot::top), {-top.y, top.x, 0});
}

// A device its video turns sideways (its body and screen a quarter turn inside the device) keeps
// its labels on the sides they name: the top label above the turned screen, clear of it.
TEST(WorkspaceSceneLabelLayout, ADeviceTurnedByItsVideoKeepsTopAboveAndSidesBeside) {
    // Both quarter turns swap the screen's width and height, while the half turn keeps them and
    // would only exchange top with bottom and left with right if slots followed the screen's own
    // axes.
    for (const double turn : {M_PI / 2, -M_PI / 2, M_PI}) {
        std::unique_ptr<engine::Node> root = engine::Node::make("root");
        engine::Node& devices = addNode(*root, "Devices");
        engine::Node& device = addNode(devices, "Device");
        engine::Node& presentation = addNode(device, "Presentation");
        presentation.orientation = engine::Quaternion::fromAxisAngle({0, 0, 1}, turn);
        addNode(presentation, "Screen", box(7.204f, 14.408079f, 0.2f));
        const auto frame = WorkspaceSceneLabelLayout::frame(device, *root);
        ASSERT_TRUE(frame.has_value());
        // Turned a quarter, the screen spans x -7.204...7.204 and y -3.602...3.602 as seen.
        const bool quarter = std::abs(std::abs(turn) - M_PI / 2) < 1e-9;
        const float halfWidth = quarter ? 7.204f : 3.602f;
        const float halfHeight = quarter ? 3.602f : 7.204f;
        const float g = 0.91f;
        expectNear(frame->positions.at(SceneDirectionalLabelSlot::top), {0, halfHeight + g, 0});
        expectNear(frame->positions.at(SceneDirectionalLabelSlot::bottom), {0, -halfHeight - g, 0});
        expectNear(frame->positions.at(SceneDirectionalLabelSlot::rightTop),
                   {halfWidth + g, halfHeight - g, 0});
        expectNear(frame->positions.at(SceneDirectionalLabelSlot::leftCenter),
                   {-halfWidth - g, 0, 0});
        // The text scale stays at 0.1 even when the screen is seen lying down, so it follows the
        // screen's own 14.408079 height and not the 7.204 seen after a quarter turn.
        EXPECT_NEAR(frame->textScale, 0.1f, 1e-6f) << turn;
    }
}

TEST(WorkspaceSceneLabelLayout, FallsBackToTheWholeDeviceAndLeavesLabelsAndShadowsOut) {
    LayoutScene s;
    // The screen node stays in the tree without geometry, so finding a node by that name is not
    // enough: with nothing to measure there, the layout node becomes the device.
    s.screen->geometry.reset();
    engine::Node& labels = addNode(*s.device, "MirelDirectionalLabels");
    // Far larger than the body, so counting the labels would give a scale near 6.94, and counting
    // the 500 tall shadows one near 3.47, against the expected 0.208.
    addNode(labels, "Text", box(1000, 1000, 1));
    const auto frame = WorkspaceSceneLabelLayout::frame(*s.device, *s.root);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->layoutNode, s.device);
    // The body alone: 30 tall.
    EXPECT_NEAR(frame->textScale, 30 / 14.408079f * 0.1f, 1e-5f);
}

TEST(WorkspaceSceneLabelLayout, UnusableDevicesHaveNoFrame) {
    LayoutScene s;
    // The root can't serve as its own device, since it has no parent inside the tree to place
    // labels in.
    EXPECT_FALSE(WorkspaceSceneLabelLayout::frame(*s.root, *s.root).has_value());
    auto detached = engine::Node::make("Alone");
    addNode(*detached, "Screen", box(1, 1, 1));
    // This device has a measurable screen but hangs under no node of the given root, so it is the
    // missing link to the tree that leaves it without a frame.
    EXPECT_FALSE(WorkspaceSceneLabelLayout::frame(*detached, *s.root).has_value());
    // Squashed under its parent until its height there is below the minimum size.
    LayoutScene flat;
    // The screen's height in the parent becomes about 14.4 * 0.000001 = 0.0000144, while its width
    // stays normal.
    flat.device->scale = {1, 0.000001f, 1};
    EXPECT_FALSE(WorkspaceSceneLabelLayout::frame(*flat.device, *flat.root).has_value());
}

TEST(WorkspaceSceneLabelLayout, AnEntryMayCarryItsOwnSourcePosition) {
    LayoutScene s;
    const auto frame = *WorkspaceSceneLabelLayout::frame(*s.device, *s.root);
    scene::SceneDirectionalLabelEntry entry;
    entry.slot = SceneDirectionalLabelSlot::leftBottom;
    entry.extensionFields.set("mirelSourcePosition", scene::JSONObject{{"x", scene::JSONValue(1)},
                                                                       {"y", scene::JSONValue(2)}});
    // (1, 2) of the screen, which stands at (1, 0) in the device.
    expectNear(*WorkspaceSceneLabelLayout::position(entry, frame), {2, 2, 0});
    // A position without `y` is ignored as a whole and the entry falls back to its slot's place;
    // the `x` given is not combined with the slot's height.
    entry.extensionFields.set("mirelSourcePosition", scene::JSONObject{{"x", scene::JSONValue(1)}});
    expectNear(*WorkspaceSceneLabelLayout::position(entry, frame),
               frame.positions.at(SceneDirectionalLabelSlot::leftBottom));
    // 1e300 is a valid double but far beyond the range of a float, which ends near 3.4e38, so it
    // can't become a usable coordinate and the slot's place is used again.
    entry.extensionFields.set(
        "mirelSourcePosition",
        scene::JSONObject{{"x", scene::JSONValue(1e300)}, {"y", scene::JSONValue(0)}});
    expectNear(*WorkspaceSceneLabelLayout::position(entry, frame),
               frame.positions.at(SceneDirectionalLabelSlot::leftBottom));
}

}  // namespace
}  // namespace mirel::canvas
