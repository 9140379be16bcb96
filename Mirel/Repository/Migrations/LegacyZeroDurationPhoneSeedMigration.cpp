/*
 * Recognises one exact seed camera animation and replaces its keyframes with a plain timed motion,
 * shortening the timeline to suit. Recognition runs from the outside in: the document as a whole,
 * then the clip's identity, its timing and finally its camera poses, and a mismatch at any stage
 * yields no operations. The document must hold a single such clip, and everything else in it must
 * already fit the shorter timeline.
 */
#include "Mirel/Repository/Migrations/LegacyZeroDurationPhoneSeedMigration.h"

#include <array>
#include <cmath>
#include <string>

#include "Mirel/Repository/Migrations/LegacyCameraIdentifiers.h"
#include "Mirel/Repository/Migrations/LegacyDocumentMigrationRules.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository::LegacyZeroDurationPhoneSeedMigration {

using namespace LegacyCameraIdentifiers;
using namespace LegacyDocumentMigrationRules;
using scene::SceneCameraAnimationClip;
using scene::SceneCameraSettings;

namespace {

constexpr std::array<std::string_view, 2> kSeededDevices = {"iphone-12-pro", "pixel-4a"};
constexpr std::string_view kCameraName = "Original Camera";
constexpr double kLegacyDuration = 4.4;
// The time between the first two legacy keyframes: 0.227272... and 0.878787... of 4.4 seconds are
// 1 second and about 3.8667 seconds, which lie 2.8667 seconds apart.
constexpr double kReplacementDuration = 2.8666666666666663;
constexpr double kTimelineDuration = 3.4;
// The new timeline length plus a millionth of a second, so that a clip ending at 3.4 with a small
// rounding error still fits.
constexpr double kLatestOtherClipEnd = 3.400001;
constexpr std::array<double, 3> kKeyframeTimes = {0.22727272727272727, 0.8787878787878787, 1};
constexpr double kStartDistance = 2.9642072677612306;
constexpr double kEndDistance = 2.964207267797446;
constexpr double kEndOrbitY = 0.0002832254676610458;
constexpr double kFieldOfView = 31.890790939331055;

// The same distance is expected twice, as the camera's local z and as the focus distance of an
// otherwise neutral lens. Measured positions and angles are compared with a tolerance, while
// clipping and image adjustments must equal their expected values, so a camera edited in any of
// these no longer matches.
bool matchesPose(const SceneCameraSettings& settings, std::string_view deviceID, double distance,
                 double orbitY) {
    const auto& rig = settings.rig;
    auto lens = SceneCameraSettings::LensEffects::neutral();
    lens.focusBlur.focusDistance = distance;
    return settings.id == std::string(kResourceCameraPrefix) + std::string(deviceID) &&
           settings.name == kCameraName && nearZero(rig.pivot.x) && nearZero(rig.pivot.y) &&
           nearZero(rig.pivot.z) && nearZero(rig.cameraLocalPosition.x) &&
           nearZero(rig.cameraLocalPosition.y) && near(rig.cameraLocalPosition.z, distance) &&
           nearZero(rig.orbitRotationDegrees.x) && near(rig.orbitRotationDegrees.y, orbitY) &&
           nearZero(rig.orbitRotationDegrees.z) &&
           near(settings.fieldOfViewDegrees, kFieldOfView) && settings.clipping.zNear == 0.01 &&
           settings.clipping.zFar == 1000 && !settings.clipping.automaticallyAdjustsZRange &&
           settings.imageAdjustments.contrast == 0 && settings.imageAdjustments.saturation == 1 &&
           settings.imageAdjustments.vignettePower == 0 &&
           settings.imageAdjustments.vignetteIntensity == 1 && settings.lensEffects == lens;
}

bool isOriginLabels(const scene::SceneDirectionalLabelPosition& position) {
    return position.x == 0 && position.y == 0 && !position.z;
}

std::optional<double> endTimeOf(const scene::SceneAnimationClipRecord& record) {
    return record.typedClipEndTime();
}

}  // namespace

bool matchesLegacyStartPose(const SceneCameraSettings& settings, std::string_view deviceID) {
    return matchesPose(settings, deviceID, kStartDistance, 0);
}

bool matchesLegacyEndPose(const SceneCameraSettings& settings, std::string_view deviceID) {
    return matchesPose(settings, deviceID, kEndDistance, kEndOrbitY);
}

