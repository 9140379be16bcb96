/*
 * Narrows the general background media rules to what an environment image may be. The shared media
 * validator runs first, then the kind, origin, video playback and three presentation numbers are
 * checked here. Both stages end in the same failure, so a caller cannot tell from it which rule
 * broke.
 */
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"

#include <cmath>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"

namespace mirel::scene {

namespace {

// Both bounds are inclusive: with a maximum of 300, the values 0 and 300 pass while 300.5, -1, NaN
// and infinity fail.
bool liesWithinImageLimit(double value, double maximum) {
    return std::isfinite(value) && value >= 0 && value <= maximum;
}

}  // namespace

SceneDomainFailure SceneEnvironmentImageValidator::failure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidEnvironment,
                              "The environment image settings are outside the supported range.",
                              true, true, std::nullopt,
                              "Use blur 0...300, saturation 0...1, and scale 0...10.");
}

SceneBackgroundMediaSettings SceneEnvironmentImageValidator::validated(
    const SceneBackgroundMediaSettings& image) {
    // Called only for its throw. Its failure is swapped for the environment one, so the message
    // names the limits that apply here.
    try {
        SceneBackgroundMediaValidator::validated(image);
    } catch (const SceneDomainFailure&) {
        throw failure();
    }
    const SceneBackgroundMediaPresentation& presentation = image.presentation;
    if (image.reference.kind != SceneBackgroundMediaKind::image ||
        image.reference.origin != SceneBackgroundMediaOrigin::importedFile ||
        image.videoPlayback.has_value() ||
        !liesWithinImageLimit(presentation.blurRadius, kMaximumBlurRadius) ||
        !liesWithinImageLimit(presentation.saturation, kMaximumSaturation) ||
        !liesWithinImageLimit(presentation.scale, kMaximumScale)) {
        throw failure();
    }
    return image;
}

}  // namespace mirel::scene
