#pragma once

#include <optional>
#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Library/EnvironmentPresetAssetDescriptor.h"

namespace mirel::scene {

// Finds the files of an installed environment preset.
class EnvironmentPresetDescriptorProviding {
public:
    virtual ~EnvironmentPresetDescriptorProviding() = default;

    // Blocking; nothing when no preset of that identifier is installed. May throw.
    virtual std::optional<EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view presetID, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
