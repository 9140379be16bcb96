/*
 * Checks linear gradient settings in a fixed order, colours, then points, then distinctness, and
 * throws at the first broken rule, so a caller sees one failure even if several rules are broken.
 */
#include "Mirel/Scene/Background/SceneLinearBackgroundValidator.h"

#include <cmath>

#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

constexpr const char* kLinearColorOutOfRange =
    "A linear background color is outside the supported range.";
constexpr const char* kPointOutsideCanvas = "A linear background endpoint is outside the canvas.";
constexpr const char* kEqualEndpoints = "The linear background endpoints must be different.";
constexpr const char* kLinearBackgroundSuggestedAction = "Choose valid linear background settings.";

// Each rule fails with the same code and suggested action, and only the message tells them apart.
// [[noreturn]] tells the compiler that control doesn't come back to the checks.
[[noreturn]] void failLinearBackground(const char* message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, message, true, true,
                             std::nullopt, kLinearBackgroundSuggestedAction);
}

// Both borders count as inside, so 0 and 1 pass for either coordinate, while 1.01, NaN and
// infinity fail.
bool isInsideCanvas(const SceneBackgroundPoint& point) {
    const auto unit = [](double value) { return std::isfinite(value) && value >= 0 && value <= 1; };
    return unit(point.x) && unit(point.y);
}

}  // namespace

SceneLinearBackgroundSettings SceneLinearBackgroundValidator::validated(
    const SceneLinearBackgroundSettings& settings) {
    if (!settings.startColor.hasComponentsInUnitRange() ||
        !settings.endColor.hasComponentsInUnitRange()) {
        failLinearBackground(kLinearColorOutOfRange);
    }
    if (!isInsideCanvas(settings.startPoint) || !isInsideCanvas(settings.endPoint)) {
        failLinearBackground(kPointOutsideCanvas);
    }
    // The comparison is exact and needs both coordinates to match, so the vertical gradient (0.5,
    // 0) to (0.5, 1) passes. NaN would compare as unequal, so this relies on the point check
    // before it.
    if (settings.startPoint.x == settings.endPoint.x &&
        settings.startPoint.y == settings.endPoint.y) {
        failLinearBackground(kEqualEndpoints);
    }
    return settings;
}

}  // namespace mirel::scene
