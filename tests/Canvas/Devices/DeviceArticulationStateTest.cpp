/*
 * Checks how articulation values turn into node poses. Each test builds a small tree, binds
 * articulations to nodes by name at construction, then hands apply a map from articulation id to
 * value. Poses are measured from the rest pose and the default value, so repeated calls do not add
 * up, and an articulation the map leaves out returns to its default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"

namespace mirel::canvas {
namespace {

using scene::DeviceArticulationKind;
using testing::addNode;

scene::ValidatedBundledDeviceArticulation hinge(std::string id, std::string nodeName,
                                                DeviceArticulationKind kind, double minimum,
                                                double maximum, double defaultValue) {
    scene::ValidatedBundledDeviceArticulation result;
    result.id = std::move(id);
    result.name = result.id;
    result.nodeName = std::move(nodeName);
    result.kind = kind;
    result.axisX = 0;
    result.axisY = 0;
    // If this length of 2 were used as it stands, a travel of 1.5 would move the node by 3.
    result.axisZ = 2;  // normalised only in the binding
    result.minimum = minimum;
    result.maximum = maximum;
    result.defaultValue = defaultValue;
    return result;
}

// The angle about +z of a node's orientation relative to its rest orientation (the identity).
float angleAboutZ(const engine::Node& node) {
    // A turn by a about z is stored as z = sin(a/2) and w = cos(a/2), so twice the arctangent
    // gives a back. This holds only for turns about z.
    return 2 * std::atan2(node.orientation.z, node.orientation.w);
}

TEST(DeviceArticulationState, RotationsWrapTowardsTheDefaultThenClampToTheRange) {
    auto root = engine::Node::make("Model");
    engine::Node& lid = addNode(*root, "Lid");
    DeviceArticulationState state(
        *root, {hinge("lid", "Lid", DeviceArticulationKind::rotationRadians, 0, 2, 0)});
    ASSERT_EQ(state.bindingCount(), 1u);
    // Wrapping has to come before clamping: clamped first, 7 would show as 2 and not 0.717. 2.5 is
    // less than half a turn from the default, so it is not wrapped and stops at the maximum. NaN
    // falls back to the default.
    const struct {
        double value;
        float shown;
    } cases[] = {
        {1, 1},
        {2 * M_PI + 1, 1},                      // a whole turn too far
        {7, static_cast<float>(7 - 2 * M_PI)},  // 0.717
        {-0.5, 0},                              // less than half a turn from the default: clamped
        {5, 0},  // nearer to a turn than to the range: wraps to -1.28, then clamps
        {2.5, 2},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        state.apply({{"lid", c.value}});
        EXPECT_NEAR(angleAboutZ(lid), c.shown, 1e-5f);
        EXPECT_EQ(lid.position, engine::Vector3{});
    }
    // With no value given the lid goes to its default of 0.
    state.apply({});
    EXPECT_NEAR(angleAboutZ(lid), 0, 1e-6f);
}

TEST(DeviceArticulationState, TranslationsClampWithoutWrappingAndStartFromTheRestPose) {
    auto root = engine::Node::make("Model");
    engine::Node& tray = addNode(*root, "Tray", nullptr, {1, 1, 1});
    DeviceArticulationState state(
        *root, {hinge("tray", "Tray", DeviceArticulationKind::translationMeters, 0, 2, 0.5)});
    state.apply({{"tray", 3}});
    // 3 is clamped to 2, which is 1.5 beyond the default of 0.5, and the rest position adds 1: z
    // is 2.5.
    EXPECT_EQ(tray.position, (engine::Vector3{1, 1, 2.5f}));
    // The same value again must not move the tray further from where it already is.
    state.apply({{"tray", 3}});
    EXPECT_EQ(tray.position, (engine::Vector3{1, 1, 2.5f}));
    // The unknown id is ignored. The tray has no value now, so it takes its default, which is no
    // offset from rest.
    state.apply({{"other", 1}});
    EXPECT_EQ(tray.position, (engine::Vector3{1, 1, 1}));
}

TEST(DeviceArticulationState, BindsTheFirstNodeOfANameAndSkipsMissingOnes) {
    auto root = engine::Node::make("Model");
    engine::Node& parent = addNode(*root, "Part");
    engine::Node& nested = addNode(parent, "Lid");
    engine::Node& later = addNode(*root, "Lid");
    // The search goes depth first: nested lies deeper than later but is met before it.
    DeviceArticulationState state(
        *root, {hinge("lid", "Lid", DeviceArticulationKind::translationMeters, 0, 1, 0),
                hinge("absent", "Missing", DeviceArticulationKind::translationMeters, 0, 1, 0)});
    EXPECT_EQ(state.bindingCount(), 1u);
    // A value for the articulation that found no node is passed over and does not disturb the
    // bound one.
    state.apply({{"lid", 1}, {"absent", 1}});
    EXPECT_EQ(nested.position, (engine::Vector3{0, 0, 1}));
    EXPECT_EQ(later.position, engine::Vector3{});
}

}  // namespace
}  // namespace mirel::canvas
