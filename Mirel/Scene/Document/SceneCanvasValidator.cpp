/*
 * Checks canvas settings against fixed limits and either returns a copy or throws one failure that
 * covers every rule.
 */
#include "Mirel/Scene/Document/SceneCanvasValidator.h"

#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene::SceneCanvasValidator {

namespace {

constexpr std::int64_t kMinimumSide = 16;
constexpr std::int64_t kMaximumSide = 16384;
constexpr double kMinimumFrameRate = 1;
constexpr double kMaximumFrameRate = 240;
constexpr double kMaximumDuration = 86400;

// Both ends are allowed: 16 and 16384 pass, 15 and 16385 do not.
bool isValidSide(std::int64_t side) {
    return side >= kMinimumSide && side <= kMaximumSide;
}

}  // namespace

SceneDocument::Canvas validated(const SceneDocument::Canvas& canvas) {
    // NaN and infinity are refused. A frame rate of exactly 1 or 240 passes, while a duration of 0
    // fails. Any non-empty colour space name is accepted.
    const bool valid = isValidSide(canvas.width) && isValidSide(canvas.height) &&
                       std::isfinite(canvas.frameRate) && canvas.frameRate >= kMinimumFrameRate &&
                       canvas.frameRate <= kMaximumFrameRate && std::isfinite(canvas.duration) &&
                       canvas.duration > 0 && canvas.duration <= kMaximumDuration &&
                       !canvas.colorSpace.empty();
    if (!valid) {
        // The same code and text serve every broken rule, so the caller cannot tell from them
        // which setting was wrong.
        throw SceneDomainFailure(SceneDomainFailure::Code::invalidCanvas,
                                 "The canvas settings are outside Mirel's supported range.",
                                 /*retryable=*/true, /*projectUnchanged=*/true, std::nullopt,
                                 "Choose a valid canvas size, frame rate, and duration.");
    }
    return canvas;
}

}  // namespace mirel::scene::SceneCanvasValidator
