/*
 * Builds the project failures that the device use cases throw themselves, splicing the identifier
 * into the message where one is passed. Each function returns its failure by value and leaves the
 * throw to the caller.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentFailures.h"

#include <string>

namespace mirel::scene::SceneDeviceIntentFailures {

using Code = ProjectOperationFailure::Code;

ProjectOperationFailure invalidInstanceID() {
    return ProjectOperationFailure(Code::invalidDevice,
                                   "The device instance identifier is invalid.", true, true,
                                   std::nullopt, "Choose an existing device instance.");
}

ProjectOperationFailure deviceNotFound(std::string_view instanceID) {
    // Unlike the other two failures here, this one is marked not retryable: the advice is to
    // reload the project, not to correct the request.
    return ProjectOperationFailure(
        Code::deviceNotFound, "Device instance '" + std::string(instanceID) + "' does not exist.",
        false, true, std::nullopt, "Reload the project and choose an existing device.");
}

ProjectOperationFailure unknownResource(std::string_view deviceID) {
    return ProjectOperationFailure(
        Code::invalidDevice,
        "Device resource '" + std::string(deviceID) + "' is not installed in this Mirel build.",
        true, true, std::nullopt, "Choose a device from the installed catalog.");
}

}  // namespace mirel::scene::SceneDeviceIntentFailures
