/*
 * Turns the identifier of a bundled track into an import source and leaves the import itself to
 * the shared installation. The request identity and the identifier are checked first, and the
 * catalog lookup is passed on as a callback, so it runs only when the installation needs the
 * source. An unsafe identifier, an unknown track and a descriptor that fails its checks all end in
 * the same failure.
 */
#include "Mirel/Scene/Audio/InstallBundledBackgroundAudioUseCase.h"

#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogProviding.h"
#include "Mirel/Scene/Audio/BackgroundAudioInstallation.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportSource.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// Both collaborators are held by reference and must outlive this object.
InstallBundledBackgroundAudioUseCase::InstallBundledBackgroundAudioUseCase(
    const BackgroundAudioDescriptorProviding& provider, const ImportSceneAudioUseCase& importAudio)
    : provider_(provider), importAudio_(importAudio) {}

ProjectOperationFailure InstallBundledBackgroundAudioUseCase::trackUnavailableFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAudio,
                                   "The requested bundled audio is not available.", true, true,
                                   std::nullopt, "Choose one of the installed audio tracks.");
}

InstallBundledBackgroundAudioResult InstallBundledBackgroundAudioUseCase::execute(
    const InstallBundledBackgroundAudioRequest& request, std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    // Refused before the installation starts, so an unsafe identifier never reaches the provider.
    if (!BackgroundAudioCatalogContractValidator::isSafeID(request.audioID)) {
        throw trackUnavailableFailure();
    }
    return BackgroundAudioInstallation::install(
        importAudio_, request, kContractID, SceneAudioAssetOrigin::bundledCatalog,
        [&] {
            const std::optional<BackgroundAudioAssetDescriptor> descriptor =
                provider_.loadDescriptor(request.audioID, stop);
            // The presence test comes first because the other two read the descriptor. Asked for
            // "a", a descriptor that calls itself "b" is refused rather than imported under the
            // wrong identity.
            if (!descriptor || descriptor->summary.id != request.audioID ||
                !BackgroundAudioCatalogContractValidator::isSafe(descriptor->summary)) {
                throw trackUnavailableFailure();
            }
            return SceneAudioImportSource{descriptor->sourceURL,
                                          SceneAudioAssetOrigin::bundledCatalog,
                                          descriptor->summary.title, descriptor->summary.id};
        },
        stop);
}

}  // namespace mirel::scene
