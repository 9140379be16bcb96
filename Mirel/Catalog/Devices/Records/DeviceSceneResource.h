#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::catalog {

// A single catalog device with its creation seed, or a composition framed by a camera.
enum class DeviceSceneResourceKind { device, composition };

inline std::string_view toString(DeviceSceneResourceKind kind) {
    return kind == DeviceSceneResourceKind::device ? "device" : "composition";
}
inline std::optional<DeviceSceneResourceKind> deviceSceneResourceKindFromString(
    std::string_view text) {
    if (text == "device")
        return DeviceSceneResourceKind::device;
    if (text == "composition")
        return DeviceSceneResourceKind::composition;
    return std::nullopt;
}

// One device placed by a scene resource.
struct DeviceSceneResourceInstance {
    std::string deviceID;
    scene::SceneDeviceTransform transform;
    std::map<std::string, double> articulationValues;

    friend bool operator==(const DeviceSceneResourceInstance&,
                           const DeviceSceneResourceInstance&) = default;
};

// What lists, cards and results show of a scene resource.
struct DeviceSceneResourceSummary {
    std::string id;
    std::string name;
    DeviceSceneResourceKind kind = DeviceSceneResourceKind::device;
    std::vector<std::string> deviceIDs;
    std::int64_t instanceCount = 0;
    bool hasAuthoredCamera = false;
    std::optional<scene::SceneDocument::Canvas> creationCanvas;
    bool hasCameraAnimation = false;
    std::optional<std::string> previewURL;
    std::string source;

    friend bool operator==(const DeviceSceneResourceSummary&,
                           const DeviceSceneResourceSummary&) = default;
};

// A scene resource: a catalog entry a user starts a project from or applies to an open one.
struct DeviceSceneResource {
    std::string id;
    std::string name;
    DeviceSceneResourceKind kind = DeviceSceneResourceKind::device;
    // Placement order is significant.
    std::vector<DeviceSceneResourceInstance> instances;
    std::optional<scene::SceneCameraSettings> authoredCamera;
    std::optional<repository::DeviceProjectCreationSeed> creationSeed;
    std::optional<std::string> previewURL;
    // Resources of the bundled catalog carry "Mirel".
    std::string source;

    friend bool operator==(const DeviceSceneResource&, const DeviceSceneResource&) = default;

    DeviceSceneResourceSummary summary() const {
        DeviceSceneResourceSummary result;
        result.id = id;
        result.name = name;
        result.kind = kind;
        for (const auto& instance : instances)
            result.deviceIDs.push_back(instance.deviceID);
        result.instanceCount = static_cast<std::int64_t>(instances.size());
        result.hasAuthoredCamera = authoredCamera.has_value();
        if (creationSeed)
            result.creationCanvas = creationSeed->canvas;
        result.hasCameraAnimation = creationSeed && !creationSeed->cameraAnimations.empty();
        result.previewURL = previewURL;
        result.source = source;
        return result;
    }
};

// Every scene resource, in catalog order.
struct DeviceSceneResourceCatalogSnapshot {
    std::vector<DeviceSceneResource> resources;

    friend bool operator==(const DeviceSceneResourceCatalogSnapshot&,
                           const DeviceSceneResourceCatalogSnapshot&) = default;
};

}  // namespace mirel::catalog
