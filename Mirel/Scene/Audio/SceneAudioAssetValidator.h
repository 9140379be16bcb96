#pragma once

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"

namespace mirel::scene {

class SceneDomainFailure;

// Decides whether an audio asset record may be trusted: its id, name and catalog id by the audio
// rules ("invalid_audio"), everything else ("resource_integrity_failed" "The stored audio asset
// metadata is invalid.").
class SceneAudioAssetValidator {
public:
    static constexpr std::int64_t kMaximumByteCount = std::int64_t{1} << 31;
    static constexpr double kMinimumDurationSeconds = 0.001;
    static constexpr double kMaximumDurationSeconds = 86400;

    // The record unchanged, or throws.
    static SceneAudioAssetRecord validated(const SceneAudioAssetRecord& record);

    // Whether the text is "sha256:" followed by 64 lower-case hexadecimal digits.
    static bool isSHA256Digest(std::string_view text);

    static SceneDomainFailure integrityFailure();
};

}  // namespace mirel::scene
