#pragma once

#include <filesystem>
#include <stop_token>

namespace mirel::scene {

struct SceneDocument;

// The audio side of the package file check: the audio asset records and their files in
// "Assets/Audio". Throws ProjectOperationFailure, or support::OperationCancelled when stopped.
class ProjectAudioAssetFileValidating {
public:
    virtual ~ProjectAudioAssetFileValidating() = default;

    virtual void validateAudioAssetFiles(const SceneDocument& document,
                                         const std::filesystem::path& package,
                                         bool verifiesChecksums, std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
