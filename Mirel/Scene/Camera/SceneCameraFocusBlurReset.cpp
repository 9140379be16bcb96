/*
 * Gives the active camera and every state of its clips the neutral focus blur, building a new
 * document step by step. Documents with animation that cannot be edited are refused first, then
 * the camera is written, then each clip is upserted into the result so far.
 */
#include "Mirel/Scene/Camera/SceneCameraFocusBlurReset.h"

#include <string>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneCameraFocusBlurReset {

namespace {

constexpr std::string_view kUnsupportedAnimation =
    "Focus blur cannot reset unsupported animation data.";
constexpr std::string_view kUnsupportedAnimationAction = "Remove the unsupported animation first.";

// The neutral focus blur with the switch set, keeping the stored record's unknown keys.
void reset(SceneCameraSettings& settings, bool enabled) {
    // Assembled separately so that the extension fields can be moved out of the old focus blur
    // before it is overwritten.
    SceneCameraSettings::FocusBlur focusBlur =
        SceneCameraSettings::LensEffects::neutral().focusBlur;
    focusBlur.enabled = enabled;
    focusBlur.extensionFields = std::move(settings.lensEffects.focusBlur.extensionFields);
    settings.lensEffects.focusBlur = std::move(focusBlur);
}

}  // namespace

SceneDocument applying(bool enabled, const SceneDocument& document) {
    // Checked before any work, since resetting only the editable clips would leave the rest with
    // their old blur.
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        throw SceneDomainFailure(SceneDomainFailure::Code::invalidAnimationClip,
                                 std::string(kUnsupportedAnimation), false, true, std::nullopt,
                                 std::string(kUnsupportedAnimationAction));
    }

    SceneCameraSettings camera = SceneCameraProjection::settings(document);
    reset(camera, enabled);
    SceneDocument result = SceneCameraProjection::applying(camera, document);

    // Clips are read from the untouched document and edited as copies. The reset leaves camera.id
    // alone, so it still selects the same camera's clips.
    for (SceneCameraAnimationClip clip :
         SceneCameraAnimationProjection::clips(document, camera.id)) {
        reset(clip.startState, enabled);
        reset(clip.endState, enabled);
        if (clip.motionPayload.keyframes) {
            for (SceneCameraMotionKeyframe& keyframe : *clip.motionPayload.keyframes) {
                reset(keyframe.settings, enabled);
            }
        }
        // Builds on result and not on document; otherwise the camera change and the earlier clips
        // would be lost.
        result = SceneCameraAnimationProjection::upserting(clip, result);
    }
    return result;
}

}  // namespace mirel::scene::SceneCameraFocusBlurReset
