#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::catalog {
class DeviceResourceDescriptorProviding;
class DeviceProjectCreationSeedProviding;
class SceneDeviceScreenCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::repository {
class DeviceProjectCreating;
}

namespace mirel::scene {
class ResourceAccessInstalling;
}

namespace mirel::dashboard {

struct CreateProjectFromDeviceRequest {
    std::string name;
    std::string deviceID;
    // Absent: the device's default variant.
    std::optional<std::string> variantID;
    // Absent: no colour.
    std::optional<std::string> colorID;
    std::string requestID;

    friend bool operator==(const CreateProjectFromDeviceRequest&,
                           const CreateProjectFromDeviceRequest&) = default;
};

struct ResolvedProjectDeviceSelection {
    std::string deviceID;
    std::string model;
    std::string manufacturer;
    std::optional<catalog::DeviceCatalogChoiceSummary> variant;
    std::optional<catalog::DeviceCatalogChoiceSummary> color;

    friend bool operator==(const ResolvedProjectDeviceSelection&,
                           const ResolvedProjectDeviceSelection&) = default;
};

struct CreateProjectFromDeviceResult {
    scene::ProjectCreationResult project;
    ResolvedProjectDeviceSelection device;

    friend bool operator==(const CreateProjectFromDeviceResult&,
                           const CreateProjectFromDeviceResult&) = default;
};

// Creates a library project around one catalog device: checks the request, looks the device up,
// installs its resource on demand, loads and checks the device's creation seed, resolves the
// variant and colour, and hands the repository the package to build. Its own failures are
// ProjectOperationFailure values; collaborators' failures pass through, a cancellation of the
// running task becomes the shared cancelled failure.
class CreateProjectFromDeviceUseCase {
public:
    struct Collaborators {
        catalog::DeviceResourceDescriptorProviding& descriptorProvider;
        catalog::DeviceProjectCreationSeedProviding& creationSeedProvider;
        const catalog::SceneDeviceScreenCatalogValidating* screenCatalogValidator = nullptr;
        repository::DeviceProjectCreating& projectCreator;
        scene::ResourceAccessInstalling* resourceInstaller = nullptr;
    };

    explicit CreateProjectFromDeviceUseCase(Collaborators collaborators);

    // Blocking; call off the main thread.
    CreateProjectFromDeviceResult execute(const CreateProjectFromDeviceRequest& request,
                                          std::stop_token stop) const;

private:
    Collaborators collaborators_;
};

}  // namespace mirel::dashboard
