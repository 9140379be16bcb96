#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::workspace {

// The selected device's primary-screen video as the timeline's screen-video track sees it: which
// asset on which slot of which instance, its file in the package, how it runs on the timeline and
// its stored trim and sound volume.
struct WorkspaceDeviceScreenVideoSource {
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string mediaAssetID;
    std::filesystem::path url;
    scene::SceneBackgroundVideoPlayback playback;
    std::optional<scene::SceneVideoTrimRange> trim;
    double audioVolume = 1;

    friend bool operator==(const WorkspaceDeviceScreenVideoSource&,
                           const WorkspaceDeviceScreenVideoSource&) = default;
};

// An uncommitted screen-video trim; an absent `trim` shows the video untrimmed.
struct WorkspaceDeviceScreenVideoTrimPreview {
    std::optional<scene::SceneVideoTrimRange> trim;
    friend bool operator==(const WorkspaceDeviceScreenVideoTrimPreview&,
                           const WorkspaceDeviceScreenVideoTrimPreview&) = default;
};

// An uncommitted screen-video sound volume.
struct WorkspaceDeviceScreenVideoAudioPreview {
    double volume = 1;
    friend bool operator==(const WorkspaceDeviceScreenVideoAudioPreview&,
                           const WorkspaceDeviceScreenVideoAudioPreview&) = default;
};

}  // namespace mirel::workspace
