/*
 * Chooses portrait or landscape from a picture's width-to-height ratio. Clear proportions decide
 * alone; near-square ones give no answer, which lets the policy-aware function bring in the
 * caller's fallback before it compares the sides directly.
 */
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenOrientationResolver.h"

#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaMetadata.h"

namespace mirel::scene::SceneDeviceScreenOrientationResolver {

namespace {
// The two limits are reciprocals (1.2 is 6/5), so turning a picture by 90 degrees turns the answer
// too: 1200x1000 is just landscape and 1000x1200 just portrait. Change them together.
constexpr double kLandscapeRatio = 1.2;
constexpr double kPortraitRatio = 5.0 / 6.0;
}  // namespace

std::optional<SceneDeviceScreenOrientation> automaticOrientation(
    const SceneDeviceScreenMediaMetadata& metadata) {
    return automaticOrientation(metadata.pixelWidth, metadata.pixelHeight);
}

std::optional<SceneDeviceScreenOrientation> automaticOrientation(int pixelWidth, int pixelHeight) {
    // Also keeps a zero height out of the division below.
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        return std::nullopt;
    }
    const double ratio = static_cast<double>(pixelWidth) / static_cast<double>(pixelHeight);
    if (ratio >= kLandscapeRatio) {
        return SceneDeviceScreenOrientation::landscape;
    }
    if (ratio <= kPortraitRatio) {
        return SceneDeviceScreenOrientation::portrait;
    }
    return std::nullopt;
}

SceneDeviceScreenOrientation resolvedOrientation(
    SceneDeviceScreenOrientationPolicy policy,
    const std::optional<SceneDeviceScreenOrientation>& automaticFallback, int pixelWidth,
    int pixelHeight) {
    switch (policy) {
        case SceneDeviceScreenOrientationPolicy::portrait:
            return SceneDeviceScreenOrientation::portrait;
        case SceneDeviceScreenOrientationPolicy::landscape:
            return SceneDeviceScreenOrientation::landscape;
        case SceneDeviceScreenOrientationPolicy::automatic:
            break;
    }
    // With the automatic policy, 1920x1080 (about 1.78) is settled here, while 1100x1000 (1.1)
    // goes on to the fallback.
    if (const auto answer = automaticOrientation(pixelWidth, pixelHeight)) {
        return *answer;
    }
    if (automaticFallback) {
        return *automaticFallback;
    }
    // Without a fallback, 1100x1000 becomes landscape and a square picture portrait.
    return pixelHeight < pixelWidth ? SceneDeviceScreenOrientation::landscape
                                    : SceneDeviceScreenOrientation::portrait;
}

}  // namespace mirel::scene::SceneDeviceScreenOrientationResolver
