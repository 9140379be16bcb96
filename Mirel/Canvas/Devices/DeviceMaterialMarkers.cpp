/*
 * Finds a marker in a material name by lowering a copy of the name and searching it.
 */
#include "Mirel/Canvas/Devices/DeviceMaterialMarkers.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace mirel::canvas::DeviceMaterialMarkers {

bool hasMarker(std::string_view materialName, std::string_view marker) {
    std::string lower(materialName);
    // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
    // values, for which it is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(marker) != std::string::npos;
}

}  // namespace mirel::canvas::DeviceMaterialMarkers
