/*
 * Rejects a preset choice whose identifier is malformed and hands any other back as a copy,
 * without consulting the catalog, so a well-formed identifier that no preset has passes here.
 */
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundValidator.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {
namespace {

constexpr const char* kInvalidIdentifier = "The gradient preset identifier is invalid.";
constexpr const char* kGradientPresetSuggestedAction = "Choose a valid gradient preset.";
// The limit is inclusive and counts the raw, untrimmed bytes: 256 pass, 257 throw.
constexpr std::size_t kMaximumPresetIdentifierBytes = 256;

}  // namespace

SceneGradientPresetBackgroundSettings SceneGradientPresetBackgroundValidator::validated(
    const SceneGradientPresetBackgroundSettings& settings) {
    const std::string& id = settings.presetID.rawValue;
    // Ill-formed UTF-8 counts as containing a control character.
    if (support::trimmingWhitespaceAndNewlines(id).empty() ||
        id.size() > kMaximumPresetIdentifierBytes ||
        support::containsControlOrFormatCharacter(id)) {
        throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, kInvalidIdentifier,
                                 true, true, std::nullopt, kGradientPresetSuggestedAction);
    }
    return settings;
}

}  // namespace mirel::scene
