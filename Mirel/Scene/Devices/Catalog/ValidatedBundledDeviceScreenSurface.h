#pragma once

#include <string>

namespace mirel::catalog {

// One checked screen of a device model: the slot identifier, the model material that shows the
// screen content, its pixel size and the default rotation of the content.
struct ValidatedBundledDeviceScreenSurface {
    std::string id;
    std::string materialName;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int defaultOrientationDegrees = 0;

    friend bool operator==(const ValidatedBundledDeviceScreenSurface&,
                           const ValidatedBundledDeviceScreenSurface&) = default;
};

}  // namespace mirel::catalog
