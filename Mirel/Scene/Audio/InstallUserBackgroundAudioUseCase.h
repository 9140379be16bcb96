#pragma once

#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"

namespace mirel::scene {

class ImportSceneAudioUseCase;
class ProjectOperationFailure;
class UserBackgroundAudioDescriptorProviding;

// Makes one track of the user's background-audio folder the project's background audio
// ("mirel.scene.audio.install_user_library"): the file is copied into the project as an asset of
// origin "user_library". A repeated request is answered from its receipt without reading the
// folder, even when the file has been removed since.
class InstallUserBackgroundAudioUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.audio.install_user_library";

    InstallUserBackgroundAudioUseCase(const UserBackgroundAudioDescriptorProviding& library,
                                      const ImportSceneAudioUseCase& importAudio);

    // Throws ProjectOperationFailure.
    InstallUserBackgroundAudioResult execute(const InstallUserBackgroundAudioRequest& request,
                                             std::stop_token stop = {}) const;

    // "user_audio_" and 40 lower-case hexadecimal digits.
    static bool isStableAudioID(std::string_view audioID);
    // "resource_unavailable", "The requested user audio is no longer available."
    static ProjectOperationFailure trackUnavailableFailure();

private:
    const UserBackgroundAudioDescriptorProviding& library_;
    const ImportSceneAudioUseCase& importAudio_;
};

}  // namespace mirel::scene
