#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"

namespace mirel::scene {

// The rules every reader and writer of device screen settings applies. Failures are
// SceneDomainFailure "invalid_device" (the media validator's own failures pass through).
class SceneDeviceScreenValidator {
public:
    static constexpr std::size_t kMaximumExtensionFieldCount = 64;
    static constexpr std::size_t kMaximumScreenCount = 16;
    static constexpr std::size_t kMaximumIdentifierBytes = 1024;

    // Returns the presentation unchanged; the volume is not re-quantised.
    static SceneDeviceScreenPresentation validated(
        const SceneDeviceScreenPresentation& presentation);
    // Every slot identifier and presentation of a device's screen map, in key order.
    static std::map<std::string, SceneDeviceScreenPresentation> validated(
        const std::map<std::string, SceneDeviceScreenPresentation>& screens);
    // An instance, device or screen slot identifier: non-empty, at most 1,024 UTF-8 bytes, no
    // control or format character.
    static void validateIdentifier(std::string_view identifier);
};

}  // namespace mirel::scene
