#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// What a media import use case asks the repository to copy into a project and commit: the
// user's file, the settings that will show it, and where it goes (the background, the
// environment image or one device screen).
struct SceneBackgroundMediaImportCommand {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    // The request identifier of this import.
    std::string operationID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::filesystem::path sourceURL;
    SceneBackgroundMediaSettings settings;
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background;
    std::optional<SceneDeviceScreenTarget> screenTarget;
    // A wallpaper of the application's catalog (wallpaper imports only).
    std::optional<std::string> catalogResourceID;

    friend bool operator==(const SceneBackgroundMediaImportCommand&,
                           const SceneBackgroundMediaImportCommand&) = default;
};

}  // namespace mirel::scene
