#pragma once

#include <filesystem>
#include <string>

namespace mirel::repository {

// What to bring into a project package as an audio copy.
struct ProjectAudioFileCopyRequest {
    // The import's request identifier.
    std::string operationID;
    std::filesystem::path sourceURL;
    std::filesystem::path projectPackageURL;
    // "asset_audio_..."; the final file is "Assets/Audio/<assetID>.<extension>".
    std::string assetID;
};

}  // namespace mirel::repository
