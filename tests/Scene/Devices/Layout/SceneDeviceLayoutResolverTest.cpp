/*
 * Checks how the layout resolver places devices across, down, in a grid and on a ring, and which
 * input it refuses. Tests build numbered participants, adjust default settings and either compare
 * the returned transforms or read the failure message. In the expected values, ten units of
 * spacing, offset or radius equal one unit of position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"

namespace mirel::scene {
namespace {

// IDs are unique by index, so duplicates appear only where a test makes them. The rotation has
// length 2 on purpose, to show that the resolver returns a normalised one, and the scale differs
// from 1 to show that it is kept.
std::vector<SceneDeviceLayoutParticipant> participants(std::size_t count) {
    std::vector<SceneDeviceLayoutParticipant> made;
    for (std::size_t index = 0; index < count; ++index) {
        SceneDeviceLayoutParticipant participant;
        participant.instanceID = "device_" + std::to_string(index);
        participant.transform.rotation = {0, 0, 0, 2, {}};
        participant.transform.scale = {2, 2, 2, {}};
        made.push_back(participant);
    }
    return made;
}

// Turns the outcome into text, so that accepted and refused cases can share one table. Only a
// SceneDomainFailure is caught; another exception would fail the test.
std::string failureMessage(const std::vector<SceneDeviceLayoutParticipant>& list,
                           const SceneDeviceLayoutSettings& settings) {
    try {
        SceneDeviceLayoutResolver::updates(list, settings);
    } catch (const SceneDomainFailure& failure) {
        return failure.message;
    }
    return "accepted";
}

// The angle of a pure turn about the vertical axis.
double yawOf(const SceneDeviceQuaternion& rotation) {
    // A turn by angle a about y has y = sin(a/2) and w = cos(a/2), so atan2 gives a/2. With x or z
    // parts in the rotation the result would not be its angle.
    return 2 * std::atan2(rotation.y, rotation.w);
}

TEST(SceneDeviceLayoutResolverTest, OneParticipantLandsOnTheOffset) {
    SceneDeviceLayoutSettings settings;
    // A lone device has no neighbour, so even this large spacing must not move it: the offset (10,
    // 20, 30) alone gives (1, 2, 3).
    settings.cartesian.spacing = 500;
    settings.cartesian.positionOffset = {10, 20, 30};
    settings.radial.positionOffset = {-10, 0, 5};
    settings.radial.rotationRadians = {0, 0.5, 0};
    for (const auto mode : {SceneDeviceLayoutMode::across, SceneDeviceLayoutMode::down,
                            SceneDeviceLayoutMode::grid}) {
        settings.mode = mode;
        const auto updates = SceneDeviceLayoutResolver::updates(participants(1), settings);
        EXPECT_DOUBLE_EQ(updates[0].transform.position.x, 1);
        EXPECT_DOUBLE_EQ(updates[0].transform.position.y, 2);
        EXPECT_DOUBLE_EQ(updates[0].transform.position.z, 3);
    }
    // Radial mode must take its own offset and rotation, not the cartesian ones, and must put a
    // lone device at the offset instead of a radius away from it: -10 gives x = -1 and 5 gives z =
    // 0.5.
    settings.mode = SceneDeviceLayoutMode::radial;
    const auto ring = SceneDeviceLayoutResolver::updates(participants(1), settings);
    EXPECT_DOUBLE_EQ(ring[0].transform.position.x, -1);
    EXPECT_DOUBLE_EQ(ring[0].transform.position.z, 0.5);
    EXPECT_NEAR(yawOf(ring[0].transform.rotation), 0.5, 1e-12);
}

TEST(SceneDeviceLayoutResolverTest, AcrossKeepsRotationAndScale) {
    SceneDeviceLayoutSettings settings;
    // Spacing 10 is a step of 1, and two devices centred on the origin sit at -0.5 and 0.5. The
    // mode is left at its default.
    settings.cartesian.spacing = 10;
    const auto updates = SceneDeviceLayoutResolver::updates(participants(2), settings);
    EXPECT_DOUBLE_EQ(updates[0].transform.position.x, -0.5);
    EXPECT_DOUBLE_EQ(updates[1].transform.position.x, 0.5);
    EXPECT_EQ(updates[1].transform.rotation.w, 1);  // normalised from (0, 0, 0, 2)
    EXPECT_EQ(updates[1].transform.scale.x, 2);
    EXPECT_EQ(updates[1].instanceID, "device_1");
}

TEST(SceneDeviceLayoutResolverTest, GridCentresOnTheCentroidOfOccupiedCells) {
    SceneDeviceLayoutSettings settings;
    settings.mode = SceneDeviceLayoutMode::grid;
    settings.cartesian.spacing = 10;
    const auto updates = SceneDeviceLayoutResolver::updates(participants(3), settings);
    // Three devices fill two columns of the first row and one of the second. The mean column and
    // the mean row are both 1/3, so x = column - 1/3 and y = 1/3 - row; the third device gets
    // (-1/3, -2/3). Centring on the bounding box would give halves instead.
    const double expected[3][2] = {{-1.0 / 3, 1.0 / 3}, {2.0 / 3, 1.0 / 3}, {-1.0 / 3, -2.0 / 3}};
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_NEAR(updates[index].transform.position.x, expected[index][0], 1e-12);
        EXPECT_NEAR(updates[index].transform.position.y, expected[index][1], 1e-12);
        EXPECT_EQ(updates[index].transform.position.z, 0);
    }
}

TEST(SceneDeviceLayoutResolverTest, RadialSpacesAroundTheRingOrAlongTheArc) {
    SceneDeviceLayoutSettings settings;
    settings.mode = SceneDeviceLayoutMode::radial;
    settings.radial.radius = 10;
    settings.radial.fullnessPercent = 100;
    const auto full = SceneDeviceLayoutResolver::updates(participants(4), settings);
    const double pi = std::numbers::pi;
    // A full ring divides the turn by the device count, here 90 degrees each, so the last device
    // does not land on the first. Positions start at angle 0 on the x axis, and each yaw is pi/2
    // minus the position angle.
    const double positions[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const double yaws[4] = {pi / 2, 0, -pi / 2, -pi};
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_NEAR(full[index].transform.position.x, positions[index][0], 1e-12);
        EXPECT_NEAR(full[index].transform.position.z, positions[index][1], 1e-12);
        // -pi and pi are the same turn; compare the quaternion's half angle.
        EXPECT_NEAR(std::abs(std::cos(yawOf(full[index].transform.rotation) / 2)),
                    std::abs(std::cos(yaws[index] / 2)), 1e-12);
    }

    // Below 100 percent the devices spread over an arc centred on angle 0, with one at each end.
    // Half a ring and three devices give -90, 0 and 90 degrees, a step of arc / (count - 1).
    settings.radial.fullnessPercent = 50;
    const auto half = SceneDeviceLayoutResolver::updates(participants(3), settings);
    EXPECT_NEAR(half[0].transform.position.z, -1, 1e-12);
    EXPECT_NEAR(half[1].transform.position.x, 1, 1e-12);
    EXPECT_NEAR(half[2].transform.position.z, 1, 1e-12);

    // With no arc to spread over, the devices share one position.
    settings.radial.fullnessPercent = 0;
    const auto none = SceneDeviceLayoutResolver::updates(participants(3), settings);
    EXPECT_EQ(none[0].transform.position, none[2].transform.position);

    // Just under full still counts as an arc, so the last device sits at half of it, slightly
    // short of pi. Full-ring spacing would put the fourth device at -pi/2.
    settings.radial.fullnessPercent = 99.999;
    const auto arc = SceneDeviceLayoutResolver::updates(participants(4), settings);
    EXPECT_NEAR(std::atan2(arc[3].transform.position.z, arc[3].transform.position.x),
                99.999 * pi / 100, 1e-9);
}

TEST(SceneDeviceLayoutResolverTest, RefusesOutOfRangeSettingsAndParticipantsInOrder) {
    const std::string invalid = "The device layout parameters are invalid.";
    const std::string count = "A layout request must contain 1 to 1,024 devices.";
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(SceneDeviceLayoutSettings&);
        std::string expected;
    };
    // Each entry changes the defaults just enough to reach or pass one limit. Rotation of 36000
    // and offset of -100000 are still accepted, and half a unit more is refused.
    const Case cases[] = {
        {[](auto& s) { s.cartesian.rotationRadians.x = 36000; }, "accepted"},
        {[](auto& s) { s.cartesian.rotationRadians.x = 36000.5; }, invalid},
        {[](auto& s) { s.radial.positionOffset.y = -100000; }, "accepted"},
        {[](auto& s) { s.radial.positionOffset.y = -100000.5; }, invalid},
        {[](auto& s) {
             // The cartesian group is checked even while radial mode is active, so a NaN there is
             // refused.
             s.mode = SceneDeviceLayoutMode::radial;
             s.cartesian.spacing = std::nan("");
         },
         invalid},
        {[](auto& s) { s.radial.radius = 10001; }, invalid},
        {[](auto& s) { s.radial.fullnessPercent = 100.5; }, invalid},
        {[](auto& s) { s.cartesian.spacing = -1; }, invalid},
    };
    for (const Case& item : cases) {
        SceneDeviceLayoutSettings settings;
        item.change(settings);
        EXPECT_EQ(failureMessage(participants(2), settings), item.expected);
    }

    // These settings are invalid too, so the message shows which check comes first: both the
    // device count and the duplicate check precede the settings check.
    SceneDeviceLayoutSettings broken;
    broken.cartesian.spacing = -1;
    EXPECT_EQ(failureMessage({}, broken), count);
    EXPECT_EQ(failureMessage(participants(1'025), broken), count);
    auto twice = participants(2);
    twice[1].instanceID = twice[0].instanceID;
    EXPECT_EQ(failureMessage(twice, broken), "A layout request contains a duplicate device.");

    // Count and spacing are each within their limits, but the result is not: a step of 1,000 over
    // 1,024 devices puts the outermost at 511.5 * 1,000 = 511,500 from the centre, and the
    // resolved transform is refused.
    SceneDeviceLayoutSettings wide;
    wide.cartesian.spacing = 10'000;
    EXPECT_EQ(failureMessage(participants(1'024), wide), "The device transform is invalid.");
}

TEST(SceneDeviceLayoutResolverTest, SettingsRoundTripAndRefuseUnknownModes) {
    SceneDeviceLayoutSettings settings;
    settings.mode = SceneDeviceLayoutMode::radial;
    settings.cartesian.flow = SceneDeviceGridFlow::down;
    settings.radial.radius = 12.5;
    EXPECT_EQ(SceneDeviceLayoutSettings::fromJSON(settings.toJSON()), settings);
    // Copies the object out, because the temporary from toJSON ends with this statement.
    JSONObject coded = *settings.toJSON().object();
    coded.set("mode", "spiral");
    EXPECT_THROW(SceneDeviceLayoutSettings::fromJSON(coded), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
