/*
 * Checks one background media setting in a fixed order: asset identifier, pairing of origin and
 * kind, presentation numbers, then the playback record that the kind calls for. Checking stops at
 * the first broken rule by throwing the shared failure. Settings that pass are handed back as a
 * copy, so a caller can validate and store in one expression.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"

#include <cmath>

#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kAssetIDPrefix = "asset_";
constexpr std::size_t kMaximumBackgroundAssetIDCharacters = 180;
constexpr double kMaximumBlurRadius = 512;
constexpr double kMaximumSaturation = 3;
constexpr double kMaximumScale = 20;
constexpr double kMaximumPlaybackSeconds = 86400;

// Finite, not negative (minus zero counts as zero) and not above `maximum`.
bool liesWithinMediaLimit(double value, double maximum) {
    // Both ends are allowed: with a maximum of 3, the value 3 passes and 3.01 does not.
    return std::isfinite(value) && value >= 0 && value <= maximum;
}

bool isValidAssetID(std::string_view assetID) {
    // The count is empty for malformed UTF-8; value_or then supplies 181, one above the limit, so
    // such text is refused by the length test too.
    return assetID.starts_with(kAssetIDPrefix) && assetID.find("..") == std::string_view::npos &&
           SceneMediaTextRules::consistsOfAlphanumericsOr(assetID, "-_.") &&
           SceneMediaTextRules::characterCount(assetID).value_or(
               kMaximumBackgroundAssetIDCharacters + 1) <= kMaximumBackgroundAssetIDCharacters;
}

}  // namespace

SceneDomainFailure SceneBackgroundMediaValidator::failure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidBackground,
                              "The background media settings are outside Mirel's supported range.",
                              true, true, std::nullopt,
                              "Choose valid media presentation and playback values.");
}

void SceneBackgroundMediaValidator::validateAssetID(std::string_view assetID) {
    if (!isValidAssetID(assetID)) {
        throw failure();
    }
}

SceneBackgroundMediaSettings SceneBackgroundMediaValidator::validated(
    const SceneBackgroundMediaSettings& settings) {
    validateAssetID(settings.reference.assetID);
    // A desktop snapshot is a still picture here, so that origin combined with the video kind is
    // refused.
    if (settings.reference.origin == SceneBackgroundMediaOrigin::desktopSnapshot &&
        settings.reference.kind != SceneBackgroundMediaKind::image) {
        throw failure();
    }
    const SceneBackgroundMediaPresentation& presentation = settings.presentation;
    if (!liesWithinMediaLimit(presentation.blurRadius, kMaximumBlurRadius) ||
        !liesWithinMediaLimit(presentation.saturation, kMaximumSaturation) ||
        !liesWithinMediaLimit(presentation.scale, kMaximumScale)) {
        throw failure();
    }
    // The playback record must match the kind: a video needs one with both times from 0 to 86400
    // seconds, and an image must have none. A new kind needs its own case, since there is no
    // default to catch it.
    switch (settings.reference.kind) {
        case SceneBackgroundMediaKind::video:
            if (!settings.videoPlayback ||
                !liesWithinMediaLimit(settings.videoPlayback->timelineStartSeconds,
                                      kMaximumPlaybackSeconds) ||
                !liesWithinMediaLimit(settings.videoPlayback->sourceTimeOffsetSeconds,
                                      kMaximumPlaybackSeconds)) {
                throw failure();
            }
            break;
        case SceneBackgroundMediaKind::image:
            if (settings.videoPlayback) {
                throw failure();
            }
            break;
    }
    return settings;
}

}  // namespace mirel::scene
