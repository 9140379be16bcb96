#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Audio/ValidatedUserBackgroundAudioIndex.h"

namespace mirel::scene {

// The ports through which the user background-audio use cases reach the user's folder. Each
// throws ProjectOperationFailure only.
class UserBackgroundAudioLibraryProviding {
public:
    virtual ~UserBackgroundAudioLibraryProviding() = default;
    virtual ValidatedUserBackgroundAudioIndex loadUserBackgroundAudioLibrary(
        std::stop_token stop) const = 0;
};

class UserBackgroundAudioDescriptorProviding {
public:
    virtual ~UserBackgroundAudioDescriptorProviding() = default;
    virtual std::optional<UserBackgroundAudioDescriptor> loadUserBackgroundAudioDescriptor(
        const std::string& audioID, std::stop_token stop) const = 0;
};

class UserBackgroundAudioLibraryOpening {
public:
    virtual ~UserBackgroundAudioLibraryOpening() = default;
    // Creates the folder when needed and shows it in the file manager.
    virtual void openUserBackgroundAudioLibrary(std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
