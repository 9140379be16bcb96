#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {
struct SceneOperationPayload;
}

namespace mirel::catalog {

struct ApplyDeviceSceneResourceRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    scene::SceneOperationAuthor author = scene::SceneOperationAuthor::human;
    std::string resourceID;
};

// A device of the committed document as the result reports it.
struct AppliedSceneDevice {
    std::string id;
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;
    std::map<std::string, double> articulationValues;
    scene::SceneDeviceTransform transform;

    friend bool operator==(const AppliedSceneDevice&, const AppliedSceneDevice&) = default;
};

struct ApplyDeviceSceneResourceResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::int64_t operationCount = 0;
    DeviceSceneResourceSummary resource;
    std::vector<AppliedSceneDevice> devices;
    scene::SceneCameraSettings camera;
    std::chrono::system_clock::time_point updatedAt;

    friend bool operator==(const ApplyDeviceSceneResourceResult&,
                           const ApplyDeviceSceneResourceResult&) = default;
    static ApplyDeviceSceneResourceResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// Replaces an open project's device layout and camera with those of a catalog composition in
// one receipted transaction ("mirel.scene.resource.apply"): the primary device keeps its
// identifier, further devices are removed or added, camera clips and the primary device's
// transform clips are removed, and the composition's camera becomes the active camera under the
// project camera's identity.
class ApplyDeviceSceneResourceUseCase {
public:
    struct ResolvedInstance {
        std::string deviceID;
        std::optional<std::string> variantID;
        std::optional<std::string> colorID;
        scene::SceneDeviceTransform transform;
        std::map<std::string, double> articulationValues;

        friend bool operator==(const ResolvedInstance&, const ResolvedInstance&) = default;
        scene::SceneDeviceInstance device(const std::string& instanceID) const;
    };

    struct Intent {
        std::string resourceID;
        std::string resourceName;
        std::string source;
        std::vector<ResolvedInstance> instances;
        scene::SceneCameraSettings authoredCamera;

        friend bool operator==(const Intent&, const Intent&) = default;
        scene::JSONValue toJSON() const;
        DeviceSceneResourceSummary resultSummary() const;
    };

    // `resourceInstaller` may be null: nothing is installed on demand.
    ApplyDeviceSceneResourceUseCase(DeviceSceneResourceDescriptorProviding& provider,
                                    const DeviceResourceDescribing& describeDevices,
                                    const SceneDeviceCatalogValidating& catalogValidator,
                                    scene::SceneMutationIntentTransacting& transactor,
                                    scene::ResourceAccessInstalling* resourceInstaller);

    // Throws ProjectOperationFailure only; nothing is committed on failure.
    ApplyDeviceSceneResourceResult execute(const ApplyDeviceSceneResourceRequest& request,
                                           std::stop_token stop) const;

    // The operations that turn `document` into the composition's layout.
    static std::vector<scene::SceneOperationPayload> operations(
        const Intent& intent, const std::string& requestID, const scene::SceneDocument& document);
    // "device_<request>_<index + 1>", suffixed "_2", "_3", ... while it is taken.
    static std::string uniqueInstanceID(const std::string& requestID, std::size_t index,
                                        std::set<std::string>& usedIDs);

private:
    DeviceSceneResourceDescriptorProviding& provider_;
    const DeviceResourceDescribing& describeDevices_;
    const SceneDeviceCatalogValidating& catalogValidator_;
    scene::SceneMutationIntentTransacting& transactor_;
    scene::ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::catalog
