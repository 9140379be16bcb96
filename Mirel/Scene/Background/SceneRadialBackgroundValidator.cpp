/*
 * Checks radial gradient settings, colours first, then each point, then that the points differ,
 * and throws at the first broken rule. Unlike the linear validator, it lets points lie outside the
 * canvas up to a fixed limit.
 */
#include "Mirel/Scene/Background/SceneRadialBackgroundValidator.h"

#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

constexpr const char* kRadialColorOutOfRange =
    "A radial background color is outside the supported range.";
constexpr const char* kPointNotFinite = "A radial background point is not finite.";
constexpr const char* kSamePoints = "The radial background center and radius point must differ.";
constexpr const char* kRadialBackgroundSuggestedAction = "Choose valid radial background settings.";

constexpr double kPointLimit = 16;

// Does not return, so the helpers below can call it as their last step and the caller never goes
// on with a rejected value.
[[noreturn]] void failRadialBackground(const char* message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, message, true, true,
                             std::nullopt, kRadialBackgroundSuggestedAction);
}

void validateColor(const SceneBackgroundColor& color) {
    if (!color.hasComponentsInUnitRange()) {
        failRadialBackground(kRadialColorOutOfRange);
    }
}

void validatePoint(const SceneBackgroundPoint& point) {
    const auto bounded = [](double value) {
        return std::isfinite(value) && value >= -kPointLimit && value <= kPointLimit;
    };
    if (!bounded(point.x) || !bounded(point.y)) {
        failRadialBackground(kPointNotFinite);
    }
}

}  // namespace

SceneRadialBackgroundSettings SceneRadialBackgroundValidator::validated(
    const SceneRadialBackgroundSettings& settings) {
    validateColor(settings.startColor);
    validateColor(settings.endColor);
    validatePoint(settings.startPoint);
    validatePoint(settings.endPoint);
    // Equal points would leave a circle of radius zero. The test is exact, so points that differ
    // in one coordinate by any amount pass, and it runs after validatePoint because NaN never
    // compares equal.
    if (settings.startPoint.x == settings.endPoint.x &&
        settings.startPoint.y == settings.endPoint.y) {
        failRadialBackground(kSamePoints);
    }
    return settings;
}

}  // namespace mirel::scene
