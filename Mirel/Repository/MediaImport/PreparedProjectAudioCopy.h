#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaStagingLease.h"

namespace mirel::repository {

// A staged, verified audio copy waiting to be moved to its final place in a package.
struct PreparedProjectAudioCopy {
    // "Assets/Audio/" + asset identifier + "." + extension.
    std::string projectRelativePath;
    std::int64_t byteCount = 0;
    double durationSeconds = 0;
    // "sha256:" followed by 64 lower-case hexadecimal digits.
    std::string sha256;
    std::string contentTypeIdentifier;
    std::filesystem::path stagingURL;
    std::filesystem::path destinationURL;
    // The lock on the staging file; absent for a copy rebuilt from a recovery descriptor.
    std::shared_ptr<ProjectBackgroundMediaStagingLease> stagingLease;
};

}  // namespace mirel::repository
