#pragma once

#include <filesystem>
#include <stop_token>
#include <vector>

namespace mirel::scene {

struct SceneBackgroundAssetRecord;

// Recomputes the size and SHA-256 of each record's file inside a package and compares them with
// the record. Throws ProjectOperationFailure on a mismatch or a file outside the package,
// support::OperationCancelled when stopped, and the hashing's own failures otherwise.
class BackgroundAssetChecksumValidating {
public:
    virtual ~BackgroundAssetChecksumValidating() = default;

    virtual void validateChecksums(const std::vector<SceneBackgroundAssetRecord>& records,
                                   const std::filesystem::path& package,
                                   std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
