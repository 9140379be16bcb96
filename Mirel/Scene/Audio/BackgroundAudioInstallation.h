#pragma once

#include <functional>
#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"

namespace mirel::scene {

class ImportSceneAudioUseCase;
struct SceneAudioImportSource;

// The part the installs of a bundled catalog track and of a track of the user's audio folder
// share, after each checked its request: replay a repeated request without looking the track up,
// otherwise look it up and run the audio import core with the install's result and result check.
namespace BackgroundAudioInstallation {

// Throws ProjectOperationFailure; `lookUpSource` throws the install's own unavailable failure.
InstallBackgroundAudioResult install(const ImportSceneAudioUseCase& importAudio,
                                     const InstallBackgroundAudioRequest& request,
                                     std::string_view contractID, SceneAudioAssetOrigin origin,
                                     const std::function<SceneAudioImportSource()>& lookUpSource,
                                     std::stop_token stop);

// Identity, revisions, the asset's identity, origin and catalog track, size and digest, at most
// 64 warnings; otherwise the audio import's invalid-commit failure (project not unchanged).
void validate(const InstallBackgroundAudioResult& result,
              const InstallBackgroundAudioRequest& request, SceneAudioAssetOrigin origin);

}  // namespace BackgroundAudioInstallation

}  // namespace mirel::scene
