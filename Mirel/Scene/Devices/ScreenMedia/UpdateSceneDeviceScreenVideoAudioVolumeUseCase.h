#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeResult.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDomainFailure;

// Sets how loud the audio of the video on one screen slot plays, while the slot still shows the
// video the caller saw; the volume is rounded to the nearest millionth before it is stored.
class UpdateSceneDeviceScreenVideoAudioVolumeUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.device_screen.video_audio_volume.update";

    explicit UpdateSceneDeviceScreenVideoAudioVolumeUseCase(
        SceneMutationIntentTransacting& transactor,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws ProjectOperationFailure.
    UpdateSceneDeviceScreenVideoAudioVolumeResult execute(
        const UpdateSceneDeviceScreenVideoAudioVolumeRequest& request, std::stop_token stop) const;

    // "invalid_device", "The target device screen video changed before its audio volume update."
    static SceneDomainFailure staleVolumeFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::scene
