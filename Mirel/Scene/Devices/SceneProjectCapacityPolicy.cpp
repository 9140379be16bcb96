/*
 * Limits how many devices and device screens with media a change may leave in a scene by comparing
 * the lists before and after it. Devices are checked first, so that failure wins when both counts
 * grow past their limits.
 */
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"

#include <string>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

namespace {
constexpr const char* kLimitPrefix = "A Mirel canvas supports at most ";

// The text in what follows the number directly, so it must begin with a space: " device
// instances." gives "at most 8 device instances."
SceneDomainFailure limitExceeded(std::size_t limit, const char* what, const char* action) {
    return SceneDomainFailure(SceneDomainFailure::Code::operationLimitExceeded,
                              kLimitPrefix + std::to_string(limit) + what, true, true, std::nullopt,
                              action);
}
}  // namespace

std::size_t SceneProjectCapacityPolicy::deviceScreenMediaBindingCount(
    const std::vector<SceneDeviceInstance>& instances) {
    std::size_t count = 0;
    for (const SceneDeviceInstance& instance : instances) {
        for (const auto& [slot, presentation] : instance.screenPresentations) {
            count += presentation.media.has_value() ? 1 : 0;
        }
    }
    return count;
}

void SceneProjectCapacityPolicy::validateTransition(const std::vector<SceneDeviceInstance>& before,
                                                    const std::vector<SceneDeviceInstance>& after) {
    // From 8 devices to 9 throws. A scene already holding 10 may stay at 10 or drop to 9, but
    // going to 11 throws.
    if (after.size() > kMaximumDeviceInstances && after.size() > before.size()) {
        throw limitExceeded(kMaximumDeviceInstances, " device instances.",
                            "Remove a device or replace the current layout before adding another.");
    }
    std::size_t bindingsAfter = deviceScreenMediaBindingCount(after);
    // The earlier list is counted only when the new one is over the limit. Moving media from one
    // screen to another keeps the total and passes.
    if (bindingsAfter > kMaximumDeviceScreenMediaBindings &&
        bindingsAfter > deviceScreenMediaBindingCount(before)) {
        throw limitExceeded(kMaximumDeviceScreenMediaBindings,
                            " active device-screen media bindings.",
                            "Clear media from another device screen before adding this media.");
    }
}

}  // namespace mirel::scene
