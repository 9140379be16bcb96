#pragma once

#include <filesystem>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"

namespace mirel::catalog {

// The user's background-audio folder through the library ports: every call scans the folder
// again (nothing is cached) and reports only ProjectOperationFailure values.
class FileUserBackgroundAudioLibrary final : public scene::UserBackgroundAudioLibraryProviding,
                                             public scene::UserBackgroundAudioDescriptorProviding {
public:
    explicit FileUserBackgroundAudioLibrary(std::filesystem::path directory);

    scene::ValidatedUserBackgroundAudioIndex loadUserBackgroundAudioLibrary(
        std::stop_token stop) const override;
    std::optional<scene::UserBackgroundAudioDescriptor> loadUserBackgroundAudioDescriptor(
        const std::string& audioID, std::stop_token stop) const override;

private:
    std::filesystem::path directory_;
};

}  // namespace mirel::catalog
