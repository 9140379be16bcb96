/*
 * Tests the rules for camera settings held in memory, the rotation commands, and the step from a
 * rig to a world pose. The identity and range tables each change one aspect of the default camera,
 * run it through a shared helper and compare the resulting message, so a case must fail for the
 * expected group of rules and not just fail. Other tests compare whole settings objects to show
 * that an operation leaves unrelated members alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "Mirel/Scene/Camera/AuthoredCameraPoseResolver.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Scene/NonFiniteNumbers.h"

namespace mirel::scene {
namespace {

using Settings = SceneCameraSettings;
namespace Validator = SceneCameraSettingsValidator;

using numbertest::kInfinity;
using numbertest::kNaN;

// The failure message of validating the default camera after `change`, or nothing when it passes.
std::optional<std::string> failureOf(const std::function<void(Settings&)>& change) {
    // Each call works on a fresh copy of the default, so cases cannot affect one another. The
    // default itself must stay valid, or the cases expected to pass would all fail.
    Settings settings = Settings::workspaceDefault();
    change(settings);
    try {
        Validator::validated(settings);
        return std::nullopt;
    } catch (const SceneDomainFailure& failure) {
        // These checks cover what the camera failures have in common, so the tables need to
        // compare only the message. They do not stop the function, and the message is still
        // returned if one of them fails. An exception of another type is not caught here and fails
        // the calling test.
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidCamera);
        EXPECT_TRUE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_EQ(failure.currentRevision, std::nullopt);
        EXPECT_EQ(failure.suggestedAction, "Choose supported camera values and try again.");
        return failure.message;
    }
}

// Problems with the id or name give the first message, numeric problems the second. Both are
// compared word for word.
const std::string kIdentity = "The camera identity is invalid.";
const std::string kRange = "The camera settings are outside the supported range.";

TEST(SceneCameraSettingsValidatorTest, DefaultPassesAndNameIsTrimmed) {
    EXPECT_EQ(Validator::validated(Settings::workspaceDefault()), Settings::workspaceDefault());
    Settings spaced = Settings::workspaceDefault();
    // Tabs, spaces and the newline go from both ends, while the space between the words stays.
    spaced.name = " \t Wide shot\n ";
    Settings expected = spaced;
    expected.name = "Wide shot";
    EXPECT_EQ(Validator::validated(spaced), expected);
}

TEST(SceneCameraSettingsValidatorTest, IdentityRules) {
    struct Case {
        const char* label;
        std::function<void(Settings&)> change;
        bool passes;
    };
    // Names and identifiers have separate limits, 120 and 180 characters, and a name has a byte
    // limit as well. Control and format characters inside a name are refused, not removed;
    // trimming works only at the ends.
    const Case cases[] = {
        {"only spaces", [](Settings& s) { s.name = "   "; }, false},
        {"120 characters", [](Settings& s) { s.name = std::string(120, 'a'); }, true},
        {"121 characters", [](Settings& s) { s.name = std::string(121, 'a'); }, false},
        // 120 user-perceived characters in 1039 bytes: the last is an "e" carrying 460
        // combining accents.
        {"120 characters over 1024 bytes",
         [](Settings& s) {
             std::string marks;
             for (int i = 0; i < 460; ++i) {
                 // A combining accent joins the letter before it, so each round adds bytes but no
                 // character. The name stays at 120 characters, and only the byte limit can refuse
                 // it.
                 marks += "\xCC\x81";
             }
             s.name = std::string(119, 'a') + "e" + marks;
         },
         false},
        {"120 Chinese characters",
         [](Settings& s) {
             s.name.clear();
             // Each of these characters takes three bytes in UTF-8, 360 in all. The name passes
             // because the limit of 120 counts characters and the total is far below the byte
             // limit.
             for (int i = 0; i < 120; ++i) {
                 s.name += "镜";
             }
         },
         true},
        {"tab inside", [](Settings& s) { s.name = "Wide\tshot"; }, false},
        {"format character inside", [](Settings& s) { s.name = "Wide\u200Bshot"; }, false},
        {"invalid UTF-8 name", [](Settings& s) { s.name = "Wide\xFF"; }, false},
        {"letters, digits, dot, dash, underscore", [](Settings& s) { s.id = "Cam_1.main-2"; },
         true},
        {"Chinese identifier", [](Settings& s) { s.id = "镜头.一"; }, true},
        {"two dots", [](Settings& s) { s.id = "cam..main"; }, false},
        {"slash", [](Settings& s) { s.id = "cam/main"; }, false},
        {"space", [](Settings& s) { s.id = "cam main"; }, false},
        {"empty", [](Settings& s) { s.id = ""; }, false},
        {"180 characters", [](Settings& s) { s.id = std::string(180, 'c'); }, true},
        {"181 characters", [](Settings& s) { s.id = std::string(181, 'c'); }, false},
        // Characters, not scalars: each "e" carries a combining accent (a mark).
        {"180 accented characters",
         [](Settings& s) {
             // The id starts out as the default one, so it has to be emptied before the loop
             // appends to it. The result is 180 characters but 360 scalars and 540 bytes, which
             // would fail if either of those were counted.
             s.id.clear();
             for (int i = 0; i < 180; ++i) {
                 s.id += "e\xCC\x81";
             }
         },
         true},
        {"invalid UTF-8 identifier", [](Settings& s) { s.id = "cam\xFF"; }, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const auto failure = failureOf(testCase.change);
        if (testCase.passes) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            EXPECT_EQ(failure, kIdentity);
        }
    }
}

TEST(SceneCameraSettingsValidatorTest, RangeLimitsAreInclusiveWhereStated) {
    struct Case {
        const char* label;
        std::function<void(Settings&)> change;
        bool passes;
    };
    // Limits are probed on the bound and just past it: 5 and 150 degrees pass, 4.999 and 150.001
    // do not. The near plane must be above zero and strictly less than the far plane. Some passing
    // cases use the negative bound, such as a pivot of -10000, so both signs are covered. The NaN
    // cases matter because every ordered comparison with NaN is false: a check written only as
    // "too small or too large" would let it through.
    const Case cases[] = {
        {"fov 5", [](Settings& s) { s.fieldOfViewDegrees = 5; }, true},
        {"fov 150", [](Settings& s) { s.fieldOfViewDegrees = 150; }, true},
        {"fov 4.999", [](Settings& s) { s.fieldOfViewDegrees = 4.999; }, false},
        {"fov 150.001", [](Settings& s) { s.fieldOfViewDegrees = 150.001; }, false},
        {"zNear equals zFar", [](Settings& s) { s.clipping.zNear = s.clipping.zFar = 10; }, false},
        {"zNear 0", [](Settings& s) { s.clipping.zNear = 0; }, false},
        {"blades 64", [](Settings& s) { s.lensEffects.focusBlur.apertureBladeCount = 64; }, true},
        {"blades 65", [](Settings& s) { s.lensEffects.focusBlur.apertureBladeCount = 65; }, false},
        {"samples 1024", [](Settings& s) { s.lensEffects.focusBlur.focalBlurSampleCount = 1024; },
         true},
        {"samples 1025", [](Settings& s) { s.lensEffects.focusBlur.focalBlurSampleCount = 1025; },
         false},
        {"samples 0", [](Settings& s) { s.lensEffects.focusBlur.focalBlurSampleCount = 0; }, false},
        {"pivot 10000", [](Settings& s) { s.rig.pivot.x = -10000; }, true},
        {"local 10000.5", [](Settings& s) { s.rig.cameraLocalPosition.z = 10000.5; }, false},
        {"pivot NaN", [](Settings& s) { s.rig.pivot.y = kNaN; }, false},
        {"pivot infinity", [](Settings& s) { s.rig.pivot.z = kInfinity; }, false},
        {"orbit 1e6", [](Settings& s) { s.rig.orbitRotationDegrees.y = -1000000; }, true},
        {"orbit beyond 1e6", [](Settings& s) { s.rig.orbitRotationDegrees.y = 1000000.5; }, false},
        {"exposure offset -0.5", [](Settings& s) { s.lensEffects.hdr.exposureOffset = -0.5; },
         false},
        {"exposure offset 3", [](Settings& s) { s.lensEffects.hdr.exposureOffset = 3; }, true},
        {"focus 0.001", [](Settings& s) { s.lensEffects.focusBlur.focus = 0.001; }, true},
        {"focus 64.1", [](Settings& s) { s.lensEffects.focusBlur.focus = 64.1; }, false},
        {"focus distance 0.009", [](Settings& s) { s.lensEffects.focusBlur.focusDistance = 0.009; },
         false},
        {"fringe strength 40", [](Settings& s) { s.lensEffects.colorFringe.strength = 40; }, false},
        {"contrast 1.01", [](Settings& s) { s.imageAdjustments.contrast = 1.01; }, false},
        {"motion blur NaN", [](Settings& s) { s.lensEffects.motionBlur.intensity = kNaN; }, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const auto failure = failureOf(testCase.change);
        if (testCase.passes) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            EXPECT_EQ(failure, kRange);
        }
    }
}

TEST(SceneCameraSettingsValidatorTest, RotationStepsChangeOnlyTheOrbitAndClamp) {
    Settings settings = Settings::workspaceDefault();
    // Three different start angles make a command that touches the wrong axis visible.
    settings.rig.orbitRotationDegrees = {1, 2, 3};
    struct Case {
        SceneCameraRotationCommand command;
        Settings::EulerAngles expected;
    };
    // One step is 22.5 degrees: pitch up gives 1 + 22.5 = 23.5 and roll left gives 3 - 22.5 =
    // -19.5. Yaw left adds while roll left subtracts, so the signs cannot be guessed from the word
    // "left". Reset zeroes all three angles whatever they were.
    const Case cases[] = {
        {SceneCameraRotationCommand::pitchUp, {23.5, 2, 3}},
        {SceneCameraRotationCommand::pitchDown, {-21.5, 2, 3}},
        {SceneCameraRotationCommand::yawLeft, {1, 24.5, 3}},
        {SceneCameraRotationCommand::yawRight, {1, -20.5, 3}},
        {SceneCameraRotationCommand::rollLeft, {1, 2, -19.5}},
        {SceneCameraRotationCommand::rollRight, {1, 2, 25.5}},
        {SceneCameraRotationCommand::reset, {0, 0, 0}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(toString(testCase.command)));
        // The expected value is a copy with only the orbit replaced, so a change to any other
        // compared member fails the test. `settings` is not updated in the loop, and each case
        // starts again from {1, 2, 3}.
        Settings expected = settings;
        expected.rig.orbitRotationDegrees = testCase.expected;
        EXPECT_EQ(Validator::applying(testCase.command, settings), expected);
        EXPECT_EQ(sceneCameraRotationCommandFromString(toString(testCase.command)),
                  testCase.command);
    }
    // 999990 + 22.5 would be 1000012.5. The step stops at 1000000, the largest angle the range
    // check accepts, so repeated commands cannot push valid settings out of range.
    settings.rig.orbitRotationDegrees.x = 1000000 - 10;
    EXPECT_EQ(Validator::applying(SceneCameraRotationCommand::pitchUp, settings)
                  .rig.orbitRotationDegrees.x,
              1000000);
    // An unrecognized spelling yields nothing instead of a default command.
    EXPECT_EQ(sceneCameraRotationCommandFromString("PitchUp"), std::nullopt);
}

TEST(SceneCameraSettingsValidatorTest, PersistedHDRAndStoredCounts) {
    // The values are given by position: enabled, exposure adaptation, average gray 1.5, exposure
    // offset -0.5 and an infinite white point.
    const Settings::HDR stored{true, false, 1.5, -0.5, kInfinity, {}};
    // With the flag false the values come back untouched, even those outside the older range.
    EXPECT_EQ(Validator::normalizedPersistedHDR(stored, false), stored);
    const Settings::HDR normalized = Validator::normalizedPersistedHDR(stored, true);
    EXPECT_EQ(normalized.averageGray, 1);
    EXPECT_EQ(normalized.exposureOffset, 0);
    // Normalizing brings 1.5 down to 1 and -0.5 up to 0 but leaves infinity as it is, so its
    // result is not proof of valid settings.
    EXPECT_EQ(normalized.whitePoint, kInfinity);
    EXPECT_TRUE(normalized.enabled);
    EXPECT_FALSE(normalized.exposureAdaptationEnabled);

    EXPECT_EQ(Validator::positiveInteger(3.0), 3);
    EXPECT_EQ(Validator::positiveInteger(1024.0), 1024);
    // Only whole numbers from 1 to 1024 are accepted; fractions are not rounded and a missing
    // value stays missing. Infinity and NaN have to be refused before any conversion, because
    // casting them to an integer is undefined in C++.
    for (const std::optional<double> rejected :
         {std::optional<double>(3.5), std::optional<double>(0.0), std::optional<double>(1025.0),
          std::optional<double>(kInfinity), std::optional<double>(kNaN), std::optional<double>()}) {
        EXPECT_EQ(Validator::positiveInteger(rejected), std::nullopt);
    }
}

TEST(SceneCameraPoseResolverTest, PoseFromRigAnglesAndOverrides) {
    const AuthoredCameraPose defaultPose =
        AuthoredCameraPoseResolver::resolve(Settings::workspaceDefault().rig);
    // The pose uses float coordinates, so the exact comparison with z needs the float literal
    // 3.052f.
    EXPECT_EQ(defaultPose.positionX, 0);
    EXPECT_EQ(defaultPose.positionY, 0);
    EXPECT_EQ(defaultPose.positionZ, 3.052f);
    EXPECT_EQ(defaultPose.orientation, AuthoredCameraQuaternion{});

    // x, y and z are the expected offset from the pivot, not the world position.
    struct Case {
        Settings::EulerAngles orbit;
        float x, y, z;
    };
    // A quarter turn about X takes +Z to -Y, and one about Y takes +Z to +X. 450 is 360 + 90 and
    // must land where 90 does.
    const Case cases[] = {
        {{90, 0, 0}, 0, -3, 0},
        {{0, 90, 0}, 3, 0, 0},
        {{450, 0, 0}, 0, -3, 0},
    };
    for (const Case& testCase : cases) {
        Settings::Rig rig;
        // A pivot away from the origin shows that only the local position is turned and the pivot
        // is added afterwards. For the first case (0, 0, 3) turns to (0, -3, 0), and the camera
        // ends at (1, -2, 1).
        rig.pivot = {1, 1, 1};
        rig.cameraLocalPosition = {0, 0, 3};
        rig.orbitRotationDegrees = testCase.orbit;
        const AuthoredCameraPose pose = AuthoredCameraPoseResolver::resolve(rig);
        EXPECT_NEAR(pose.positionX, 1 + testCase.x, 1e-5);
        EXPECT_NEAR(pose.positionY, 1 + testCase.y, 1e-5);
        EXPECT_NEAR(pose.positionZ, 1 + testCase.z, 1e-5);
    }

    Settings::Rig turned;
    turned.cameraLocalPosition = {0, 0, 3};
    turned.orbitRotationDegrees = {0, 90, 0};
    // The override replaces the orbit instead of adding to it: the 90 degree yaw alone would put
    // the camera at x = 3, but it stays at z = 3. The first override has length 2 and must be
    // scaled to unit length; the second has length zero and counts as identity. Without that
    // handling the orientation or distance would come out wrong.
    for (const SceneCameraOrientation& override :
         {SceneCameraOrientation{0, 0, 0, 2}, SceneCameraOrientation{0, 0, 0, 0}}) {
        const AuthoredCameraPose pose = AuthoredCameraPoseResolver::resolve(turned, override);
        EXPECT_EQ(pose.orientation, AuthoredCameraQuaternion{});
        EXPECT_EQ(pose.positionZ, 3.0f);
    }
}

}  // namespace
}  // namespace mirel::scene
