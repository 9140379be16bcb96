#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::repository {

// A project around one catalog device, as the create-from-device use case resolved it.
struct CreateProjectFromDevicePersistenceRequest {
    // Validated by the use case.
    std::string name;
    // The instance to place; the use case chose its identifier.
    scene::SceneDeviceInstance device;
    DeviceProjectCreationSeed creationSeed;
    std::string requestID;

    friend bool operator==(const CreateProjectFromDevicePersistenceRequest&,
                           const CreateProjectFromDevicePersistenceRequest&) = default;
};

// A project from a ready-made composition of one to five devices.
struct CreateProjectFromSceneResourcePersistenceRequest {
    std::string name;
    std::string resourceID;
    std::string resourceName;
    std::string resourceSource;
    scene::SceneDocument::Canvas canvas;
    // The first one is the primary device.
    std::vector<scene::SceneDeviceInstance> devices;
    scene::SceneCameraSettings authoredCamera;
    std::optional<DeviceProjectCreationSeed> creationSeed;
    std::string requestID;

    friend bool operator==(const CreateProjectFromSceneResourcePersistenceRequest&,
                           const CreateProjectFromSceneResourcePersistenceRequest&) = default;
};

// Creates a library project around a catalog device, receipted by the request identifier.
class DeviceProjectCreating {
public:
    virtual ~DeviceProjectCreating() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual scene::ProjectCreationResult createProjectFromDevice(
        const CreateProjectFromDevicePersistenceRequest& request, std::stop_token stop) = 0;
};

// Creates a library project from a scene resource, receipted by the request identifier.
class DeviceSceneResourceProjectCreating {
public:
    virtual ~DeviceSceneResourceProjectCreating() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual scene::ProjectCreationResult createProjectFromSceneResource(
        const CreateProjectFromSceneResourcePersistenceRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::repository
