#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// What a scene audio use case asks the repository to copy into a project and install as its
// background audio track.
struct SceneAudioImportCommand {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    // The request identifier of this import.
    std::string operationID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::filesystem::path sourceURL;
    SceneAudioAssetOrigin origin = SceneAudioAssetOrigin::importedFile;
    std::string displayName;
    // The catalog track (bundled catalog and user library only).
    std::optional<std::string> catalogID;
    SceneAudioTrack track;

    friend bool operator==(const SceneAudioImportCommand&,
                           const SceneAudioImportCommand&) = default;
};

}  // namespace mirel::scene
