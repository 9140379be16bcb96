/*
 * Checks the numeric fields of a procedural sky and its optional ground color against fixed
 * inclusive ranges, throwing a SceneDomainFailure at the first one that does not fit. Values are
 * never clamped, so a caller gets back exactly what it passed in. The order of the checks decides
 * which field the message names when several are bad.
 */
#include "Mirel/Scene/Background/SceneSkyBackgroundValidator.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

constexpr const char* kGroundColorOutOfRange =
    "The sky ground color is outside Mirel's supported range.";
// Joined around the name given to require: "gamma" yields "The sky gamma is outside Mirel's
// supported range."
constexpr std::string_view kMessagePrefix = "The sky ";
constexpr std::string_view kMessageSuffix = " is outside Mirel's supported range.";
constexpr const char* kSkyBackgroundSuggestedAction = "Choose a valid procedural sky value.";

[[noreturn]] void failSkyBackground(std::string message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, std::move(message), true,
                             true, std::nullopt, kSkyBackgroundSuggestedAction);
}

void require(double value, double lowerBound, double upperBound, std::string_view name) {
    // NaN compares false with both bounds, so without the isfinite test it would pass. The bounds
    // themselves are accepted.
    if (!std::isfinite(value) || value < lowerBound || value > upperBound) {
        failSkyBackground(std::string(kMessagePrefix) + std::string(name) +
                          std::string(kMessageSuffix));
    }
}

// No ground color is a valid choice and passes.
void validateGroundColor(const std::optional<SceneBackgroundColor>& color) {
    if (color && !color->hasComponentsInUnitRange()) {
        failSkyBackground(kGroundColorOutOfRange);
    }
}

}  // namespace

SceneSkyBackgroundSettings SceneSkyBackgroundValidator::validated(
    const SceneSkyBackgroundSettings& settings) {
    require(settings.horizonElevation, -2 * std::numbers::pi, 2 * std::numbers::pi,
            "horizon elevation");
    // The message calls this field "blur", not turbidity.
    require(settings.turbidity, 0, 1, "blur");
    require(settings.sunAzimuth, 0, 2 * std::numbers::pi, "sun azimuth");
    require(settings.sunElevation, 0, 1, "sun elevation");
    require(settings.upperAtmosphereScattering, 0, 1, "atmosphere scattering");
    require(settings.groundAlbedo, 0, 1, "ground albedo");
    validateGroundColor(settings.groundColor);
    require(settings.gamma, 0, 1, "gamma");
    require(settings.exposure, 0, 1, "exposure");
    require(settings.brightness, 0, 1, "brightness");
    require(settings.contrast, 0, 1, "contrast");
    require(settings.saturation, 0, 10, "saturation");
    require(settings.backgroundIntensity, 0, 10, "background intensity");
    require(settings.lightingIntensity, 0, 10, "lighting intensity");
    return settings;
}

}  // namespace mirel::scene
