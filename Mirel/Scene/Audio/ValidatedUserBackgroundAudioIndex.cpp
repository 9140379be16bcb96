/*
 * Sorts the scanned tracks, validates them and keeps them in two forms: a snapshot in listing
 * order, and a map that leads from an identifier to the track and its path. If validation throws,
 * no index is constructed.
 */
#include "Mirel/Scene/Audio/ValidatedUserBackgroundAudioIndex.h"

#include <algorithm>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

ValidatedUserBackgroundAudioIndex::ValidatedUserBackgroundAudioIndex(
    std::vector<UserBackgroundAudioLibraryResource> resources) {
    // UTF-8 byte order is code point order.
    std::stable_sort(resources.begin(), resources.end(), [](const auto& lhs, const auto& rhs) {
        // Bytes are compared, without regard to case or language, so "Zoo" comes before "apple".
        if (lhs.summary.title != rhs.summary.title) {
            return lhs.summary.title < rhs.summary.title;
        }
        return lhs.summary.id < rhs.summary.id;
    });
    for (const UserBackgroundAudioLibraryResource& resource : resources) {
        snapshot_.audio.push_back(resource.summary);
    }
    // This must come before the map is filled, because emplace silently ignores a repeated key and
    // the map would then hold fewer tracks than the snapshot.
    UserBackgroundAudioLibraryContract::validate(snapshot_);
    for (UserBackgroundAudioLibraryResource& resource : resources) {
        // The key is copied out first, since the resource that holds it is moved into the map.
        std::string id = resource.summary.id;
        resourcesByID_.emplace(std::move(id), std::move(resource));
    }
}

std::optional<UserBackgroundAudioDescriptor> ValidatedUserBackgroundAudioIndex::descriptor(
    std::string_view audioID) const {
    const auto found = resourcesByID_.find(audioID);
    if (found == resourcesByID_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace mirel::scene