// Only a clip whose identifiers, name and missing preset fit one of the devices is examined
// further. From then on a mismatch returns at once instead of trying the other device, since the
// identifier cannot fit both.
std::optional<SceneCameraAnimationClip> replacement(const SceneCameraAnimationClip& clip) {
    for (std::string_view device : kSeededDevices) {
        if (clip.id != std::string(kResourceClipPrefix) + std::string(device) ||
            clip.targetCameraID != std::string(kResourceCameraPrefix) + std::string(device) ||
            clip.name != kResourceClipName || clip.sourcePresetID) {
            continue;
        }
        const auto& motion = clip.motionPayload;
        if (motion.schemaVersion != 3 ||
            motion.rotationInterpolation !=
                scene::SceneCameraRotationInterpolation::authoredEulerTurns ||
            !motion.keyframes || motion.keyframes->size() != 3) {
            return std::nullopt;
        }
        const double duration = clip.endTime - clip.startTime;
        if (!nearZero(clip.startTime) || !std::isfinite(duration) ||
            !near(duration, kLegacyDuration)) {
            return std::nullopt;
        }
        const auto& keyframes = *motion.keyframes;
        // The keyframe count was checked above, so the index stays within the three expected
        // times.
        for (std::size_t index = 0; index < keyframes.size(); ++index) {
            if (!near(keyframes[index].relativeTime, kKeyframeTimes[index])) {
                return std::nullopt;
            }
        }
        // The third keyframe is matched by its time and linear timing alone; the poses and label
        // positions compared are those of the first two.
        if (!isMirelDefault(keyframes[0].timing) || !isMirelDefault(keyframes[1].timing) ||
            keyframes[2].timing.kind() != scene::SceneMotionTiming::Kind::linear ||
            !matchesLegacyStartPose(keyframes[0].settings, device) ||
            !matchesLegacyEndPose(keyframes[1].settings, device) ||
            !isOriginLabels(keyframes[0].labelsPosition) ||
            !isOriginLabels(keyframes[1].labelsPosition)) {
            return std::nullopt;
        }
        SceneCameraAnimationClip result = clip;
        result.endTime = clip.startTime + kReplacementDuration;
        // A new payload is filled in rather than the old one edited, so the legacy keyframes are
        // not carried over. The second keyframe's timing becomes the timing of the whole motion.
        scene::SceneCameraMotionPayload plain;
        plain.schemaVersion = 2;
        plain.timing = keyframes[1].timing;
        plain.rotationInterpolation = scene::SceneCameraRotationInterpolation::authoredEulerTurns;
        result.motionPayload = plain;
        return result;
    }
    return std::nullopt;
}

// Returns either both operations or none, so the timeline is never shortened without the clip.
// Documents with animation tracks or opaque camera clips are refused before any clip is looked at.
std::vector<scene::SceneOperationPayload> payloads(const scene::SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        scene::SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        return {};
    }
    if (!std::isfinite(document.canvas.duration) ||
        !near(document.canvas.duration, kLegacyDuration)) {
        return {};
    }
    std::optional<SceneCameraAnimationClip> found;
    int matches = 0;
    for (const auto& clip : scene::SceneCameraAnimationProjection::clips(document)) {
        if (auto candidate = replacement(clip)) {
            found = std::move(candidate);
            ++matches;
        }
    }
    // With two matching clips it would be unclear which one the timeline belongs to, so only a
    // single match goes on. This check also guarantees that found holds a value below.
    if (matches != 1) {
        return {};
    }
    int owners = 0;
    for (const auto& record : document.animationClips) {
        // The record that carries the matched clip is exempt from the end limit, because its
        // legacy end near 4.4 seconds would fail it.
        if (record.cachedCameraClip && record.cachedCameraClip->id == found->id) {
            ++owners;
            continue;
        }
        const auto end = endTimeOf(record);
        // A record without a known end time refuses the whole migration, and the negated
        // comparison makes a NaN end do the same.
        if (!end || !(*end <= kLatestOtherClipEnd)) {
            return {};
        }
    }
    if (owners != 1) {
        return {};
    }
    // The clip comes first, so it already ends near 2.87 seconds when the timeline shrinks to 3.4.
    return {scene::SceneOperationPayload::ReplaceCameraAnimationClip{*found},
            scene::SceneOperationPayload::SetTimelineDuration{kTimelineDuration}};
}

}  // namespace mirel::repository::LegacyZeroDurationPhoneSeedMigration
