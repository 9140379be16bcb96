#pragma once

#include <cstddef>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene {

// What a change may add to a scene: at most eight device instances and at most eight device
// screens showing media. A scene already over a limit may still change as long as the count that
// is over the limit does not grow.
class SceneProjectCapacityPolicy {
public:
    static constexpr std::size_t kMaximumDeviceInstances = 8;
    static constexpr std::size_t kMaximumDeviceScreenMediaBindings = 8;

    // The screen presentations holding media, over every instance; screenContent is not counted.
    static std::size_t deviceScreenMediaBindingCount(
        const std::vector<SceneDeviceInstance>& instances);
    // Throws SceneDomainFailure "operation_limit_exceeded" when the change grows a count past its
    // limit.
    static void validateTransition(const std::vector<SceneDeviceInstance>& before,
                                   const std::vector<SceneDeviceInstance>& after);
};

}  // namespace mirel::scene
