#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"

#include "Mirel/Scene/Clips/SceneDeviceChannelClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator {

namespace {

using Clip = SceneDeviceScreenScrollAnimationClip;

// A screen-scroll clip animates the vertical scroll progress of one screen, from 0 to 1.
struct ScreenScrollClipKind {
    using Clip = SceneDeviceScreenScrollAnimationClip;
    using Keyframe = SceneDeviceScreenScrollKeyframe;

    static constexpr auto channel = &Clip::screenSlotID;
    static constexpr auto startValue = &Clip::startVerticalProgress;
    static constexpr auto endValue = &Clip::endVerticalProgress;
    static constexpr auto keyframeValue = &Keyframe::verticalProgress;
    static constexpr auto cache = &SceneAnimationClipRecord::cachedDeviceScreenScrollClip;
    static constexpr auto memoStep = SceneValidationMemo::Step::deviceScreenScrollClips;
    static constexpr std::size_t maximumKeyframeCount = kMaximumKeyframeCount;
    static constexpr SceneDeviceChannelClipTexts texts{
        "Choose supported screen-scroll animation values.",
        "The animation identity, time, or progress is invalid.",
        "The screen-scroll animation target no longer exists.",
        "Animations for one device screen cannot overlap.",
        "The screen-scroll keyframe count is unsupported.",
        "A screen-scroll keyframe is invalid.",
        "The screen-scroll animation clip no longer exists.",
        "An animation clip cannot change its target screen.",
        "Persisted screen-scroll animation is not canonical.",
        "device_screen_scroll_seed_validation",
        "Device screen-scroll seed",
        "mirel.device-screen-scroll-seed-validation",
    };

    // -0 passes; NaN fails every comparison and is refused.
    static bool isAcceptableValue(double value) { return value >= 0 && value <= 1; }
    static std::optional<Clip> storedClip(const std::string& id, const SceneDocument& document) {
        return SceneDeviceScreenScrollAnimationProjection::clip(id, document);
    }
};

using Validator = SceneDeviceChannelClipValidator<ScreenScrollClipKind>;

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceScreenScrollKeyframe>>& keyframes,
                       double endVerticalProgress) {
    Validator::validateKeyframes(keyframes, endVerticalProgress);
}

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    return Validator::validated(clip, document, excludingClipID);
}

void ensureEditableAnimationPath(const SceneDocument& document) {
    Validator::ensureEditableAnimationPath(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    Validator::validateDocumentAnimations(document);
}

void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets) {
    Validator::validateAnimationsTargeting(document, targets);
}

bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    return SceneDeviceClipValidation::haveClipsPassedOnCanvas(
        document, &SceneAnimationClipRecord::cachedDeviceScreenScrollClip);
}

Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
    return Validator::validatedForCreation(clip, document);
}

Clip validatedReplacement(const Clip& clip, const SceneDocument& document) {
    return Validator::validatedReplacement(clip, document);
}

Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
    return Validator::validatedSeed(clip, canvas);
}

}  // namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator
