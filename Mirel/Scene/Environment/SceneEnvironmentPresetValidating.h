#pragma once

#include <stop_token>
#include <string_view>

namespace mirel::scene {

// Whether an environment preset is installed (the bundled environment preset catalog).
class SceneEnvironmentPresetValidating {
public:
    virtual ~SceneEnvironmentPresetValidating() = default;
    // Returns when installed; throws ProjectOperationFailure ("invalid_environment", "The requested
    // environment preset is not installed.", the catalog's integrity failure, or cancelled).
    virtual void validateEnvironmentPreset(std::string_view presetID,
                                           std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
