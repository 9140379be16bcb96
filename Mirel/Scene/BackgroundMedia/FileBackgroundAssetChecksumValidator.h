#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "Mirel/Scene/BackgroundMedia/BackgroundAssetChecksumValidating.h"

namespace mirel::scene {

class ProjectOperationFailure;

// Checks the package's media files against their recorded SHA-256 through the shared
// FileDigestCache; `hashRegularFile` reads a file straight from the file system.
class FileBackgroundAssetChecksumValidator final : public BackgroundAssetChecksumValidating {
public:
    struct FileDigest {
        std::int64_t byteCount = 0;
        // "sha256:" followed by 64 lower-case hexadecimal digits.
        std::string sha256;
    };

    // Reads a regular file (never through a symbolic link) from start to end. `stop` is checked
    // between blocks. Throws support::FileOperationFailure, or support::OperationCancelled.
    static FileDigest hashRegularFile(const std::filesystem::path& file, std::stop_token stop = {});

    // Walks the records in order; a file outside the package, missing, unreadable, or of a size
    // or digest that differs from the record throws checksumMismatchFailure().
    void validateChecksums(const std::vector<SceneBackgroundAssetRecord>& records,
                           const std::filesystem::path& package,
                           std::stop_token stop) const override;

    static ProjectOperationFailure checksumMismatchFailure();
};

}  // namespace mirel::scene
