/*
 * Checks with the shipped templates, device bounds and presets that cameras fitted by the app keep
 * the devices in view. The tests load a template, let a reset or a preset insertion compute the
 * camera poses, and then project the corners of each device's box through those poses with camera
 * arithmetic written out here. Because that arithmetic does not go through the app's own framing
 * code, an error there cannot hide itself. The later tests measure the eye's distance from the
 * centre of the framed content, to see that fitting keeps the way a preset travels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/BundledDeviceFramingBounds.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/UseCases/ResetAuthoredCameraUseCase.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"

namespace mirel::timeline::testing {
namespace {

using scene::SceneCameraSettings;
using Vector = SceneCameraSettings::Vector3;

// Each id is also the name of the template's folder, without the .mirel ending.
constexpr const char* kTemplateIDs[] = {"template_project_launch", "template_project_workspace",
                                        "template_project_companion"};

// A file that cannot be opened yields an empty string, so the failure shows up in the decoding
// that follows.
std::string readText(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

std::filesystem::path resources() {
    const auto root = catalog::BundledCatalogLocation::resourcesRoot();
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // A missing root is therefore recorded as a failure here, and the fallback path only lets the
    // function return.
    EXPECT_TRUE(root.has_value());
    return root.value_or(".");
}

scene::SceneDocument shippedTemplate(const std::string& id) {
    return scene::SceneDocumentCodec().decode(
        readText(resources() / "Templates" / (id + ".mirel") / "project.json"),
        scene::SceneDocumentCodec::IdentityContext::templateProject);
}

// Where a document point lands in the camera's frame: (x, y) in -1...1 across the frame when it
// is visible, and whether it lies in front of the camera.
struct FramePoint {
    // The coordinates mean something only when inFront is true. Behind the camera the division by
    // a negative depth mirrors them, and they can still fall within -1 to 1.
    double x = 0;
    double y = 0;
    bool inFront = false;
};

FramePoint project(const SceneCameraSettings& camera, double aspect, Vector point) {
    // The eye is the pivot plus the camera's local position turned by the orbit rotation, so
    // orbiting swings the eye around the pivot at a constant distance.
    const auto orientation =
        scene::SceneCameraOrientation::fromEulerDegrees(camera.rig.orbitRotationDegrees);
    const Vector offset = orientation.rotating(camera.rig.cameraLocalPosition);
    const Vector eye{camera.rig.pivot.x + offset.x, camera.rig.pivot.y + offset.y,
                     camera.rig.pivot.z + offset.z};
    // For a unit quaternion, negating x, y and z gives the opposite rotation. It takes the vector
    // from the eye to the point back into the camera's own axes.
    scene::SceneCameraOrientation inverse = orientation;
    inverse.x = -inverse.x;
    inverse.y = -inverse.y;
    inverse.z = -inverse.z;
    const Vector local = inverse.rotating({point.x - eye.x, point.y - eye.y, point.z - eye.z});
    // Dividing by 360 instead of 180 gives half the angle in radians. The field of view is the
    // vertical one, as only x is divided by the aspect. With 60 degrees, the tangent is about
    // 0.577, so at depth 10 the frame reaches 5.77 up and down, and that times the aspect to each
    // side.
    const double tangent = std::tan(camera.fieldOfViewDegrees * M_PI / 360);
    // The camera looks along its negative z axis, so points in front of it have a negative local z
    // and a positive depth.
    const double depth = -local.z;
    return {local.x / (depth * tangent * aspect), local.y / (depth * tangent), depth > 0};
}

// Every corner of every device's model box, placed as the document places the device.
std::vector<std::pair<std::string, Vector>> deviceCorners(
    const scene::SceneDocument& document, const catalog::BundledDeviceFramingBounds& bounds) {
    std::vector<std::pair<std::string, Vector>> corners;
    for (const auto& device : scene::SceneDeviceProjection::devices(document)) {
        const auto box = bounds.modelBounds(device.deviceID);
        // A device without known bounds fails the test but does not end the loop, so the remaining
        // devices are still checked.
        EXPECT_TRUE(box.has_value()) << device.deviceID;
        if (!box)
            continue;
        const auto& t = device.transform;
        // The engine works in float. Narrowing can leave the quaternion slightly off unit length,
        // so it is normalized before it turns a corner.
        const engine::Quaternion rotation{
            static_cast<float>(t.rotation.x), static_cast<float>(t.rotation.y),
            static_cast<float>(t.rotation.z), static_cast<float>(t.rotation.w)};
        for (const auto& corner : box->corners()) {
            const auto turned = rotation.normalized().rotate(corner);
            // Ten model units make one document unit, and the position is already in document
            // units. Hence the order: turn, divide by 10, then move. A turned x of 7.5 on a device
            // at x 1 lands at 1.75.
            corners.push_back({device.id,
                               {turned.x / 10.0 + t.position.x, turned.y / 10.0 + t.position.y,
                                turned.z / 10.0 + t.position.z}});
        }
    }
    return corners;
}

// Checking the corners is enough: the visible region in front of the camera is convex, so a box
// whose corners all lie inside it lies inside as a whole. A corner exactly on the edge still
// counts as visible.
void expectDevicesInFrame(const scene::SceneDocument& document, const SceneCameraSettings& camera,
                          const catalog::BundledDeviceFramingBounds& bounds,
                          const std::string& context) {
    const double aspect = scene::SceneCameraFraming::aspect(document);
    for (const auto& [deviceID, corner] : deviceCorners(document, bounds)) {
        const FramePoint point = project(camera, aspect, corner);
        EXPECT_TRUE(point.inFront && std::abs(point.x) <= 1 && std::abs(point.y) <= 1)
            << context << ": " << deviceID << " reaches (" << point.x << ", " << point.y << ")";
    }
}

// Reads the catalog file directly, without the scanner, so these tests depend only on the preset
// definitions and not on the digests or licence files around them.
std::vector<CameraMotionPresetDefinition> shippedPresets() {
    const auto catalog = scene::LosslessJSONValueCodec::decode(
        readText(resources() / "MotionPresets" / "catalog.json"));
    std::vector<CameraMotionPresetDefinition> presets;
    for (const auto& entry : *catalog.object()->at("presets").array())
        presets.push_back(CameraMotionPresetDefinition::fromJSON(entry));
    EXPECT_EQ(presets.size(), 11u);
    return presets;
}

// Clip names play no part in these tests, so the lookup just hands back the key.
std::string plain(const std::string& key) {
    return key;
}

// A label's room follows its script: six ideographs take a whole em each, more room than six
// Latin letters.
TEST(ShippedContentFramingTest, LabelRoomCountsWideGlyphsAsAWholeEm) {
    const auto bounds = catalog::BundledDeviceFramingBounds::shared();
    ASSERT_TRUE(bounds);
    const auto document = shippedTemplate(kTemplateIDs[0]);
    const auto widthWith = [&](const std::string& text) {
        auto labels = scene::SceneDirectionalLabelProjection::settings(document);
        // The template's own labels are removed first, so a change in width comes from the one
        // text set here.
        labels.clearTexts();
        labels.setText(text, scene::SceneDirectionalLabelSlot::rightCenter);
        const auto box =
            bounds->framingBox(scene::SceneDirectionalLabelProjection::applying(labels, document));
        EXPECT_TRUE(box.has_value());
        return box ? box->size().x : 0.0;
    };
    // The width of the devices is in all three measurements. Subtracting this one leaves the room
    // that each label adds.
    const double none = widthWith("");
    const double latin = widthWith("Launch");
    const double chinese = widthWith("发布会就在今");
    EXPECT_GT(latin, none);
    // Six glyphs each, the ideographs a whole em: 6 ems of room against 3.72.
    EXPECT_GT(chinese - none, (latin - none) * 1.05);
}

TEST(ShippedContentFramingTest, ResetKeepsEveryDeviceOfEachTemplateInFrame) {
    const auto bounds = catalog::BundledDeviceFramingBounds::shared();
    ASSERT_TRUE(bounds);
    for (const std::string id : kTemplateIDs) {
        const auto document = shippedTemplate(id);
        const SceneCameraSettings authored = scene::SceneCameraProjection::settings(document);
        const SceneCameraSettings reset =
            scene::ResetAuthoredCameraUseCase::resetSettings(document, authored, bounds.get());
        EXPECT_EQ(reset.id, authored.id);
        // The distance must have been fitted to the template. A reset that merely returned the
        // workspace default would be caught here, even if the devices happened to be in view.
        EXPECT_NE(reset.rig.cameraLocalPosition.z,
                  SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition.z);
        expectDevicesInFrame(document, reset, *bounds, id + " after reset");
    }
}

TEST(ShippedContentFramingTest, EveryMotionPresetKeepsEveryDeviceInFrame) {
    const auto bounds = catalog::BundledDeviceFramingBounds::shared();
    ASSERT_TRUE(bounds);
    const auto presets = shippedPresets();
    for (const std::string id : kTemplateIDs) {
        const auto document = shippedTemplate(id);
        for (const auto& preset : presets) {
            // The device bounds are passed in so that the poses are fitted to this document.
            // Without fitting, poses authored for one distance could not be expected to suit three
            // different templates.
            const auto prepared = InsertCameraMotionPresetUseCase::prepare(
                {preset, 0}, "framing", document, plain, bounds.get());
            ASSERT_EQ(prepared.clips.size(), 2u);
            const auto& motion = prepared.clips[1];
            expectDevicesInFrame(document, motion.startState, *bounds,
                                 id + " " + preset.id + " start");
            expectDevicesInFrame(document, motion.endState, *bounds, id + " " + preset.id + " end");
            // The keyframes hold every pose after the first, so a pose in the middle of a motion
            // is checked as well as its two ends.
            for (const auto& keyframe : motion.motionPayload.keyframes.value())
                expectDevicesInFrame(
                    document, keyframe.settings, *bounds,
                    id + " " + preset.id + " at " + std::to_string(keyframe.relativeTime));
        }
    }
}

double distance(Vector a, Vector b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// How far a camera's eye is from a point.
double eyeDistance(const SceneCameraSettings& camera, Vector point) {
    // The same eye position as in project: the pivot plus the turned local position.
    const Vector offset =
        scene::SceneCameraOrientation::fromEulerDegrees(camera.rig.orbitRotationDegrees)
            .rotating(camera.rig.cameraLocalPosition);
    return distance({camera.rig.pivot.x + offset.x, camera.rig.pivot.y + offset.y,
                     camera.rig.pivot.z + offset.z},
                    point);
}

// How the end of a motion compares with its start, as distances of the eye from the centre of the
// content. `same` is the strictest: it has to hold at every keyframe, not just at the last.
enum class Travel { nearer, farther, same };

// Fitted to a template, each preset keeps the way it moves relative to the centre of the
// devices and labels, and starts no farther than the distance that frames all of them (a reset's
// distance) unless its first pose is off to the side.
TEST(ShippedContentFramingTest, EveryMotionPresetKeepsItsTravelFromTheFramedDistance) {
    const auto bounds = catalog::BundledDeviceFramingBounds::shared();
    ASSERT_TRUE(bounds);
    const std::pair<const char*, Travel> cases[] = {
        {"push_in", Travel::nearer},    {"turnaround_reveal", Travel::nearer},
        {"pull_back", Travel::farther}, {"low_angle_rise", Travel::farther},
        {"orbit_left", Travel::same},   {"orbit_right", Travel::same},
        {"full_turn", Travel::same},    {"crane_up", Travel::same},
        {"dutch_tilt", Travel::same},   {"truck_right", Travel::same}};
    const auto presets = shippedPresets();
    for (const std::string id : kTemplateIDs) {
        const auto document = shippedTemplate(id);
        const auto sphere = bounds->framingSphere(document);
        ASSERT_TRUE(sphere) << id;
        // The distance a reset would choose for this template, read from the local z of the framed
        // camera. The presets below are measured against it.
        const double framedDistance =
            scene::SceneCameraFraming::framed(scene::SceneCameraProjection::settings(document),
                                              *sphere, scene::SceneCameraFraming::aspect(document))
                .rig.cameraLocalPosition.z;
        for (const auto& [presetID, travel] : cases) {
            const auto preset = std::find_if(presets.begin(), presets.end(),
                                             [&](const auto& p) { return p.id == presetID; });
            ASSERT_NE(preset, presets.end()) << presetID;
            const auto motion = InsertCameraMotionPresetUseCase::prepare(
                                    {*preset, 0}, "travel", document, plain, bounds.get())
                                    .clips[1];
            const std::string context = id + " " + presetID;
            const double start = eyeDistance(motion.startState, sphere->center);
            const double end = eyeDistance(motion.endState, sphere->center);
            // Only a first pose with no sideways offset is expected to start at exactly the framed
            // distance; the others are left out of this comparison.
            if (preset->keyframes.front().rigLocalPositionSceneUnits.x == 0) {
                EXPECT_NEAR(start, framedDistance, 1e-9) << context;
            }
            // Coming nearer or going farther has to amount to more than 5 percent, so that a
            // motion flattened by the fitting does not pass: from a start at 10, the end has to be
            // below 9.5 or above 10.5. An orbit has to hold its distance up to rounding.
            switch (travel) {
                case Travel::nearer:
                    EXPECT_LT(end, start * 0.95) << context;
                    break;
                case Travel::farther:
                    EXPECT_GT(end, start * 1.05) << context;
                    break;
                case Travel::same:
                    for (const auto& keyframe : motion.motionPayload.keyframes.value())
                        EXPECT_NEAR(eyeDistance(keyframe.settings, sphere->center), start, 1e-9)
                            << context;
                    break;
            }
        }
    }
}

// Where the devices spread wide there is room to come in: a push-in keeps the authored ratio of
// its poses' distances instead of being held back.
TEST(ShippedContentFramingTest, PushInOnTheWorkspaceKeepsItsAuthoredRatio) {
    const auto bounds = catalog::BundledDeviceFramingBounds::shared();
    ASSERT_TRUE(bounds);
    const auto presets = shippedPresets();
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [](const auto& p) { return p.id == "push_in"; });
    ASSERT_NE(preset, presets.end());
    const auto document = shippedTemplate("template_project_workspace");
    const auto sphere = bounds->framingSphere(document);
    ASSERT_TRUE(sphere);
    // Clip 1 is the motion; clip 0 is the transition that leads into it.
    const auto clips = InsertCameraMotionPresetUseCase::prepare({*preset, 0}, "push", document,
                                                                plain, bounds.get())
                           .clips;
    const double start = eyeDistance(clips[1].startState, sphere->center);
    const double end = eyeDistance(clips[1].endState, sphere->center);
    const auto& poses = preset->keyframes;
    // Comparing ratios makes the units and the fitted distance cancel out. Authored z values of 30
    // and 21 would call for 0.7, whether the fitted motion starts at 8 or at 12.
    EXPECT_NEAR(
        end / start,
        poses.back().rigLocalPositionSceneUnits.z / poses.front().rigLocalPositionSceneUnits.z,
        1e-9);
}

}  // namespace
}  // namespace mirel::timeline::testing
