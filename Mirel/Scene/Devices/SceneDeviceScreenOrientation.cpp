/*
 * Maps the two orientation enums to their stored words and back, and turns an orientation into the
 * policy that pins it. Both directions share one set of constants, so each enumerator's text reads
 * back as the same enumerator.
 */
#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kPortrait = "portrait";
constexpr std::string_view kLandscape = "landscape";
constexpr std::string_view kAutomatic = "automatic";
}  // namespace

std::string_view toString(SceneDeviceScreenOrientation orientation) {
    return orientation == SceneDeviceScreenOrientation::portrait ? kPortrait : kLandscape;
}

std::string_view toString(SceneDeviceScreenOrientationPolicy policy) {
    switch (policy) {
        case SceneDeviceScreenOrientationPolicy::automatic:
            return kAutomatic;
        case SceneDeviceScreenOrientationPolicy::portrait:
            return kPortrait;
        case SceneDeviceScreenOrientationPolicy::landscape:
            return kLandscape;
    }
    // Reached only when the enum holds a number outside its three enumerators, for instance after
    // a cast; such a policy is written as automatic.
    return kAutomatic;
}

std::optional<SceneDeviceScreenOrientation> sceneDeviceScreenOrientationFromString(
    std::string_view text) {
    // The match is exact and case-sensitive: "Portrait" gives nothing, and so does "automatic",
    // which is a policy only.
    if (text == kPortrait) {
        return SceneDeviceScreenOrientation::portrait;
    }
    if (text == kLandscape) {
        return SceneDeviceScreenOrientation::landscape;
    }
    return std::nullopt;
}

std::optional<SceneDeviceScreenOrientationPolicy> sceneDeviceScreenOrientationPolicyFromString(
    std::string_view text) {
    if (text == kAutomatic) {
        return SceneDeviceScreenOrientationPolicy::automatic;
    }
    if (text == kPortrait) {
        return SceneDeviceScreenOrientationPolicy::portrait;
    }
    if (text == kLandscape) {
        return SceneDeviceScreenOrientationPolicy::landscape;
    }
    return std::nullopt;
}

// Never yields automatic, so the result can serve as a default that agrees with an orientation
// already read.
SceneDeviceScreenOrientationPolicy fixedOrientationPolicy(
    SceneDeviceScreenOrientation orientation) {
    return orientation == SceneDeviceScreenOrientation::portrait
               ? SceneDeviceScreenOrientationPolicy::portrait
               : SceneDeviceScreenOrientationPolicy::landscape;
}

}  // namespace mirel::scene
