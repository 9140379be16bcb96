#pragma once

#include <filesystem>
#include <stop_token>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaMetadata.h"

namespace mirel::scene {

// Reports the pixel size, source range and audio of an image or video meant for a device
// screen. Only reads the file; applies no duration limits of its own.
class SceneDeviceScreenMediaInspecting {
public:
    virtual ~SceneDeviceScreenMediaInspecting() = default;

    // Throws scene::ProjectOperationFailure ("unsupported_format") for a file that is not a
    // readable image or video of the kind, and support::OperationCancelled when stopped.
    virtual SceneDeviceScreenMediaMetadata inspectSceneDeviceScreenMedia(
        const std::filesystem::path& file, SceneBackgroundMediaKind kind,
        std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
