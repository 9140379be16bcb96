/*
 * Serves both library ports from one path: the descriptor lookup runs the full library load, so
 * both report failures in the same way.
 */
#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"

#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryScanner.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

FileUserBackgroundAudioLibrary::FileUserBackgroundAudioLibrary(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

scene::ValidatedUserBackgroundAudioIndex
FileUserBackgroundAudioLibrary::loadUserBackgroundAudioLibrary(std::stop_token stop) const {
    try {
        support::throwIfCancelled(stop);
        scene::ValidatedUserBackgroundAudioIndex index =
            UserBackgroundAudioLibraryScanner::scan(directory_, stop);
        // A stop that arrives after the scanner's last check still discards the finished index.
        support::throwIfCancelled(stop);
        return index;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (const std::exception&) {
        // Other standard exceptions, such as a filesystem error, leave the library unreadable for
        // the caller.
        throw scene::UserBackgroundAudioLibraryFailures::unavailable();
    }
}

std::optional<scene::UserBackgroundAudioDescriptor>
FileUserBackgroundAudioLibrary::loadUserBackgroundAudioDescriptor(const std::string& audioID,
                                                                  std::stop_token stop) const {
    // One lookup costs a whole scan, with every candidate file probed again, so callers needing
    // several tracks should load the index once.
    return loadUserBackgroundAudioLibrary(stop).descriptor(audioID);
}

}  // namespace mirel::catalog
