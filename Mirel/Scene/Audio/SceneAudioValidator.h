#pragma once

#include <string_view>

#include "Mirel/Scene/Audio/SceneAudioTrack.h"

namespace mirel::scene {

class SceneDomainFailure;

// The shared rules of background audio: the track itself, audio asset identifiers, display names
// and catalog track identifiers. Every refusal is "invalid_audio" "The background audio settings
// are invalid.", not retryable.
class SceneAudioValidator {
public:
    static constexpr std::string_view kAssetIDPrefix = "asset_audio_";

    // "asset_audio_" then letters, marks, numbers, "-", "_", "."; at most 180 characters; no "..".
    static void validateAssetID(std::string_view assetID);
    // Not empty, at most 160 characters and 1024 UTF-8 bytes, no control or format character.
    static void validateDisplayName(std::string_view displayName);
    // Not empty, at most 200 characters and 1024 UTF-8 bytes, only lower-case letters, decimal
    // digits, "-", "_", ".".
    static void validateCatalogID(std::string_view catalogID);
    // The asset id, then the track id "background_audio", then a volume within 0...1.
    static SceneAudioTrack validated(const SceneAudioTrack& track);
    // The same checks without the copy.
    static void validate(const SceneAudioTrack& track);

    // An "invalid_audio" failure with the given message and the audio suggested action, not
    // retryable, project unchanged.
    static SceneDomainFailure failure(std::string_view message);
    // The failure of a broken rule above.
    static SceneDomainFailure invalidSettingsFailure();
};

}  // namespace mirel::scene
