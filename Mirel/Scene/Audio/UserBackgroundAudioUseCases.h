#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryRecords.h"

namespace mirel::scene {

class UserBackgroundAudioLibraryOpening;
class UserBackgroundAudioLibraryProviding;

struct ListUserBackgroundAudioRequest {
    std::int64_t limit = 128;  // 1 to 128
};

struct ListUserBackgroundAudioResult {
    std::vector<UserBackgroundAudioSummary> audio;  // the first `limit` tracks in listing order
    std::int64_t totalCount = 0;                    // tracks in the whole folder
};

// Lists the user's background-audio folder (scanned afresh). Throws ProjectOperationFailure.
class ListUserBackgroundAudioUseCase {
public:
    explicit ListUserBackgroundAudioUseCase(const UserBackgroundAudioLibraryProviding& library);
    ListUserBackgroundAudioResult execute(const ListUserBackgroundAudioRequest& request,
                                          std::stop_token stop = {}) const;

private:
    const UserBackgroundAudioLibraryProviding& library_;
};

struct OpenUserBackgroundAudioLibraryResult {
    bool opened = true;
};

// Creates the folder when needed and shows it in the file manager. Throws
// ProjectOperationFailure.
class OpenUserBackgroundAudioLibraryUseCase {
public:
    explicit OpenUserBackgroundAudioLibraryUseCase(const UserBackgroundAudioLibraryOpening& opener);
    OpenUserBackgroundAudioLibraryResult execute(std::stop_token stop = {}) const;

private:
    const UserBackgroundAudioLibraryOpening& opener_;
};

}  // namespace mirel::scene
