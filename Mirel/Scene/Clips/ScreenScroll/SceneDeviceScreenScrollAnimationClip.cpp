/*
 * Connects the screen-scroll clip and keyframe to the shared coding template, which does the
 * actual JSON work. The coding kind tells the template which fields and keys to use, and the four
 * conversion methods forward to it.
 */
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"

#include "Mirel/Scene/Clips/SceneDeviceChannelClipCoding.h"

namespace mirel::scene {

namespace {

struct ScreenScrollClipCodingKind {
    using Clip = SceneDeviceScreenScrollAnimationClip;
    using Keyframe = SceneDeviceScreenScrollKeyframe;

    // These member pointers let the template reach the fields without knowing their names. Each
    // one belongs with the key constant of the same name below.
    static constexpr auto channel = &Clip::screenSlotID;
    static constexpr auto startValue = &Clip::startVerticalProgress;
    static constexpr auto endValue = &Clip::endVerticalProgress;
    static constexpr auto keyframeValue = &Keyframe::verticalProgress;
    // The keys are part of the stored format. The clip's keys here are required on decoding, so
    // renaming one would make documents written earlier fail to decode.
    static constexpr std::string_view channelKey = "screenSlotID";
    static constexpr std::string_view startValueKey = "startVerticalProgress";
    static constexpr std::string_view endValueKey = "endVerticalProgress";
    static constexpr std::string_view keyframeValueKey = "verticalProgress";
    static constexpr std::string_view unsupportedDescription =
        "Unsupported device screen-scroll clip.";
};

using ScreenScrollCoding = SceneDeviceChannelClipCoding<ScreenScrollClipCodingKind>;

}  // namespace

// Decoding reports malformed input by throwing, and `path` gives the failure its place in the
// surrounding JSON.
SceneDeviceScreenScrollKeyframe SceneDeviceScreenScrollKeyframe::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    return ScreenScrollCoding::decodeKeyframe(value, path);
}

JSONValue SceneDeviceScreenScrollKeyframe::toJSON() const {
    return ScreenScrollCoding::encodeKeyframe(*this);
}

SceneDeviceScreenScrollAnimationClip SceneDeviceScreenScrollAnimationClip::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    return ScreenScrollCoding::decodeClip(value, path);
}

JSONValue SceneDeviceScreenScrollAnimationClip::toJSON() const {
    return ScreenScrollCoding::encodeClip(*this);
}

}  // namespace mirel::scene
