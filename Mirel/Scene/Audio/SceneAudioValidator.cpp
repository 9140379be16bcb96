/*
 * Checks the identifiers, display names and settings of background audio and throws one common
 * invalid-settings failure when a rule is broken. Validating a track goes through the asset
 * identifier, the fixed track identifier and the volume. Other audio code builds its own failures
 * through failure(), so they share the code, the suggested action and the promise that the project
 * is unchanged.
 */
#include "Mirel/Scene/Audio/SceneAudioValidator.h"

#include <cmath>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kInvalidSettingsMessage = "The background audio settings are invalid.";
constexpr std::string_view kAudioSuggestedAction = "Choose valid background audio settings.";

constexpr std::size_t kMaximumAudioAssetIDCharacters = 180;
constexpr std::size_t kMaximumDisplayNameCharacters = 160;
constexpr std::size_t kMaximumAudioCatalogIDCharacters = 200;
// Bounds size separately from the character limits, since one grapheme cluster may hold many
// combining marks and so many bytes.
constexpr std::size_t kMaximumAudioTextBytes = 1024;

// Text that is not well formed has no count and fails whatever the limit.
bool hasAtMostCharacters(std::string_view text, std::size_t limit) {
    const auto count = support::wellFormedGraphemeClusterCount(text);
    return count && *count <= limit;
}

}  // namespace

SceneDomainFailure SceneAudioValidator::failure(std::string_view message) {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidAudio, std::string(message),
                              /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                              std::string(kAudioSuggestedAction));
}

SceneDomainFailure SceneAudioValidator::invalidSettingsFailure() {
    return failure(kInvalidSettingsMessage);
}

void SceneAudioValidator::validateAssetID(std::string_view assetID) {
    // Counting characters segments the text with ICU, and a session checks the same track's asset
    // over and over: the last identifier that passed on this thread passes again without being
    // counted (the check is a pure function of the text).
    thread_local std::string lastPassed;
    // The empty test is needed because lastPassed starts empty: without it, an empty identifier
    // would match on a fresh thread and pass unchecked.
    if (!lastPassed.empty() && assetID == lastPassed) {
        return;
    }
    // Single dots are allowed but two in a row are not, so after the prefix "a.b" is accepted and
    // "a..b" refused. The cheap prefix test runs before the character count.
    const bool valid = assetID.starts_with(kAssetIDPrefix) &&
                       hasAtMostCharacters(assetID, kMaximumAudioAssetIDCharacters) &&
                       assetID.find("..") == std::string_view::npos &&
                       support::consistsOfAlphanumericsOr(assetID, "-_.");
    if (!valid) {
        throw invalidSettingsFailure();
    }
    // Reached only after every test has passed, so a refused identifier is not remembered.
    lastPassed = assetID;
}

void SceneAudioValidator::validateDisplayName(std::string_view displayName) {
    if (!support::isBoundedText(displayName, kMaximumDisplayNameCharacters,
                                kMaximumAudioTextBytes)) {
        throw invalidSettingsFailure();
    }
}

void SceneAudioValidator::validateCatalogID(std::string_view catalogID) {
    // An empty identifier is refused explicitly, as it would satisfy both length limits.
    const bool valid = !catalogID.empty() &&
                       hasAtMostCharacters(catalogID, kMaximumAudioCatalogIDCharacters) &&
                       catalogID.size() <= kMaximumAudioTextBytes &&
                       SceneMediaTextRules::consistsOfLowercaseLettersDigitsOr(catalogID, "-_.");
    if (!valid) {
        throw invalidSettingsFailure();
    }
}

SceneAudioTrack SceneAudioValidator::validated(const SceneAudioTrack& track) {
    validate(track);
    return track;
}

void SceneAudioValidator::validate(const SceneAudioTrack& track) {
    validateAssetID(track.assetID);
    if (track.id != SceneAudioTrack::kTrackID) {
        throw invalidSettingsFailure();
    }
    // Both 0 and 1 are accepted, and 1.01 is refused. NaN needs the isfinite test because it
    // compares false with both bounds.
    if (!std::isfinite(track.volume) || track.volume < 0 || track.volume > 1) {
        throw invalidSettingsFailure();
    }
}

}  // namespace mirel::scene
