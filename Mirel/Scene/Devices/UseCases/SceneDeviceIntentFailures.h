#pragma once

#include <string_view>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// The failures the device use cases raise themselves when they check or look up an instance and
// resolve a catalog device. None carries a current revision.
namespace SceneDeviceIntentFailures {

// "invalid_device", "The device instance identifier is invalid.", retryable.
ProjectOperationFailure invalidInstanceID();
// "device_not_found", "Device instance '<id>' does not exist.", not retryable.
ProjectOperationFailure deviceNotFound(std::string_view instanceID);
// "invalid_device", "Device resource '<id>' is not installed in this Mirel build.", retryable.
ProjectOperationFailure unknownResource(std::string_view deviceID);

}  // namespace SceneDeviceIntentFailures

}  // namespace mirel::scene
