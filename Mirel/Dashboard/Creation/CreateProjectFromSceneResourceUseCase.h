#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::catalog {
class DeviceResourceDescribing;
class DeviceSceneResourceDescriptorProviding;
class SceneDeviceCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::repository {
class DeviceSceneResourceProjectCreating;
}

namespace mirel::scene {
class ResourceAccessInstalling;
}

namespace mirel::dashboard {

struct CreateProjectFromSceneResourceRequest {
    std::string name;
    std::string resourceID;
    std::string requestID;

    friend bool operator==(const CreateProjectFromSceneResourceRequest&,
                           const CreateProjectFromSceneResourceRequest&) = default;
};

// One device of the new project as the composition placed it.
struct ResolvedProjectSceneResourceDevice {
    std::string instanceID;
    std::string deviceID;
    std::string model;
    std::string manufacturer;
    // The device's default variant.
    std::optional<catalog::DeviceCatalogChoiceSummary> variant;
    // Always absent.
    std::optional<catalog::DeviceCatalogChoiceSummary> color;
    scene::SceneDeviceTransform transform;
    std::map<std::string, double> articulationValues;

    friend bool operator==(const ResolvedProjectSceneResourceDevice&,
                           const ResolvedProjectSceneResourceDevice&) = default;
};

struct CreateProjectFromSceneResourceResult {
    scene::ProjectCreationResult project;
    catalog::DeviceSceneResourceSummary resource;
    std::vector<ResolvedProjectSceneResourceDevice> devices;

    friend bool operator==(const CreateProjectFromSceneResourceResult&,
                           const CreateProjectFromSceneResourceResult&) = default;
};

// Creates a library project from an authored composition of one to five devices: checks the
// request and the composition, describes its devices, installs its resource on demand, builds
// and checks one scene device per placement and hands the repository the package to build. Every
// failure is a ProjectOperationFailure.
class CreateProjectFromSceneResourceUseCase {
public:
    struct Collaborators {
        catalog::DeviceSceneResourceDescriptorProviding& provider;
        const catalog::DeviceResourceDescribing& describeDevices;
        const catalog::SceneDeviceCatalogValidating& catalogValidator;
        repository::DeviceSceneResourceProjectCreating& projectCreator;
        scene::ResourceAccessInstalling* resourceInstaller = nullptr;
    };

    explicit CreateProjectFromSceneResourceUseCase(Collaborators collaborators);

    // Blocking; call off the main thread.
    CreateProjectFromSceneResourceResult execute(
        const CreateProjectFromSceneResourceRequest& request, std::stop_token stop) const;

private:
    std::map<std::string, catalog::DeviceResourceSummary> descriptions(
        const catalog::DeviceSceneResource& resource, std::stop_token stop) const;

    Collaborators collaborators_;
};

}  // namespace mirel::dashboard
