/*
 * Converts parsed creation records into scene objects, ending in a seed that has passed the seed
 * validator. decodeCreationSeed drives the work: it decodes the main camera, then the camera,
 * articulation and scroll clips, then the optional look of the scene. Cameras inside clips and
 * keyframes go through the same decodeCreationCamera as the main camera, so units and fallbacks
 * agree everywhere and decoded cameras can be compared with ==. Timings likewise share one
 * decoder, which rejects unknown kinds. No state is kept between calls.
 */
#include "Mirel/Catalog/Devices/SceneResources/BundledDeviceSceneResourceProvider.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/InterfaceLocalization.h"
#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceShadowStyle.h"

namespace mirel::catalog::BundledDeviceSceneResourceProvider {
namespace {

using scene::SceneCameraSettings;

constexpr std::string_view kOriginalAnimation = "Original Camera Animation";
// Divisor for positions and for a record's own focus distance. Rotations, scales, angles and times
// are not divided by it.
constexpr double kEntryUnitsPerSceneUnit = 10;

// Marked noreturn so that decodeCreationTiming can end in this call without returning a value.
[[noreturn]] void invalid() {
    throw scene::BundledDeviceCatalogValidationError();
}

// An absent record gives the default-constructed position, so clips and keyframes get a usable
// position either way.
scene::SceneDirectionalLabelPosition labelsPosition(
    const std::optional<CreationLabelsPositionRecord>& record) {
    scene::SceneDirectionalLabelPosition position;
    if (record) {
        position.x = record->x;
        position.y = record->y;
    }
    return position;
}

}  // namespace

// An entry position of (25, 0, -10) becomes (2.5, 0, -1). The quaternion is copied as it stands,
// without being normalized here.
scene::SceneDeviceTransform decodeCreationTransform(const CreationTransformRecord& record) {
    scene::SceneDeviceTransform transform;
    transform.position.x = record.position.x / kEntryUnitsPerSceneUnit;
    transform.position.y = record.position.y / kEntryUnitsPerSceneUnit;
    transform.position.z = record.position.z / kEntryUnitsPerSceneUnit;
    transform.rotation.x = record.rotation.x;
    transform.rotation.y = record.rotation.y;
    transform.rotation.z = record.rotation.z;
    transform.rotation.w = record.rotation.w;
    transform.scale.x = record.scale.x;
    transform.scale.y = record.scale.y;
    transform.scale.z = record.scale.z;
    return transform;
}

scene::SceneMotionTiming decodeCreationTiming(const CreationTimingRecord& record) {
    if (record.kind == "linear")
        return scene::SceneMotionTiming::linear();
    if (record.kind == "jumpCut")
        return scene::SceneMotionTiming::jumpCut();
    // Each optional control point is tested before it is dereferenced. A curve lacking one of the
    // four falls through to the failure below, while points given with "linear" or "jumpCut" are
    // ignored.
    if (record.kind == "cubicBezier" && record.x1 && record.y1 && record.x2 && record.y2) {
        return scene::SceneMotionTiming::cubicBezier(*record.x1, *record.y1, *record.x2,
                                                     *record.y2);
    }
    invalid();
}

// Rebuilds a placed camera as an orbit rig around the origin. Whatever the record does not set
// keeps its value from the workspace default. The transform's scale is not read, so a caller that
// cares about it has to check it beforehand, as the scanner does.
SceneCameraSettings decodeCreationCamera(const CreationCameraRecord& record) {
    SceneCameraSettings camera = SceneCameraSettings::workspaceDefault();
    camera.id = record.id;
    camera.name = record.name;
    SceneCameraSettings::EulerAngles angles;
    // Authored angles win over the transform's quaternion, which is then ignored. They can express
    // full turns, such as 450 degrees, that a quaternion cannot tell apart from 90.
    if (record.authoredOrbitEulerDegrees) {
        angles = {record.authoredOrbitEulerDegrees->x, record.authoredOrbitEulerDegrees->y,
                  record.authoredOrbitEulerDegrees->z};
    } else {
        const auto& rotation = record.transform.rotation;
        angles = scene::SceneCameraOrientation{rotation.x, rotation.y, rotation.z, rotation.w}
                     .normalized()
                     .eulerDegrees();
    }
    // Built from the chosen angles rather than from the record's quaternion, so the local position
    // below matches the orbit angles stored in the rig.
    const auto orientation = scene::SceneCameraOrientation::fromEulerDegrees(angles).normalized();
    const SceneCameraSettings::Vector3 position{
        record.transform.position.x / kEntryUnitsPerSceneUnit,
        record.transform.position.y / kEntryUnitsPerSceneUnit,
        record.transform.position.z / kEntryUnitsPerSceneUnit};
    camera.rig.pivot = {0, 0, 0};
    // The rig holds the camera's position before the orbit is applied, so the orbit is undone with
    // the conjugate; turning the result by the orientation gives the position back. With the
    // identity rotation, an entry position of (0, 0, 50) is stored as (0, 0, 5).
    camera.rig.cameraLocalPosition = orientation.conjugate().rotating(position);
    // Stores the angles as chosen above, not angles derived again from the orientation, so
    // authored full turns survive for the interpolation set in decodeCreationAnimation.
    camera.rig.orbitRotationDegrees = angles;
    camera.fieldOfViewDegrees = record.fieldOfViewDegrees;
    if (record.imageAdjustments) {
        camera.imageAdjustments =
            SceneCameraSettings::ImageAdjustments::fromJSON(*record.imageAdjustments);
    }
    // Full lens effects replace the simple pair: when they are present, the record's aperture and
    // focusDistance are not looked at.
    if (record.lensEffects) {
        camera.lensEffects = SceneCameraSettings::LensEffects::fromJSON(*record.lensEffects);
    } else {
        if (record.aperture)
            camera.lensEffects.focusBlur.focus = *record.aperture;
        // Without a focus distance the camera focuses on the origin, which is also the pivot. The
        // position is already in scene units, so it is not divided again: (30, 40, 0) in the entry
        // is (3, 4, 0) here and gives 5. The floor of 0.01 keeps the distance above zero for a
        // camera placed at the origin.
        camera.lensEffects.focusBlur.focusDistance =
            record.focusDistance
                ? *record.focusDistance / kEntryUnitsPerSceneUnit
                : std::max(0.01, std::sqrt(position.x * position.x + position.y * position.y +
                                           position.z * position.z));
    }
    return camera;
}

// The space in the prefix test keeps longer words out: "Original Camera Animation 2" becomes the
// interface text followed by " 2", while "Original Camera Animations" stays unchanged. The exact
// name leaves an empty rest, so the interface text stands alone.
std::string localizedCreationAnimationName(const std::string& name) {
    if (name != kOriginalAnimation && name.rfind(std::string(kOriginalAnimation) + " ", 0) != 0) {
        return name;
    }
    return InterfaceLocalization::text("workspace.timeline.initialAnimation") +
           name.substr(kOriginalAnimation.size());
}

// Chooses between two motion forms: schema version 2 has one timing from start to end, version 3
// carries a list of keyframes. The end state and end label position have to be decoded before the
// choice, because repeatsEnd compares against them.
scene::SceneCameraAnimationClip decodeCreationAnimation(
    const CreationCameraAnimationRecord& record) {
    scene::SceneCameraAnimationClip clip;
    clip.startState = decodeCreationCamera(record.startCamera);
    clip.endState = decodeCreationCamera(record.endCamera);
    clip.startLabelsPosition = labelsPosition(record.startLabelsPosition);
    clip.endLabelsPosition = labelsPosition(record.endLabelsPosition);
    // A missing keyframe list and an empty one are treated alike from here on.
    const auto keyframes = record.keyframes.value_or(std::vector<CreationCameraKeyframeRecord>{});
    auto& motion = clip.motionPayload;
    // Tells whether a keyframe adds nothing but its timing to the clip's end. The time may differ
    // by up to 1e-6, but the decoded camera and the label position must be equal. The time is
    // compared first, so a keyframe elsewhere in the clip is not decoded for this test.
    const auto repeatsEnd = [&](const CreationCameraKeyframeRecord& keyframe) {
        const auto position = labelsPosition(keyframe.labelsPosition);
        return std::fabs(keyframe.time - record.endTime) <= 1e-6 &&
               decodeCreationCamera(keyframe.camera) == clip.endState &&
               position.x == clip.endLabelsPosition.x && position.y == clip.endLabelsPosition.y;
    };
    // With no keyframes there is no authored timing either, so the clip gets an ease-in, ease-out
    // curve and the matching default preset.
    if (keyframes.empty()) {
        motion.schemaVersion = 2;
        motion.timing = scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
        motion.easingPreset = scene::SceneCameraAnimationEasingPreset::defaultCurve;
        motion.jumpCut = false;
    } else if (keyframes.size() == 1 && repeatsEnd(keyframes.front())) {
        motion.schemaVersion = 2;
        motion.timing = decodeCreationTiming(keyframes.front().timing);
    } else {
        motion.schemaVersion = 3;
        // The overall timing is linear because each keyframe brings its own; another curve here
        // would be a second easing on top of theirs.
        motion.timing = scene::SceneMotionTiming::linear();
        std::vector<scene::SceneCameraMotionKeyframe> converted;
        for (const auto& keyframe : keyframes) {
            scene::SceneCameraMotionKeyframe motionKeyframe;
            // Record times are absolute, motion times are fractions of the clip. In a clip from 2
            // to 6, a keyframe at 3 gets 0.25.
            motionKeyframe.relativeTime =
                (keyframe.time - record.startTime) / (record.endTime - record.startTime);
            motionKeyframe.settings = decodeCreationCamera(keyframe.camera);
            motionKeyframe.labelsPosition = labelsPosition(keyframe.labelsPosition);
            motionKeyframe.timing = decodeCreationTiming(keyframe.timing);
            converted.push_back(std::move(motionKeyframe));
        }
        motion.keyframes = std::move(converted);
    }
    // Set after the branches because it applies to every form, including clips without keyframes.
    motion.rotationInterpolation = scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    clip.id = record.id;
    // The clip is bound to the start camera's id; the end camera's id is not consulted for this.
    clip.targetCameraID = clip.startState.id;
    clip.name = localizedCreationAnimationName(record.name);
    clip.startTime = record.startTime;
    clip.endTime = record.endTime;
    return clip;
}

// Optional parts that are absent leave the new seed's own defaults in place. The result is
// returned through the validator, so it must be complete by then; any field added later has to be
// set before that last call.
repository::DeviceProjectCreationSeed decodeCreationSeed(const CreationSeedRecord& record) {
    repository::DeviceProjectCreationSeed seed;
    seed.canvas.width = record.canvas.width;
    seed.canvas.height = record.canvas.height;
    seed.canvas.frameRate = record.canvas.frameRate;
    seed.canvas.duration = record.canvas.duration;
    seed.canvas.colorSpace = record.canvas.colorSpace;
    seed.authoredCamera = decodeCreationCamera(record.camera);
    // Presence alone decides: an empty "cameraAnimations" list next to a "cameraAnimation" is
    // rejected too, so neither form silently wins.
    if (record.cameraAnimations && record.cameraAnimation)
        invalid();
    if (record.cameraAnimations) {
        for (const auto& clip : *record.cameraAnimations) {
            seed.cameraAnimations.push_back(decodeCreationAnimation(clip));
        }
    } else if (record.cameraAnimation) {
        seed.cameraAnimations.push_back(decodeCreationAnimation(*record.cameraAnimation));
    }
    for (const auto& entry : record.deviceArticulationAnimations) {
        scene::SceneDeviceArticulationAnimationClip clip;
        clip.id = entry.id;
        clip.targetInstanceID = entry.targetInstanceID;
        clip.articulationID = entry.articulationID;
        clip.name = entry.name;
        clip.startTimeSeconds = entry.startTime;
        clip.endTimeSeconds = entry.endTime;
        clip.startValue = entry.startValue;
        clip.endValue = entry.endValue;
        clip.timing = decodeCreationTiming(entry.timing);
        // The target's list is itself optional, so it is created even when the record's list is
        // empty, which keeps an empty list distinct from an absent one.
        if (entry.keyframes) {
            clip.keyframes.emplace();
            for (const auto& keyframe : *entry.keyframes) {
                // These keyframes already carry relative times, so they are copied unchanged,
                // unlike camera keyframes, whose times are converted.
                clip.keyframes->push_back(
                    {keyframe.relativeTime, keyframe.value, decodeCreationTiming(keyframe.timing)});
            }
        }
        seed.deviceArticulationAnimations.push_back(std::move(clip));
    }
    for (const auto& entry : record.deviceScreenScrollAnimations) {
        scene::SceneDeviceScreenScrollAnimationClip clip;
        clip.id = entry.id;
        clip.targetInstanceID = entry.targetInstanceID;
        clip.screenSlotID = entry.screenSlotID;
        clip.name = entry.name;
        clip.startTimeSeconds = entry.startTime;
        clip.endTimeSeconds = entry.endTime;
        clip.startVerticalProgress = entry.startVerticalProgress;
        clip.endVerticalProgress = entry.endVerticalProgress;
        clip.timing = decodeCreationTiming(entry.timing);
        seed.deviceScreenScrollAnimations.push_back(std::move(clip));
    }
    if (record.deviceTransform)
        seed.primaryDeviceTransform = decodeCreationTransform(*record.deviceTransform);
    if (record.background) {
        seed.background = scene::SceneBackgroundSettings::fromJSON(*record.background);
    }
    if (record.environment) {
        seed.environment = scene::SceneEnvironmentSettings::fromJSON(*record.environment);
    }
    if (record.deviceAppearance) {
        const auto& appearance = *record.deviceAppearance;
        // The style arrives as text and is resolved before any settings are built. An unknown name
        // is reported as corrupted JSON data with its key path, not as a catalog validation error.
        const auto style = scene::sceneDeviceShadowStyleFromString(appearance.shadowStyle);
        if (!style) {
            throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                             {"deviceAppearance", "shadowStyle"},
                                             "Unknown shadow style.");
        }
        scene::SceneDeviceAppearanceSettings settings;
        settings.clayEnabled = appearance.clayEnabled;
        settings.colorOverrideEnabled = appearance.colorOverrideEnabled;
        settings.clayColor = scene::SceneBackgroundColor::fromJSON(appearance.clayColor);
        settings.shadowStyle = *style;
        settings.shadowWeight = appearance.shadowWeight;
        settings.glassReflectionsEnabled = appearance.glassReflectionsEnabled;
        seed.deviceAppearance = settings;
    }
    seed.deviceArticulationValues =
        record.deviceArticulationValues.value_or(std::map<std::string, double>{});
    // Runs last because the validator takes the seed as a whole, with its clips and values in
    // place.
    return DeviceProjectCreationSeedValidator::validated(seed);
}

}  // namespace mirel::catalog::BundledDeviceSceneResourceProvider
