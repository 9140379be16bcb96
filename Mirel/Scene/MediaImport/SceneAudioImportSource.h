#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"

namespace mirel::scene {

// The audio file an import brings into a project and how its asset record names it: a local
// file, a bundled catalog track or a track of the user's audio folder.
struct SceneAudioImportSource {
    std::filesystem::path sourceURL;
    SceneAudioAssetOrigin origin = SceneAudioAssetOrigin::importedFile;
    std::string displayName;
    // Absent exactly for a local file.
    std::optional<std::string> catalogID;

    friend bool operator==(const SceneAudioImportSource&, const SceneAudioImportSource&) = default;
};

}  // namespace mirel::scene
