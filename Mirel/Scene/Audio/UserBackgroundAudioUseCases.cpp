/*
 * Lists the user's audio tracks and opens their folder through ports that the caller supplies. A
 * listing checks the request, loads an index, validates its snapshot and returns the leading
 * tracks with the full count. Each use case keeps only a reference to its port, so the port must
 * outlive it.
 */
#include "Mirel/Scene/Audio/UserBackgroundAudioUseCases.h"

#include <algorithm>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

namespace {

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace

ListUserBackgroundAudioUseCase::ListUserBackgroundAudioUseCase(
    const UserBackgroundAudioLibraryProviding& library)
    : library_(library) {}

ListUserBackgroundAudioResult ListUserBackgroundAudioUseCase::execute(
    const ListUserBackgroundAudioRequest& request, std::stop_token stop) const {
    // The limit is checked before the stop token, so a bad limit is reported even when a stop has
    // already been requested.
    if (request.limit < 1 ||
        request.limit >
            static_cast<std::int64_t>(UserBackgroundAudioLibraryContract::kMaximumTracks)) {
        throw UserBackgroundAudioLibraryFailures::invalidRequest();
    }
    throwIfCancelled(stop);
    const ValidatedUserBackgroundAudioIndex index = library_.loadUserBackgroundAudioLibrary(stop);
    const std::vector<UserBackgroundAudioSummary>& audio = index.snapshot().audio;
    UserBackgroundAudioLibraryContract::validate(index.snapshot());
    // A stop requested during the load is caught here even if the port returned normally, and the
    // loaded index is then dropped.
    throwIfCancelled(stop);
    // With 50 tracks and a limit of 10, ten summaries are returned and the total stays 50; with 3
    // tracks and a limit of 128, count is 3, which keeps the range below inside the vector.
    const auto count = std::min<std::size_t>(audio.size(), static_cast<std::size_t>(request.limit));
    return {std::vector<UserBackgroundAudioSummary>(
                audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(count)),
            static_cast<std::int64_t>(audio.size())};
}

OpenUserBackgroundAudioLibraryUseCase::OpenUserBackgroundAudioLibraryUseCase(
    const UserBackgroundAudioLibraryOpening& opener)
    : opener_(opener) {}

OpenUserBackgroundAudioLibraryResult OpenUserBackgroundAudioLibraryUseCase::execute(
    std::stop_token stop) const {
    throwIfCancelled(stop);
    opener_.openUserBackgroundAudioLibrary(stop);
    return {true};
}

}  // namespace mirel::scene
