#pragma once

#include <vector>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutParticipant.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"

namespace mirel::scene {

class SceneDomainFailure;

// Computes an automatic layout: one new transform per participant, in participant order. Pure
// and synchronous, so the device editor runs it on every inspector change as a preview and the
// layout transaction runs it against the document it loaded.
class SceneDeviceLayoutResolver {
public:
    static constexpr std::size_t kMaximumParticipants = 1'024;
    static constexpr double kMaximumSpacing = 10'000;
    static constexpr double kMaximumRadius = 10'000;
    static constexpr double kMaximumFullnessPercent = 100;
    static constexpr double kMaximumAngleMagnitude = 36'000;
    static constexpr double kMaximumOffsetMagnitude = 100'000;
    // Layout units per scene unit.
    static constexpr double kLayoutUnitsPerSceneUnit = 10;

    // Checks the count, then each participant as a device, then the settings, then places every
    // participant and checks each new transform; the first failure ends the computation.
    // Throws SceneDomainFailure.
    static std::vector<SceneDeviceTransformUpdate> updates(
        const std::vector<SceneDeviceLayoutParticipant>& participants,
        const SceneDeviceLayoutSettings& settings);

    // Whether every number of the settings is finite (a value that can be written as JSON).
    static bool hasOnlyFiniteNumbers(const SceneDeviceLayoutSettings& settings);
    // "invalid_device_transform", "The device layout parameters are invalid."
    static SceneDomainFailure invalidParametersFailure();

private:
    static std::vector<SceneDeviceTransform> validated(
        const std::vector<SceneDeviceLayoutParticipant>& participants);
    static void validate(const SceneDeviceLayoutSettings& settings);
};

}  // namespace mirel::scene
