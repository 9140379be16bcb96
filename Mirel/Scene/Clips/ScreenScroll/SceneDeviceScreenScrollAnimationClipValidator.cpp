/*
 * Applies the shared channel-clip validator to screen-scroll clips. The kind struct supplies the
 * fields, limits, texts and stored-clip lookup, and nearly all of the public functions forward to
 * the template built from it. One exception, haveClipsPassedOnCanvas, asks the device clip helpers
 * directly. Rules specific to scrolling belong in the kind struct; a change in the template
 * reaches each clip kind that uses it.
 */
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"

#include "Mirel/Scene/Clips/SceneDeviceChannelClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator {

namespace {

using ScreenScrollClip = SceneDeviceScreenScrollAnimationClip;

// A screen-scroll clip animates the vertical scroll progress of one screen, from 0 to 1.
struct ScreenScrollClipKind {
    using Clip = SceneDeviceScreenScrollAnimationClip;
    using Keyframe = SceneDeviceScreenScrollKeyframe;

    // The slot is the channel: together with the target instance it names the one screen on which
    // clips must not overlap.
    static constexpr auto channel = &ScreenScrollClip::screenSlotID;
    static constexpr auto startValue = &ScreenScrollClip::startVerticalProgress;
    static constexpr auto endValue = &ScreenScrollClip::endVerticalProgress;
    static constexpr auto keyframeValue = &Keyframe::verticalProgress;
    // This is the same record member that haveClipsPassedOnCanvas passes below. The two must stay
    // equal, or the shortcut would answer for a different kind of clip than the one validated
    // here.
    static constexpr auto cache = &SceneAnimationClipRecord::cachedDeviceScreenScrollClip;
    static constexpr auto memoStep = SceneValidationMemo::Step::deviceScreenScrollClips;
    // Taken from the public constant, so the limit that callers see and the limit enforced here
    // cannot drift apart.
    static constexpr std::size_t maximumKeyframeCount = kMaximumKeyframeCount;
    // The strings are matched by position, not by name. Swapping two of them still compiles but
    // shows the wrong message, so a new text has to go in at the place the struct expects.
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
    // The lookup uses the identifier alone and leaves target and slot out. A clip stored on
    // another screen is therefore still found, and can be reported as a changed target rather than
    // as missing.
    static std::optional<ScreenScrollClip> storedClip(const std::string& id,
                                                      const SceneDocument& document) {
        return SceneDeviceScreenScrollAnimationProjection::clip(id, document);
    }
};

using ScreenScrollValidator = SceneDeviceChannelClipValidator<ScreenScrollClipKind>;

}  // namespace

// The end progress is a separate argument because the last keyframe has to agree with it. For an
// end of 0.75, keyframes at 0.5 and 1 are accepted when the one at 1 has progress 0.75.
void validateKeyframes(const std::optional<std::vector<SceneDeviceScreenScrollKeyframe>>& keyframes,
                       double endVerticalProgress) {
    ScreenScrollValidator::validateKeyframes(keyframes, endVerticalProgress);
}

// Pass an empty `excludingClipID` for a clip that is not stored yet, and the clip's own identifier
// when it replaces a stored one; otherwise it would be tested against its old range.
ScreenScrollClip validated(const ScreenScrollClip& clip, const SceneDocument& document,
                           const std::optional<std::string>& excludingClipID) {
    return ScreenScrollValidator::validated(clip, document, excludingClipID);
}

void ensureEditableAnimationPath(const SceneDocument& document) {
    ScreenScrollValidator::ensureEditableAnimationPath(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    ScreenScrollValidator::validateDocumentAnimations(document);
}

// The span and its string views are borrowed, so the identifiers behind them must stay alive until
// the call returns.
void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets) {
    ScreenScrollValidator::validateAnimationsTargeting(document, targets);
}

// Answers with a bool instead of throwing, so a caller can use it to choose between a full and a
// narrower check. The cache member limits the question to screen-scroll clips.
bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    return SceneDeviceClipValidation::haveClipsPassedOnCanvas(
        document, &SceneAnimationClipRecord::cachedDeviceScreenScrollClip);
}

ScreenScrollClip validatedForCreation(const ScreenScrollClip& clip, const SceneDocument& document) {
    return ScreenScrollValidator::validatedForCreation(clip, document);
}

ScreenScrollClip validatedReplacement(const ScreenScrollClip& clip, const SceneDocument& document) {
    return ScreenScrollValidator::validatedReplacement(clip, document);
}

// Takes a canvas instead of a document, so the result says nothing about other clips in the same
// seed.
ScreenScrollClip validatedSeed(const ScreenScrollClip& clip, const SceneDocument::Canvas& canvas) {
    return ScreenScrollValidator::validatedSeed(clip, canvas);
}

}  // namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator
