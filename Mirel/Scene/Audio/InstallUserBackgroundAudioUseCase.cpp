/*
 * Turns the identifier of a track in the user's audio folder into an import source and leaves the
 * import to the shared installation. The identifier's form is checked before anything else sees
 * it, while the folder is read only inside the callback. A track that has vanished from the folder
 * therefore matters only if that callback runs.
 */
#include "Mirel/Scene/Audio/InstallUserBackgroundAudioUseCase.h"

#include <algorithm>

#include "Mirel/Scene/Audio/BackgroundAudioInstallation.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportSource.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// Both collaborators are held by reference and must outlive this object.
InstallUserBackgroundAudioUseCase::InstallUserBackgroundAudioUseCase(
    const UserBackgroundAudioDescriptorProviding& library,
    const ImportSceneAudioUseCase& importAudio)
    : library_(library), importAudio_(importAudio) {}

ProjectOperationFailure InstallUserBackgroundAudioUseCase::trackUnavailableFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceUnavailable,
                                   "The requested user audio is no longer available.", true, true,
                                   std::nullopt,
                                   "Refresh the user audio library and choose a track.");
}

bool InstallUserBackgroundAudioUseCase::isStableAudioID(std::string_view audioID) {
    constexpr std::string_view kPrefix = "user_audio_";
    // The length is compared first: 11 prefix characters and 40 digits make 51. That keeps the
    // prefix cut and the iterator offset within the text, so an empty or short identifier is
    // simply refused. An upper-case "A" among the digits is refused too, which leaves one spelling
    // for each identifier.
    return audioID.size() == kPrefix.size() + 40 && audioID.substr(0, kPrefix.size()) == kPrefix &&
           std::all_of(audioID.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), audioID.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

InstallUserBackgroundAudioResult InstallUserBackgroundAudioUseCase::execute(
    const InstallUserBackgroundAudioRequest& request, std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    if (!isStableAudioID(request.audioID)) {
        throw trackUnavailableFailure();
    }
    return BackgroundAudioInstallation::install(
        importAudio_, request, kContractID, SceneAudioAssetOrigin::userLibrary,
        [&] {
            // The callback borrows the request and the stop token, so it may run only during this
            // call.
            const std::optional<UserBackgroundAudioDescriptor> descriptor =
                library_.loadUserBackgroundAudioDescriptor(request.audioID, stop);
            // The library must answer with the very identifier asked for and a summary that passes
            // the library's contract; otherwise the track counts as unavailable.
            if (!descriptor || descriptor->summary.id != request.audioID ||
                !UserBackgroundAudioLibraryContract::isSafe(descriptor->summary)) {
                throw trackUnavailableFailure();
            }
            return SceneAudioImportSource{descriptor->sourceURL, SceneAudioAssetOrigin::userLibrary,
                                          descriptor->summary.title, descriptor->summary.id};
        },
        stop);
}

}  // namespace mirel::scene
