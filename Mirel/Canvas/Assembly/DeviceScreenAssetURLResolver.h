#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {

// Where the file of a device screen's media lies inside the project package.
namespace DeviceScreenAssetURLResolver {

// The package path with the record's relative path appended, normalised, when the media names a
// screen record of the same kind and origin and the result stays inside the package; nothing
// otherwise. This is a check of the text only: read the file with support::readFileSafely rooted
// at the package, which also refuses symbolic links and anything but a regular file.
std::optional<std::filesystem::path> url(
    const scene::SceneBackgroundMediaSettings& media,
    const std::optional<std::filesystem::path>& projectURL,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID);

}  // namespace DeviceScreenAssetURLResolver

}  // namespace mirel::canvas
