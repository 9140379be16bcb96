/*
 * Checks how camera settings are read from JSON and written back, and the Euler and quaternion
 * conversions behind camera rotation. The JSON tests parse literal text, much of it built by one
 * helper that supplies a valid base object, hand it to the settings reader, and then compare
 * fields, inspect the written form or look at the kind of failure thrown. Rotation tests compare
 * components within small tolerances, since they pass through sines and cosines. The tests share
 * no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Mirel/Scene/Camera/AuthoredCameraPoseResolver.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
// A stored settings object with a complete rig; `lensEffects` is spliced in when given.
std::string settingsText(const std::string& lensEffects = "", const std::string& extra = "") {
    // The closing brace is left off here so that more members can be spliced in before the return
    // adds it.
    std::string text =
        R"({"id": "cam", "name": "Main", "fieldOfViewDegrees": 40,
            "rig": {"pivot": {"x": 0, "y": 0, "z": 0}, "cameraLocalPosition": {"x": 0, "y": 0, "z": 3},
                    "orbitRotationDegrees": {"x": 0, "y": 0, "z": 0}},
            "imageAdjustments": {"contrast": 0.1, "saturation": 0.9, "vignettePower": 0, "vignetteIntensity": 1})";
    if (!lensEffects.empty()) {
        text += R"(, "lensEffects": )" + lensEffects;
    }
    // `extra` is appended verbatim, so it must bring its own leading comma and whole members, as
    // `, "clipping": {...}` does. `lensEffects` is only the object value; its comma and key are
    // added above.
    return text + extra + "}";
}

TEST(SceneCameraSettingsJSON, DefaultRoundTripsAndCarriesConventionMarkers) {
    const SceneCameraSettings& settings = SceneCameraSettings::workspaceDefault();
    const JSONValue json = settings.toJSON();
    EXPECT_EQ(SceneCameraSettings::fromJSON(json), settings);

    // The markers tell the reader which scale the numbers use. Without them it treats the values
    // as older ones: a fringe strength of 40 is read as 0.4. Settings written without markers
    // could therefore change when read again.
    const JSONObject& lensEffects = *json.object()->at("lensEffects").object();
    EXPECT_EQ(*lensEffects.at("colorFringeStrengthConvention").string(), "sceneKitNormalized");
    EXPECT_EQ(*lensEffects.at("hdrValueRangeConvention").string(), "mirelCompatibleV1");
    EXPECT_FALSE(json.object()->contains("position"));
    EXPECT_FALSE(json.object()->contains("rotationDegrees"));

    EXPECT_EQ(SceneCameraSettings::workspaceNewProjectDefault(), settings);
    EXPECT_EQ(settings.id, "camera_main");
    EXPECT_EQ(settings.name, "主镜头");
    // The default is a float widened to double. The exact comparison needs the same rounding, so a
    // plain double literal 31.890791 would not match.
    EXPECT_EQ(settings.fieldOfViewDegrees, static_cast<double>(31.890791f));
}

TEST(SceneCameraSettingsJSON, UnknownKeysAreKeptAtEveryLevel) {
    // An unknown key sits at each of three depths: the root, `lensEffects` and `focusBlur`. The
    // focus block also leaves out both counts, so the 25 and 6 expected below are read defaults.
    const JSONValue stored = parse(settingsText(
        R"({"futureEffect": 1, "focusBlur": {"enabled": true, "target": "custom", "focus": 2.8,
            "focusDistance": 4, "bokeh": "round"}})",
        R"(, "futureCameraKey": {"a": [1, 2]})"));
    const SceneCameraSettings settings = SceneCameraSettings::fromJSON(stored);
    EXPECT_EQ(settings.lensEffects.focusBlur.target, SceneCameraFocusTarget::custom);
    EXPECT_EQ(settings.lensEffects.focusBlur.focalBlurSampleCount, 25);
    EXPECT_EQ(settings.lensEffects.focusBlur.apertureBladeCount, 6);

    const JSONValue written = settings.toJSON();
    const JSONObject& root = *written.object();
    EXPECT_EQ(root.at("futureCameraKey"), parse(R"({"a": [1, 2]})"));
    const JSONObject& lensEffects = *root.at("lensEffects").object();
    EXPECT_EQ(lensEffects.at("futureEffect"), JSONValue(1));
    EXPECT_EQ(*lensEffects.at("focusBlur").object()->at("bokeh").string(), "round");
    EXPECT_EQ(SceneCameraSettings::fromJSON(written), settings);
}

TEST(SceneCameraSettingsJSON, LegacyPositionBecomesAnEquivalentRig) {
    // The older form stores a world position and a rotation instead of a rig. With the pivot at
    // the origin and the orbit set to the stored rotation, the local position must be the stored
    // one turned back. A 90 degree yaw takes +Z to +X, so (0, 0, 5) has to become about (-5, 0, 0)
    // for the resolved pose to land on z = 5 again.
    const JSONValue stored = parse(R"({"id": "cam", "name": "Main", "fieldOfViewDegrees": 40,
        "position": {"x": 0, "y": 0, "z": 5}, "rotationDegrees": {"x": 0, "y": 90, "z": 0},
        "imageAdjustments": {"contrast": 0, "saturation": 1, "vignettePower": 0, "vignetteIntensity": 1}})");
    const SceneCameraSettings settings = SceneCameraSettings::fromJSON(stored);
    EXPECT_EQ(settings.rig.pivot, (SceneCameraSettings::Vector3{0, 0, 0}));
    EXPECT_EQ(settings.rig.orbitRotationDegrees, (SceneCameraSettings::EulerAngles{0, 90, 0}));
    const AuthoredCameraPose pose = AuthoredCameraPoseResolver::resolve(settings.rig);
    EXPECT_NEAR(pose.positionX, 0, 1e-5);
    EXPECT_NEAR(pose.positionY, 0, 1e-5);
    EXPECT_NEAR(pose.positionZ, 5, 1e-5);
    // Read defaults for the optional blocks.
    EXPECT_EQ(settings.clipping, SceneCameraSettings::Clipping{});
    EXPECT_EQ(settings.lensEffects, SceneCameraSettings::LensEffects::neutral());
    EXPECT_FALSE(settings.toJSON().object()->contains("position"));
}

TEST(SceneCameraSettingsJSON, ReadFailuresNameTheMissingOrWrongMember) {
    struct Case {
        const char* name;
        std::string text;
        JSONDecodingFailure::Kind kind;
    };
    // The kinds separate three faults: a required member is absent, a value has the right JSON
    // type but is not acceptable (6.5 blades), or the JSON type itself is wrong. The last case
    // also lacks the rotation and the image adjustments, so it passes only if the bad name is
    // reported before those missing members.
    const Case cases[] = {
        {"legacy without rotation",
         R"({"id": "c", "name": "n", "fieldOfViewDegrees": 40, "position": {"x": 0, "y": 0, "z": 5},
             "imageAdjustments": {"contrast": 0, "saturation": 1, "vignettePower": 0, "vignetteIntensity": 1}})",
         JSONDecodingFailure::Kind::keyNotFound},
        {"missing image adjustments",
         R"({"id": "c", "name": "n", "fieldOfViewDegrees": 40, "rig": {"pivot": {"x": 0, "y": 0, "z": 0},
             "cameraLocalPosition": {"x": 0, "y": 0, "z": 3}, "orbitRotationDegrees": {"x": 0, "y": 0, "z": 0}}})",
         JSONDecodingFailure::Kind::keyNotFound},
        {"incomplete clipping", settingsText("", R"(, "clipping": {"zNear": 0.1, "zFar": 10})"),
         JSONDecodingFailure::Kind::keyNotFound},
        {"unknown focus target",
         settingsText(
             R"({"focusBlur": {"enabled": true, "target": "face", "focus": 2, "focusDistance": 3}})"),
         JSONDecodingFailure::Kind::dataCorrupted},
        {"fractional blade count",
         settingsText(
             R"({"focusBlur": {"enabled": true, "target": "center", "focus": 2, "focusDistance": 3,
                          "apertureBladeCount": 6.5}})"),
         JSONDecodingFailure::Kind::dataCorrupted},
        {"name not a string",
         R"({"id": "c", "name": 3, "fieldOfViewDegrees": 40, "position": {"x": 0, "y": 0, "z": 5}})",
         JSONDecodingFailure::Kind::typeMismatch},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            SceneCameraSettings::fromJSON(parse(testCase.text));
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read succeeded";
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, testCase.kind) << failure.description;
        }
    }
}

TEST(SceneCameraSettingsJSON, ReadingClampsImageAdjustmentsAndConvertsOlderLensScales) {
    const auto read = [](const std::string& lensEffects) {
        return SceneCameraSettings::fromJSON(parse(settingsText(lensEffects))).lensEffects;
    };
    // Reading pulls image adjustments into range instead of failing: contrast 1.5 becomes 1 and
    // saturation -2 becomes 0, while 0.5 is kept. The validator, by contrast, refuses a contrast
    // of 1.01 set in memory.
    const SceneCameraSettings clamped = SceneCameraSettings::fromJSON(parse(
        R"({"id": "c", "name": "n", "fieldOfViewDegrees": 40, "position": {"x": 0, "y": 0, "z": 5},
            "rotationDegrees": {"x": 0, "y": 0, "z": 0},
            "imageAdjustments": {"contrast": 1.5, "saturation": -2, "vignettePower": 0.5, "vignetteIntensity": 1}})"));
    EXPECT_EQ(clamped.imageAdjustments.contrast, 1);
    EXPECT_EQ(clamped.imageAdjustments.saturation, 0);
    EXPECT_EQ(clamped.imageAdjustments.vignettePower, 0.5);

    // With no convention marker the strength counts as a percentage: 40 / 100 = 0.4.
    EXPECT_DOUBLE_EQ(
        read(R"({"colorFringe": {"strength": 40, "intensity": 0.5}})").colorFringe.strength, 0.4);
    // The marker stops the conversion, so 40 stays 40 although the validator would refuse it.
    // Reading does not check this range.
    EXPECT_EQ(read(R"({"colorFringe": {"strength": 40, "intensity": 0.5},
                       "colorFringeStrengthConvention": "sceneKitNormalized"})")
                  .colorFringe.strength,
              40);

    // The outer braces are left out so that the same values can be read once without and once with
    // the range marker.
    const std::string legacyHDR =
        R"("hdr": {"enabled": true, "exposureAdaptationEnabled": false, "averageGray": 2.5,
                   "exposureOffset": -1, "whitePoint": 4})";
    const auto legacy = read("{" + legacyHDR + "}").hdr;
    EXPECT_EQ(legacy.averageGray, 1);
    EXPECT_EQ(legacy.exposureOffset, 0);
    EXPECT_EQ(legacy.whitePoint, 1);
    EXPECT_FALSE(legacy.exposureAdaptationEnabled);
    const auto current =
        read("{" + legacyHDR + R"(, "hdrValueRangeConvention": "mirelCompatibleV1"})").hdr;
    EXPECT_EQ(current.averageGray, 2.5);
    EXPECT_EQ(current.exposureOffset, -1);
    EXPECT_EQ(current.whitePoint, 4);

    // A lone `hdrEnabled` switch sets `hdr.enabled`; comparing the whole struct shows that the
    // other effects stay neutral.
    const auto switchOnly = read(R"({"hdrEnabled": true})");
    SceneCameraSettings::LensEffects expected = SceneCameraSettings::LensEffects::neutral();
    expected.hdr.enabled = true;
    EXPECT_EQ(switchOnly, expected);
}

TEST(SceneCameraOrientationTest, EulerConversionsFollowTheConvention) {
    // A quaternion holds the half angle, so 90 degrees about Y gives sin 45 = cos 45 = sqrt(0.5)
    // in y and w.
    const auto q90y = SceneCameraOrientation::fromEulerDegrees({0, 90, 0});
    EXPECT_NEAR(q90y.y, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q90y.w, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q90y.eulerDegrees().y, 90, 1e-6);

    // Half of 370 is 185 degrees, whose sine and cosine are the negatives of those of 5. Equal
    // components therefore require the full turn, or the resulting sign, to be dealt with in the
    // conversion.
    const auto a = SceneCameraOrientation::fromEulerDegrees({370, 0, 0});
    const auto b = SceneCameraOrientation::fromEulerDegrees({10, 0, 0});
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.w, b.w, 1e-12);

    // X applies first: +Z turns to -Y about X, then to +X about Z.
    const auto turned = SceneCameraOrientation::fromEulerDegrees({90, 0, 90}).rotating({0, 0, 1});
    EXPECT_NEAR(turned.x, 1, 1e-12);
    EXPECT_NEAR(turned.y, 0, 1e-12);
    EXPECT_NEAR(turned.z, 0, 1e-12);

    // All three angles stay well below 90 degrees, where the way back from the quaternion gives a
    // single answer.
    const auto composite = SceneCameraOrientation::fromEulerDegrees({30, -20, 45});
    const auto angles = composite.eulerDegrees();
    EXPECT_NEAR(angles.x, 30, 1e-9);
    EXPECT_NEAR(angles.y, -20, 1e-9);
    EXPECT_NEAR(angles.z, 45, 1e-9);

    // A zero quaternion has no length to divide by, so it falls back to identity instead of
    // yielding NaN.
    EXPECT_EQ((SceneCameraOrientation{0, 0, 0, 0}).normalized(),
              SceneCameraOrientation::identity());
    // This comparison is exact, so the components must survive JSON without rounding.
    EXPECT_EQ(SceneCameraOrientation::fromJSON(composite.toJSON()), composite);
}

}  // namespace
}  // namespace mirel::scene
