#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::catalog {
class DeviceResourceDescribing;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;
class ResourceAccessInstalling;
class LibraryProjectDocumentReading;

// Copies one instance whole as "device_<requestID>", appended as the last device: learns the
// source's catalog device from a project snapshot, installs it on demand and commits one
// `duplicateDevice` operation.
class DuplicateSceneDeviceIntentUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device.duplicate";

    struct Intent {
        std::string sourceInstanceID;
        std::string newInstanceID;
        std::optional<SceneDeviceTransform> transform;

        friend bool operator==(const Intent&, const Intent&) = default;
        // Keys "sourceInstanceID", "newInstanceID" and "transform", the last left out when absent.
        JSONValue toJSON() const;
    };

    DuplicateSceneDeviceIntentUseCase(SceneMutationIntentTransacting& transactor,
                                      LibraryProjectDocumentReading& snapshotReader,
                                      const catalog::DeviceResourceDescribing& describeResources,
                                      ResourceAccessInstalling* resourceInstaller = nullptr);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const DuplicateSceneDeviceIntentRequest& request,
                                      std::stop_token stop) const;

private:
    std::string sourceDeviceID(const DuplicateSceneDeviceIntentRequest& request,
                               const std::stop_token& stop) const;

    SceneMutationIntentTransacting& transactor_;
    LibraryProjectDocumentReading& snapshotReader_;
    const catalog::DeviceResourceDescribing& describeResources_;
    ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::scene
