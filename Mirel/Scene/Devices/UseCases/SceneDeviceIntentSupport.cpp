/*
 * Checks, forms and looks up device instance identifiers. The lookup validates first, so a
 * malformed identifier is reported as invalid rather than as missing, and then scans the projected
 * devices in order.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentFailures.h"

namespace mirel::scene::SceneDeviceIntentSupport {

void validateInstanceID(std::string_view instanceID) {
    if (!SceneDeviceValidator::isBounded(instanceID)) {
        throw SceneDeviceIntentFailures::invalidInstanceID();
    }
}

std::string newInstanceID(std::string_view requestID) {
    // A request identifier "r1" gives "device_r1"; no document is consulted, so the name depends
    // on the request alone.
    return std::string(kNewInstancePrefix) + std::string(requestID);
}

SceneDeviceInstance device(std::string_view instanceID, const SceneDocument& document) {
    validateInstanceID(instanceID);
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    for (const SceneDeviceInstance& instance : *devices) {
        if (instance.id == instanceID) {
            return instance;
        }
    }
    throw SceneDeviceIntentFailures::deviceNotFound(instanceID);
}

}  // namespace mirel::scene::SceneDeviceIntentSupport
