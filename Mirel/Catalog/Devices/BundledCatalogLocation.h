#pragma once

#include <filesystem>
#include <optional>

namespace mirel::catalog::BundledCatalogLocation {

// The folder of the shipped catalogs: $MIREL_BUNDLED_RESOURCES when set, else "share/mirel"
// beside the installed executable's folder, else the source tree's Resources folder of a
// development build; nothing when none exists.
std::optional<std::filesystem::path> resourcesRoot();
// The device catalog folder ("Devices") below the resources root; nothing when it is missing or
// a symbolic link.
std::optional<std::filesystem::path> deviceAssetsRoot();

}  // namespace mirel::catalog::BundledCatalogLocation
