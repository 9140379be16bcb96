/*
 * Tests the motion part of a camera clip and throws at the first broken rule, so a normal return
 * means that the whole chain passed. The schema test runs first because checkKeyframes
 * dereferences the optional keyframe list and reads its last element, and hasSupportedSchema is
 * what guarantees both for schema 3. Keyframes, payload timing, easing and source preset follow in
 * that order, which decides the message for a clip that breaks several rules. The clip is not
 * changed; validated settings returned by the camera validator are dropped here.
 */
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayloadValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"

namespace mirel::scene::SceneCameraMotionPayloadValidator {

namespace {

constexpr std::string_view kSchemaUnsupported = "The animation motion schema is unsupported.";
constexpr std::string_view kKeyframeRangeInvalid = "The camera motion keyframe range is invalid.";
constexpr std::string_view kFinalKeyframeMismatch =
    "The final camera motion keyframe must match the clip endpoint.";
constexpr std::string_view kEasingMismatch =
    "The named camera easing does not match its motion curve.";
constexpr std::string_view kSourcePresetUnsupported =
    "The source motion preset identity is unsupported.";
constexpr std::string_view kCameraMotionSuggestedAction =
    "Choose supported animation motion values.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, message, true,
                     kCameraMotionSuggestedAction);
}

// The parts must match the version in both directions: an extra part is refused just like a
// missing one. A version 2 payload with keyframes fails, and version 3 needs the interpolation and
// 1 to 64 keyframes. The easing preset and the jump cut do not count here.
bool hasSupportedSchema(const SceneCameraMotionPayload& payload) {
    const bool hasInterpolation = payload.rotationInterpolation.has_value();
    const bool hasKeyframes = payload.keyframes.has_value();
    switch (payload.schemaVersion) {
        case 1:
            return !hasInterpolation && !hasKeyframes;
        case 2:
            return hasInterpolation && !hasKeyframes;
        case 3:
            // The presence test must come before the list is dereferenced. An empty list is
            // refused because back() on an empty vector is undefined.
            return hasInterpolation && hasKeyframes && !payload.keyframes->empty() &&
                   payload.keyframes->size() <= static_cast<std::size_t>(kMaximumKeyframeCount);
        default:
            return false;
    }
}

// Each keyframe strictly after the previous one (by more than the tolerance), on the clip's camera,
// with valid values; the last one at 1 and equal to the clip's end.
void checkKeyframes(const SceneCameraAnimationClip& clip,
                    const std::vector<SceneCameraMotionKeyframe>& keyframes) {
    // Starting at 0 with a strict comparison refuses a first keyframe at 0 or at 1e-6, while 0.25
    // passes.
    double previous = 0;
    for (const SceneCameraMotionKeyframe& keyframe : keyframes) {
        const double time = keyframe.relativeTime;
        // With the tolerance of 1e-6, times 0.5 and 0.5000005 count as the same and fail, and
        // 1.000002 lies too far past the end.
        if (!std::isfinite(time) || !(time > previous + kKeyframeTimeTolerance) ||
            time > 1 + kKeyframeTimeTolerance || keyframe.settings.id != clip.targetCameraID) {
            fail(kKeyframeRangeInvalid);
        }
        SceneCameraSettingsValidator::validated(keyframe.settings);
        SceneDirectionalLabelAnimationValidator::validated(keyframe.labelsPosition);
        SceneMotionTimingValidator::validate(keyframe.timing);
        previous = time;
    }
    const SceneCameraMotionKeyframe& last = keyframes.back();
    // Only the time gets a tolerance; settings and label position must equal the clip's end
    // exactly. Code that normalises the end state must therefore normalise the last keyframe too.
    if (std::fabs(last.relativeTime - 1) > kKeyframeTimeTolerance ||
        !(last.settings == clip.endState) || !(last.labelsPosition == clip.endLabelsPosition)) {
        fail(kFinalKeyframeMismatch);
    }
}

}  // namespace

void validate(const SceneCameraAnimationClip& clip) {
    const SceneCameraMotionPayload& payload = clip.motionPayload;
    if (!hasSupportedSchema(payload)) {
        fail(kSchemaUnsupported);
    }
    if (payload.schemaVersion == 3) {
        checkKeyframes(clip, *payload.keyframes);
    }
    SceneMotionTimingValidator::validate(payload.timing);
    if (payload.easingPreset) {
        const std::vector<SceneMotionTiming> timings = clip.authoredTimings();
        // One timing that does not fit the preset refuses the clip. all_of is true for an empty
        // list.
        const bool matches =
            std::all_of(timings.begin(), timings.end(), [&](const SceneMotionTiming& timing) {
                return timingMatchesPreset(timing, *payload.easingPreset);
            });
        if (!matches) {
            fail(kEasingMismatch);
        }
    }
    // An absent preset identifier passes. Only the form of the text is tested, not whether such a
    // preset exists.
    if (clip.sourcePresetID && !SceneClipText::isSafeIdentifier(*clip.sourcePresetID)) {
        fail(kSourcePresetUnsupported);
    }
}

}  // namespace mirel::scene::SceneCameraMotionPayloadValidator
