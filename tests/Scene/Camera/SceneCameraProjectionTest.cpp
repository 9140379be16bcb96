/*
 * Checks how camera settings are read from a document's cameras and render effects, and how they
 * are written back. Reading picks the active entry, accepts older stored forms, skips unusable
 * members and falls back to the default camera when the result is out of range. Writing merges the
 * settings into the stored entry, keeps unknown keys, and leaves the document alone when nothing
 * changed. Most tests build a small document from JSON text, read or write it, and compare whole
 * settings. The last test covers moving the camera so that a new field of view keeps the framing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "CameraReducerTestDocuments.h"
#include "Mirel/Scene/Camera/SceneCameraFramingProjection.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Scene/SceneTestJSON.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using jsontest::encoded;
using jsontest::parse;
using Settings = SceneCameraSettings;

// The cameras text must hold a JSON array, as the result is dereferenced unchecked. Without an
// active ID, reading takes the first entry.
SceneDocument documentWith(const std::string& cameras, const std::string& renderEffects = "{}",
                           std::optional<std::string> activeCameraID = std::nullopt) {
    SceneDocument document;
    document.cameras = *parse(cameras).array();
    document.renderEffects = parse(renderEffects);
    document.activeCameraID = std::move(activeCameraID);
    return document;
}

// A document whose cameras and render effects come from a fixture of those two sections.
SceneDocument fixtureDocument(const std::string& name) {
    // The fixture must hold an array "cameras", a string "activeCameraID" and a "renderEffects"
    // member; the first two are dereferenced unchecked. The references below point into this
    // value, so it has to outlive them.
    const JSONValue sections = parse(mirel::testing::readFixture("Scene/Camera/" + name));
    const JSONObject& members = *sections.object();
    SceneDocument document;
    document.cameras = *members.at("cameras").array();
    document.activeCameraID = *members.at("activeCameraID").string();
    document.renderEffects = members.at("renderEffects");
    return document;
}

TEST(SceneCameraProjectionRead, EmptySectionsReadAsTheDefaultCamera) {
    EXPECT_EQ(SceneCameraProjection::settings(documentWith("[]")), Settings::workspaceDefault());
    // Settings can be read from an empty document, but there is no entry behind them. Callers that
    // need the stored entry must check for null.
    EXPECT_EQ(SceneCameraProjection::activeCamera(documentWith("[]")), nullptr);
}

// An ID that names no entry is no error: "missing" gives camera A, just as an absent ID does.
TEST(SceneCameraProjectionRead, ActiveEntryIsTheNamedObjectElseTheFirstEntry) {
    const std::string cameras = R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B"}])";
    EXPECT_EQ(SceneCameraProjection::settings(documentWith(cameras, "{}", "b")).name, "B");
    EXPECT_EQ(SceneCameraProjection::settings(documentWith(cameras, "{}", "missing")).name, "A");
    EXPECT_EQ(SceneCameraProjection::settings(documentWith(cameras)).name, "A");
}

TEST(SceneCameraProjectionRead, CameraEntryValuesAndTheirFallbacks) {
    // The entry text is a run of members without outer braces, placed after the ID and name. The
    // change is applied to the default camera, so a case lists just what its members should alter.
    struct Case {
        const char* label;
        std::string entry;
        std::function<void(Settings&)> expectedChange;
    };
    // A member that cannot be used is skipped on its own, and its neighbours still count: zNear -1
    // is dropped while zFar 50 is read. A vector counts as one member, so a single text among its
    // numbers drops x, y and z together. A count must be whole, which 8.0 is and 12.5 is not.
    const Case cases[] = {
        {"world position about a pivot",
         R"("transform": {"position": {"x": 0, "y": 0, "z": 5}, "orbitPivot": {"x": 0, "y": 0, "z": 1},
                          "rotationEulerDegrees": {"x": 0, "y": 0, "z": 0}})",
         [](Settings& s) {
             // Without a "space" member the position is in world coordinates. The pivot is
             // subtracted, 5 - 1 = 4, and the rotation is undone. No focus distance is stored, so
             // it follows the distance from camera to pivot.
             s.rig.pivot = {0, 0, 1};
             s.rig.cameraLocalPosition = {0, 0, 4};
             s.lensEffects.focusBlur.focusDistance = 4;
         }},
        {"rig-local position",
         R"("transform": {"space": "orbitRig", "position": {"x": 0, "y": 0, "z": 5},
                          "orbitPivot": {"x": 0, "y": 0, "z": 1}})",
         [](Settings& s) {
             // Under "orbitRig" the position is already relative to the pivot and is taken as it
             // stands, so z stays 5 and the focus distance follows it.
             s.rig.pivot = {0, 0, 1};
             s.rig.cameraLocalPosition = {0, 0, 5};
             s.lensEffects.focusBlur.focusDistance = 5;
         }},
        {"incomplete vector is ignored", R"("transform": {"position": {"x": 0, "y": "1", "z": 5}})",
         [](Settings&) {}},
        {"zNear 0 and zFar 0 are ignored", R"("zNear": 0, "zFar": 0)", [](Settings&) {}},
        {"negative zNear is ignored", R"("zNear": -1, "zFar": 50)",
         [](Settings& s) { s.clipping.zFar = 50; }},
        {"fractional and oversized counts are ignored",
         R"("focalBlurSampleCount": 12.5, "apertureBladeCount": 2000)", [](Settings&) {}},
        {"whole counts are read", R"("focalBlurSampleCount": 12, "apertureBladeCount": 8.0)",
         [](Settings& s) {
             s.lensEffects.focusBlur.focalBlurSampleCount = 12;
             s.lensEffects.focusBlur.apertureBladeCount = 8;
         }},
        {"aperture and distance need positive values", R"("aperture": 0, "focusDistance": -2)",
         [](Settings&) {}},
        {"raw and integer numbers count", R"("fieldOfViewDegrees": 45, "aperture": 4)",
         [](Settings& s) {
             s.fieldOfViewDegrees = 45;
             s.lensEffects.focusBlur.focus = 4;
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        Settings expected = Settings::workspaceDefault();
        expected.id = "cam";
        expected.name = "Cam";
        testCase.expectedChange(expected);
        const SceneDocument document =
            documentWith(R"([{"id": "cam", "name": "Cam", )" + testCase.entry + "}]");
        const Settings read = SceneCameraProjection::settings(document);
        // The inverse rotation leaves rounding in the last bits; everything else is exact.
        EXPECT_NEAR(read.rig.cameraLocalPosition.z, expected.rig.cameraLocalPosition.z, 1e-12);
        EXPECT_NEAR(read.lensEffects.focusBlur.focusDistance,
                    expected.lensEffects.focusBlur.focusDistance, 1e-12);
        // The two rounded values are copied over after their own checks, so that one exact
        // comparison can cover the rest of the settings. Done earlier, the checks above would
        // compare the reading with itself.
        expected.rig.cameraLocalPosition.z = read.rig.cameraLocalPosition.z;
        expected.lensEffects.focusBlur.focusDistance = read.lensEffects.focusBlur.focusDistance;
        EXPECT_EQ(read, expected);
    }
}

// The pitch comes from an arcsine, which gives NaN for an input above 1. Rounded quaternions can
// reach that, so the input must be limited first.
TEST(SceneCameraProjectionRead, StoredQuaternionNearTheGimbalPoleGivesNinetyDegrees) {
    // 2(y*w - x*z) = 1.0000001 just beyond the pole.
    const double component = std::sqrt(1.0000001 / 2);
    // std::to_string keeps six decimals, so the text holds 0.707107. That gives 2 * 0.707107 *
    // 0.707107, about 1.0000006, still just beyond the pole.
    const std::string rotation = "{\"x\": 0, \"y\": " + std::to_string(component) +
                                 ", \"z\": 0, \"w\": " + std::to_string(component) + "}";
    const std::string cameras =
        R"([{"id": "cam", "name": "Cam", "transform": {"rotation": )" + rotation + "}}]";
    const std::string precise =
        R"([{"id": "cam", "name": "Cam", "transform": {"rotation": {"x": 0, "y": 0.70710681, "z": 0, "w": 0.70710681}}}])";
    for (const std::string& text : {cameras, precise}) {
        const Settings read = SceneCameraProjection::settings(documentWith(text));
        EXPECT_NEAR(read.rig.orbitRotationDegrees.y, 90, 1e-3);
        EXPECT_FALSE(std::isnan(read.rig.orbitRotationDegrees.y));
    }
    const double s = 2 * (0.70710681 * 0.70710681);
    // Confirms that the eight-digit components really pass 1 in double arithmetic, at about
    // 1.00000008. Otherwise the exact check below would not reach the limit.
    ASSERT_GT(s, 1.0);
    const Settings pole = SceneCameraProjection::settings(documentWith(precise));
    // Anything past the pole counts as the pole itself, so the angle is exactly 90 and not merely
    // close.
    EXPECT_EQ(pole.rig.orbitRotationDegrees.y, 90);
}

TEST(SceneCameraProjectionRead, RenderEffectsConventionsAndLegacyForms) {
    const std::string camera = R"([{"id": "cam", "name": "Cam"}])";
    const auto read = [&](const std::string& renderEffects) {
        return SceneCameraProjection::settings(documentWith(camera, renderEffects));
    };
    // With no convention named, contrast is a factor around 1, so 1.2 becomes an offset of 1.2 - 1
    // = 0.2, with some rounding.
    EXPECT_NEAR(read(R"({"colorAdjustments": {"contrast": 1.2}})").imageAdjustments.contrast, 0.2,
                1e-12);
    // Here 1.2 is already an offset. Nothing is subtracted, and the value is limited to 1.
    EXPECT_EQ(
        read(R"({"colorAdjustments": {"contrast": 1.2, "contrastConvention": "sceneKitOffset"}})")
            .imageAdjustments.contrast,
        1);

    // Without a "power" key the older meaning applies: the stored intensity is the power, and the
    // stored radius is the intensity.
    const Settings legacyVignette = read(R"({"vignette": {"intensity": 0.4, "radius": 0.7}})");
    EXPECT_EQ(legacyVignette.imageAdjustments.vignettePower, 0.4);
    EXPECT_EQ(legacyVignette.imageAdjustments.vignetteIntensity, 0.7);
    // The key "power" marks the newer form even if its value is unusable. The power then falls
    // back to 0 and the intensity to 1, and the radius is not read as an older intensity.
    const Settings currentVignette = read(R"({"vignette": {"power": "x", "radius": 0.7}})");
    EXPECT_EQ(currentVignette.imageAdjustments.vignettePower, 0);
    EXPECT_EQ(currentVignette.imageAdjustments.vignetteIntensity, 1);

    // A strength with no convention is a percentage, so 50 reads as 0.5.
    EXPECT_EQ(read(R"({"chromaticAberration": {"strength": 50}})").lensEffects.colorFringe.strength,
              0.5);
    // A chromaticAberration that is not an object counts as absent, and the older fringe member
    // supplies the strength.
    EXPECT_EQ(read(R"({"chromaticAberration": 3, "fringe": {"colorFringeStrength": 0.3}})")
                  .lensEffects.colorFringe.strength,
              0.3);

    // This form names no value range convention, so it is read leniently: "wantsHDR" switches the
    // effect on, and values outside the range move to its nearest end, 3 to 1 and -1 to 0.
    const Settings hdr =
        read(R"({"hdr": {"wantsHDR": true, "averageGray": 3, "exposureOffset": -1}})");
    EXPECT_TRUE(hdr.lensEffects.hdr.enabled);
    EXPECT_EQ(hdr.lensEffects.hdr.averageGray, 1);
    EXPECT_EQ(hdr.lensEffects.hdr.exposureOffset, 0);
    // Values outside the range under the current convention fail validation: defaults, same
    // identity.
    const Settings refused = read(
        R"({"hdr": {"enabled": true, "exposureOffset": -1, "valueRangeConvention": "mirelCompatibleV1"}})");
    // With the current convention named, -1 is not pulled to 0 as above. One refused value
    // discards the other stored values too, apart from the identity.
    Settings expected = Settings::workspaceDefault();
    expected.id = "cam";
    expected.name = "Cam";
    EXPECT_EQ(refused, expected);
}

TEST(SceneCameraProjectionRead, OutOfRangeValuesFallBackToDefaultsKeepingAValidIdentity) {
    Settings withIdentity = Settings::workspaceDefault();
    withIdentity.id = "camera_hero";
    withIdentity.name = "Hero";
    EXPECT_EQ(SceneCameraProjection::settings(
                  fixtureDocument("camera-with-out-of-range-blade-count.json")),
              withIdentity);

    // An ID that is not valid cannot be kept, and the valid name "Hero" goes with it, so the plain
    // default camera is returned.
    const SceneDocument badIdentity =
        documentWith(R"([{"id": "bad/id", "name": "Hero", "apertureBladeCount": 100}])");
    EXPECT_EQ(SceneCameraProjection::settings(badIdentity), Settings::workspaceDefault());
    // Spaces around a name are trimmed when reading and do not make the camera invalid.
    const SceneDocument trimmedName = documentWith(R"([{"id": "cam", "name": "  Hero "}])");
    EXPECT_EQ(SceneCameraProjection::settings(trimmedName).name, "Hero");
}

using camerareducertest::heroSettings;

// The stored document mixes members the writer manages with unknown ones at several depths.
// Managed members must be replaced and the unknown ones must stay beside them.
TEST(SceneCameraProjectionWrite, WrittenSettingsReadBackExactlyAndOtherKeysStay) {
    const SceneDocument original = documentWith(
        R"([{"id": "camera_hero", "name": "Old", "studioNote": 1,
             "transform": {"position": {"x": 0, "y": 0, "z": 9, "w": "kept"}, "extra": true}}])",
        R"({"vignette": {"intensity": 0.4, "radius": 0.7, "feather": 2},
            "depthOfField": {"enabled": false, "focusPoint": [0, 0], "maximumBlurRadius": 4, "quality": "high"},
            "fringe": {"colorFringeStrength": 0.3}, "bloom": {"enabled": true}})");
    const Settings settings = heroSettings();
    const SceneDocument written = SceneCameraProjection::applying(settings, original);

    // Exact equality is possible because the position is written relative to the rig. A world
    // position would have to be rotated back and would lose the last bits.
    EXPECT_EQ(SceneCameraProjection::settings(written), settings);
    EXPECT_EQ(written.activeCameraID, "camera_hero");
    ASSERT_EQ(written.cameras.size(), 1u);
    const JSONObject& entry = *written.cameras[0].object();
    EXPECT_EQ(entry.at("studioNote"), JSONValue(1));
    EXPECT_EQ(entry.at("apertureBladeCount"), JSONValue(9));
    const JSONObject& transform = *entry.at("transform").object();
    EXPECT_EQ(transform.at("extra"), JSONValue(true));
    EXPECT_EQ(*transform.at("space").string(), "orbitRig");
    // The vector is merged member by member: x, y and z are replaced, and the unknown "w" stays.
    EXPECT_EQ(transform.at("position"), parse(R"({"x": 0.1, "y": 0.2, "z": 4.5, "w": "kept"})"));
    EXPECT_EQ(transform.at("scale"), parse(R"({"x": 1, "y": 1, "z": 1})"));
    const JSONObject& rotation = *transform.at("rotation").object();
    const auto q = SceneCameraOrientation::fromEulerDegrees(settings.rig.orbitRotationDegrees);
    // The same rotation (a quaternion and its negation are equal rotations).
    const double dot =
        *rotation.at("x").doubleValue() * q.x + *rotation.at("y").doubleValue() * q.y +
        *rotation.at("z").doubleValue() * q.z + *rotation.at("w").doubleValue() * q.w;
    // For unit quaternions the dot product is 1 or -1 exactly when they describe the same
    // rotation, so its absolute value is checked.
    EXPECT_NEAR(std::abs(dot), 1, 1e-12);

    const JSONObject& effects = *written.renderEffects.object();
    // The old radius must go. The new power and intensity take over its role, while the unknown
    // "feather" is kept.
    EXPECT_EQ(effects.at("vignette"), parse(R"({"power": 0.3, "intensity": 0.6, "feather": 2})"));
    // The focus point and the blur radius are removed, and "quality", which the writer does not
    // manage, stays.
    EXPECT_EQ(effects.at("depthOfField"),
              parse(R"({"enabled": true, "focusTarget": "custom", "quality": "high"})"));
    // The old fringe strength remains stored but no longer counts. Once chromaticAberration is an
    // object, reading takes 0.35 from there.
    EXPECT_EQ(effects.at("fringe"), parse(R"({"colorFringeStrength": 0.3})"));
    EXPECT_EQ(
        effects.at("chromaticAberration"),
        parse(
            R"({"strength": 0.35, "intensity": 0.9, "strengthConvention": "sceneKitNormalized"})"));
    EXPECT_EQ(effects.at("bloom"), parse(R"({"enabled": true})"));
    const JSONObject& hdr = *effects.at("hdr").object();
    EXPECT_EQ(hdr.at("wantsHDR"), JSONValue(true));
    // Naming the convention matters for the next reading, which then takes the values as written
    // and does not clamp them as an older form.
    EXPECT_EQ(*hdr.at("valueRangeConvention").string(), "mirelCompatibleV1");
}

// The settings carry an ID that no entry has, so this is a new camera and not a rename. The old
// entry stays as it was, and the new one starts from its keys, which is how "studioNote" reaches
// it.
TEST(SceneCameraProjectionWrite, NewIdentityAppendsAnEntryCarryingThePreviousKeys) {
    const SceneDocument original =
        documentWith(R"([{"id": "camera_main", "name": "Main", "studioNote": 1}])", "[]");
    const SceneDocument written = SceneCameraProjection::applying(heroSettings(), original);
    ASSERT_EQ(written.cameras.size(), 2u);
    EXPECT_EQ(written.cameras[0], original.cameras[0]);
    EXPECT_EQ(written.cameras[1].object()->at("studioNote"), JSONValue(1));
    EXPECT_EQ(written.activeCameraID, "camera_hero");
    // The stored render effects were an array, which cannot hold members, so an object replaces
    // them.
    EXPECT_TRUE(written.renderEffects.isObject());
    EXPECT_EQ(SceneCameraProjection::settings(written), heroSettings());

    // A document without cameras gets its first entry even for the default camera.
    const SceneDocument seeded =
        SceneCameraProjection::applying(Settings::workspaceNewProjectDefault(), documentWith("[]"));
    // An empty document already reads as the default camera, so comparing settings alone would
    // find no change and write nothing. The missing entry has to count as a change of its own.
    ASSERT_EQ(seeded.cameras.size(), 1u);
    EXPECT_EQ(seeded.activeCameraID, "camera_main");
    EXPECT_EQ(SceneCameraProjection::settings(seeded), Settings::workspaceDefault());
}

// The stored camera is out of range, so reading gives defaults that differ from what is stored.
// Saving them back must not destroy the stored values.
TEST(SceneCameraProjectionWrite, UnchangedCameraLeavesStoredSectionsUntouched) {
    const SceneDocument stored = fixtureDocument("camera-with-out-of-range-blade-count.json");
    const Settings read = SceneCameraProjection::settings(stored);

    // Saving what was read (the fallback) must not write defaults over the stored camera.
    const SceneDocument saved = SceneCameraProjection::applying(read, stored);
    ASSERT_EQ(saved.cameras.size(), 1u);
    EXPECT_EQ(encoded(saved.cameras[0]), encoded(stored.cameras[0]));
    EXPECT_EQ(encoded(saved.renderEffects), encoded(stored.renderEffects));
    EXPECT_EQ(saved.activeCameraID, stored.activeCameraID);

    // Unknown keys of the typed form have no document form, so they are no change either.
    Settings withExtras = read;
    withExtras.extensionFields.set("clientHint", true);
    EXPECT_EQ(SceneCameraProjection::applying(withExtras, stored), stored);

    // An actual change writes the whole camera, which then reads back as written.
    Settings changed = read;
    changed.fieldOfViewDegrees = 50;
    const SceneDocument rewritten = SceneCameraProjection::applying(changed, stored);
    // A real change writes the managed members as a group, so the out-of-range blade count gives
    // way to the default of 6 while the unknown note survives. The camera is then valid and reads
    // back as written.
    EXPECT_EQ(rewritten.cameras[0].object()->at("apertureBladeCount"), JSONValue(6));
    EXPECT_EQ(rewritten.cameras[0].object()->at("studioNote"), JSONValue("keep this"));
    EXPECT_EQ(SceneCameraProjection::settings(rewritten), changed);

    // A valid stored camera saved unchanged keeps its legacy forms as stored too.
    const SceneDocument legacy = documentWith(
        R"([{"id": "cam", "name": "Cam", "fieldOfViewDegrees": 40}])",
        R"({"vignette": {"intensity": 0.4, "radius": 0.7}, "colorAdjustments": {"contrast": 1.1}})");
    // Whole documents are compared, so rewriting the old vignette or contrast into the current
    // form would fail here even though it would read the same.
    EXPECT_EQ(SceneCameraProjection::applying(SceneCameraProjection::settings(legacy), legacy),
              legacy);
}

TEST(SceneCameraFramingProjectionTest, FieldOfViewChangeKeepsTheFraming) {
    Settings settings = Settings::workspaceDefault();
    settings.fieldOfViewDegrees = 30;
    settings.rig.cameraLocalPosition.z = 3;
    const Settings wider = SceneCameraFramingProjection::changingFieldOfView(settings, 60);
    EXPECT_EQ(wider.fieldOfViewDegrees, 60);
    // The visible height at the pivot grows with distance * tan(angle / 2). Keeping it equal gives
    // 3 * tan(15°) / tan(30°) = 0.8038 / 0.5774, about 1.3923, so a wider angle moves the camera
    // closer.
    EXPECT_NEAR(wider.rig.cameraLocalPosition.z, 1.3923, 1e-4);
    Settings expected = wider;
    // Putting the two changed values back must restore the original settings, which proves that
    // nothing else was touched.
    expected.fieldOfViewDegrees = 30;
    expected.rig.cameraLocalPosition.z = 3;
    EXPECT_EQ(expected, settings);

    // An angle that is zero, negative or not finite has no usable tangent ratio, so the settings
    // come back unchanged.
    for (const double angle : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(SceneCameraFramingProjection::changingFieldOfView(settings, angle), settings);
    }
    // The angle is still 30 here. Narrowing it to 10 would need 9000 * tan(15°) / tan(5°), about
    // 27564, so the distance stops at its limit of 10000 and the framing is no longer kept
    // exactly.
    settings.rig.cameraLocalPosition.z = 9000;
    EXPECT_EQ(
        SceneCameraFramingProjection::changingFieldOfView(settings, 10).rig.cameraLocalPosition.z,
        10000);
}

}  // namespace
}  // namespace mirel::scene
