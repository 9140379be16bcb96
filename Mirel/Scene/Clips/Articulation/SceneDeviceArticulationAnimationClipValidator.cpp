/*
 * Applies the shared device channel clip rules to articulation clips. A private kind struct tells
 * the template which members, cache, memo step, limits and messages to use, and the free functions
 * forward to that one instantiation. The canvas query is the exception: it goes to the common clip
 * validation helper with the same cache member. Stored clips are looked up through the
 * articulation projection, so validation and editing see the same clips.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"

#include "Mirel/Scene/Clips/Articulation/SceneArticulationValue.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneDeviceChannelClipValidator.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator {

namespace {

using ArticulationClip = SceneDeviceArticulationAnimationClip;

// An articulation clip animates one articulation value; values have no range of their own.
struct ArticulationClipKind {
    using Clip = SceneDeviceArticulationAnimationClip;
    using Keyframe = SceneDeviceArticulationKeyframe;

    // These pointers decide which fields the template reads. Start and end value are both doubles,
    // so swapping them would still compile.
    static constexpr auto channel = &ArticulationClip::articulationID;
    static constexpr auto startValue = &ArticulationClip::startValue;
    static constexpr auto endValue = &ArticulationClip::endValue;
    static constexpr auto keyframeValue = &Keyframe::value;
    static constexpr auto cache = &SceneAnimationClipRecord::cachedDeviceArticulationClip;
    // Memo step for articulation clips, kept with their cache member; pointing either at another
    // clip kind would mix up results between kinds.
    static constexpr auto memoStep = SceneValidationMemo::Step::deviceArticulationClips;
    static constexpr std::size_t maximumKeyframeCount = kMaximumKeyframeCount;
    // The messages are matched to the fields of the texts struct by position, so a reordered or
    // inserted line compiles but reports the wrong failure.
    static constexpr SceneDeviceChannelClipTexts texts{
        "Choose supported articulation animation values.",
        "The animation identity, time, or values are invalid.",
        "The articulation animation target no longer exists.",
        "Animations for one device articulation cannot overlap.",
        "The articulation keyframe count is unsupported.",
        "An articulation keyframe is invalid.",
        "The articulation animation clip no longer exists.",
        "An animation clip cannot change its target articulation.",
        "Persisted articulation animation is not canonical.",
        "device_articulation_seed_validation",
        "Device articulation seed",
        "mirel.device-articulation-seed-validation",
    };

    // Tests finiteness in single precision, not the articulation's limits: 1e39 is a finite double
    // but is refused, while -500 passes. Limits from the device's descriptor are not looked at
    // here.
    static bool isAcceptableValue(double value) { return isAcceptableArticulationValue(value); }
    // Gives the template a copy of the stored clip, or nothing when the projection finds none with
    // this identifier.
    static std::optional<ArticulationClip> storedClip(const std::string& id,
                                                      const SceneDocument& document) {
        return SceneDeviceArticulationAnimationProjection::clip(id, document);
    }
};

using ArticulationValidator = SceneDeviceChannelClipValidator<ArticulationClipKind>;

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceArticulationKeyframe>>& keyframes,
                       double endValue) {
    ArticulationValidator::validateKeyframes(keyframes, endValue);
}

ArticulationClip validated(const ArticulationClip& clip, const SceneDocument& document,
                           const std::optional<std::string>& excludingClipID) {
    return ArticulationValidator::validated(clip, document, excludingClipID);
}

void ensureEditableAnimationPath(const SceneDocument& document) {
    ArticulationValidator::ensureEditableAnimationPath(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    ArticulationValidator::validateDocumentAnimations(document);
}

// The targets are views, so the strings behind them have to outlive the call.
void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets) {
    ArticulationValidator::validateAnimationsTargeting(document, targets);
}

// Names the cache member directly instead of going through ArticulationClipKind, so it has to stay
// the same member as the struct's cache.
bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    return SceneDeviceClipValidation::haveClipsPassedOnCanvas(
        document, &SceneAnimationClipRecord::cachedDeviceArticulationClip);
}

ArticulationClip validatedForCreation(const ArticulationClip& clip, const SceneDocument& document) {
    return ArticulationValidator::validatedForCreation(clip, document);
}

// Callers should go on with the returned clip rather than their argument, since validation may
// have made it canonical. The endpoint reducer compares this result with the stored clip.
ArticulationClip validatedReplacement(const ArticulationClip& clip, const SceneDocument& document) {
    return ArticulationValidator::validatedReplacement(clip, document);
}

ArticulationClip validatedSeed(const ArticulationClip& clip, const SceneDocument::Canvas& canvas) {
    return ArticulationValidator::validatedSeed(clip, canvas);
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator
