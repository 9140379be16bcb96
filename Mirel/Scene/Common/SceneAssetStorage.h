#pragma once

#include <string_view>

namespace mirel::scene {

// Where a project keeps imported assets and how their digests are written, shared by the asset
// validators and importers.
inline constexpr std::string_view kAssetsFolder = "Assets";
inline constexpr std::string_view kBackgroundsFolder = "Backgrounds";
inline constexpr std::string_view kDigestPrefix = "sha256:";

}  // namespace mirel::scene
