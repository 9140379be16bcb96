#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryRecords.h"

namespace mirel::scene {

// One scan of the user's background-audio folder: the tracks ordered by title (code point by
// code point, ties by identifier) and each track's file by identifier.
class ValidatedUserBackgroundAudioIndex {
public:
    ValidatedUserBackgroundAudioIndex() = default;
    // Orders and validates the resources; throws the library integrity failure.
    explicit ValidatedUserBackgroundAudioIndex(
        std::vector<UserBackgroundAudioLibraryResource> resources);

    const UserBackgroundAudioLibrarySnapshot& snapshot() const { return snapshot_; }
    std::optional<UserBackgroundAudioDescriptor> descriptor(std::string_view audioID) const;

private:
    UserBackgroundAudioLibrarySnapshot snapshot_;
    std::map<std::string, UserBackgroundAudioLibraryResource, std::less<>> resourcesByID_;
};

}  // namespace mirel::scene
