/*
 * Reads and writes articulation clips and keyframes as JSON by handing each call to the shared
 * channel clip coding template, configured by one compile-time struct, so the four methods hold no
 * parsing logic of their own.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"

#include "Mirel/Scene/Clips/SceneDeviceChannelClipCoding.h"

namespace mirel::scene {

namespace {

// Pairs each member pointer with its JSON key; a member and its key have to stay matched, or a
// value lands in the wrong field.
struct ArticulationClipCodingKind {
    using Clip = SceneDeviceArticulationAnimationClip;
    using Keyframe = SceneDeviceArticulationKeyframe;

    static constexpr auto channel = &Clip::articulationID;
    static constexpr auto startValue = &Clip::startValue;
    static constexpr auto endValue = &Clip::endValue;
    static constexpr auto keyframeValue = &Keyframe::value;
    static constexpr std::string_view channelKey = "articulationID";
    // The endpoint reducer's patch writes "startValue", "endValue" and the keyframe "value" as its
    // own literals, so renaming a key here needs the same change there.
    static constexpr std::string_view startValueKey = "startValue";
    static constexpr std::string_view endValueKey = "endValue";
    static constexpr std::string_view keyframeValueKey = "value";
    static constexpr std::string_view unsupportedDescription =
        "Unsupported device articulation clip.";
};

using ArticulationCoding = SceneDeviceChannelClipCoding<ArticulationClipCodingKind>;

}  // namespace

SceneDeviceArticulationKeyframe SceneDeviceArticulationKeyframe::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    return ArticulationCoding::decodeKeyframe(value, path);
}

JSONValue SceneDeviceArticulationKeyframe::toJSON() const {
    return ArticulationCoding::encodeKeyframe(*this);
}

SceneDeviceArticulationAnimationClip SceneDeviceArticulationAnimationClip::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    return ArticulationCoding::decodeClip(value, path);
}

JSONValue SceneDeviceArticulationAnimationClip::toJSON() const {
    return ArticulationCoding::encodeClip(*this);
}

}  // namespace mirel::scene
