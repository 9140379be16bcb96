#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/ProjectAudioAssetFileValidating.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::repository {

// Checks that the audio files a document's audio asset records describe are really in the
// package: regular files (never symbolic links) inside "Assets/Audio" with the recorded size and
// an audio type, and, when asked, the recorded SHA-256.
class FileProjectAudioAssetFileValidator final : public scene::ProjectAudioAssetFileValidating {
public:
    void validateAudioAssetFiles(const scene::SceneDocument& document,
                                 const std::filesystem::path& package, bool verifiesChecksums,
                                 std::stop_token stop,
                                 std::vector<std::string>* unavailable) const override;

    // The audio type a file-name extension names (ASCII case ignored), if any.
    static std::optional<std::string> audioTypeForFilenameExtension(std::string_view extension);
    // Whether a type identifier names a known audio type.
    static bool isAudioType(std::string_view typeIdentifier);

    // "A project-owned audio file is missing or changed.": a committed copy that is gone or no
    // longer holds its recorded bytes.
    static scene::ProjectOperationFailure missingOrChangedFailure();
};

}  // namespace mirel::repository
