// Helpers that the workspace device model's sources share.

#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Support/UUID.h"

namespace mirel::workspace::device_model_support {

inline constexpr const char* kPrimary = "primary";

inline std::string deviceRequestID(std::string_view prefix) {
    return std::string(prefix) + "_" + support::makeLowercaseUUIDString();
}

inline const scene::SceneDeviceScreenPresentation* primaryPresentation(
    const scene::SceneDeviceInstance& device) {
    const auto found = device.screenPresentations.find(kPrimary);
    return found == device.screenPresentations.end() ? nullptr : &found->second;
}

}  // namespace mirel::workspace::device_model_support
