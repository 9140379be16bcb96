#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

struct SceneDocument;

// The audio side of the package file check: the audio asset records and their files in
// "Assets/Audio". Throws ProjectOperationFailure, or support::OperationCancelled when stopped.
// Given `unavailable`, a file that is missing, unreadable or changed is not a failure: its
// record's relative path is added there and the check goes on with the next one.
class ProjectAudioAssetFileValidating {
public:
    virtual ~ProjectAudioAssetFileValidating() = default;

    virtual void validateAudioAssetFiles(const SceneDocument& document,
                                         const std::filesystem::path& package,
                                         bool verifiesChecksums, std::stop_token stop,
                                         std::vector<std::string>* unavailable) const = 0;
};

}  // namespace mirel::scene
