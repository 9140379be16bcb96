#pragma once

#include <string_view>

namespace mirel::canvas::DeviceMaterialMarkers {

// Device models mark what the appearance and the colour variant may change in material names.
inline constexpr std::string_view kClayable = "_clayable";
inline constexpr std::string_view kColorable = "_colorable";

// The node a model names for the reflection overlay on its screen glass.
inline constexpr std::string_view kReflectionOverlayNodeName = "Glass_Screen";

// Whether the name contains the (lower-case) marker in any letter case.
bool hasMarker(std::string_view materialName, std::string_view marker);

}  // namespace mirel::canvas::DeviceMaterialMarkers
