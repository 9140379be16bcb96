#pragma once

#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"

namespace mirel::scene {

class BackgroundAudioDescriptorProviding;
class ImportSceneAudioUseCase;
class ProjectOperationFailure;

// Makes one track of the bundled background music the project's background audio
// ("mirel.scene.audio.install_bundled"): the track file is copied into the project as an asset
// of origin "bundled_catalog". A repeated request is answered from its receipt without reading
// the catalog.
class InstallBundledBackgroundAudioUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.audio.install_bundled";

    InstallBundledBackgroundAudioUseCase(const BackgroundAudioDescriptorProviding& provider,
                                         const ImportSceneAudioUseCase& importAudio);

    // Throws ProjectOperationFailure.
    InstallBundledBackgroundAudioResult execute(const InstallBundledBackgroundAudioRequest& request,
                                                std::stop_token stop = {}) const;

    // "invalid_audio", "The requested bundled audio is not available."
    static ProjectOperationFailure trackUnavailableFailure();

private:
    const BackgroundAudioDescriptorProviding& provider_;
    const ImportSceneAudioUseCase& importAudio_;
};

}  // namespace mirel::scene
