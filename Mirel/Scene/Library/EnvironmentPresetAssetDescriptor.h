#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"

namespace mirel::scene {

// The files of one installed environment preset. In-memory only.
struct EnvironmentPresetAssetDescriptor {
    EnvironmentPresetSummary summary;
    // The radiance image (Radiance HDR, JPEG or PNG).
    std::filesystem::path environmentURL;
    // The small PNG preview.
    std::optional<std::filesystem::path> previewURL;

    friend bool operator==(const EnvironmentPresetAssetDescriptor&,
                           const EnvironmentPresetAssetDescriptor&) = default;
};

}  // namespace mirel::scene
