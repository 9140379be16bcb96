/*
 * Turns the exceptions of the scene and seed validators into plain yes-or-no answers about scene
 * resources. isSafe judges one resource, running the cheap text and count tests before the
 * instance, camera and seed validators. isComplete judges the whole list, using isSafe on each
 * entry and comparing its totals with the census constants. Nothing is changed or kept, and the
 * validated forms are discarded.
 */
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"

#include <cmath>
#include <set>

#include "Mirel/Catalog/Devices/BundledCatalogCensus.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

namespace mirel::catalog::DeviceSceneResourceContractValidator {
namespace {

using DeviceCatalogValueValidator::isBoundedText;

// Tests one instance within its resource; the position only makes the scratch ID distinct, so
// index 2 becomes "resource_validation_2".
bool instanceIsSafe(const DeviceSceneResourceInstance& instance, std::size_t position) {
    if (!isBoundedText(instance.deviceID, 240) || instance.articulationValues.size() > 64) {
        return false;
    }
    for (const auto& [id, value] : instance.articulationValues) {
        if (!isBoundedText(id, 180) || !std::isfinite(value))
            return false;
    }
    scene::SceneDeviceInstance scratch;
    scratch.id = "resource_validation_" + std::to_string(position);
    scratch.deviceID = instance.deviceID;
    scratch.transform = instance.transform;
    scratch.articulationValues = instance.articulationValues;
    try {
        // The returned form is ignored; what counts is whether the call throws.
        scene::SceneDeviceValidator::validated(scratch);
        return true;
    } catch (...) {
        // Any exception counts as a refusal, even one unrelated to the instance, such as a failed
        // allocation.
        return false;
    }
}

}  // namespace

bool isSafe(const DeviceSceneResource& resource) {
    if (!isBoundedText(resource.id, 240) || !isBoundedText(resource.name, 160) ||
        !isBoundedText(resource.source, 240)) {
        return false;
    }
    if (resource.instances.empty() || resource.instances.size() > 5)
        return false;
    // Only the device kind is held to one instance; a composition may also have just one.
    if (resource.kind == DeviceSceneResourceKind::device && resource.instances.size() != 1) {
        return false;
    }
    if (resource.kind == DeviceSceneResourceKind::composition && !resource.authoredCamera) {
        return false;
    }
    if (!resource.creationSeed)
        return false;
    for (std::size_t index = 0; index < resource.instances.size(); ++index) {
        if (!instanceIsSafe(resource.instances[index], index))
            return false;
    }
    try {
        // A device may lack an authored camera, but one that is present has to pass too.
        if (resource.authoredCamera) {
            scene::SceneCameraSettingsValidator::validated(*resource.authoredCamera);
        }
        DeviceProjectCreationSeedValidator::validated(*resource.creationSeed);
    } catch (...) {
        return false;
    }
    return true;
}

bool isComplete(const std::vector<DeviceSceneResource>& resources) {
    namespace Census = BundledCatalogCensus;
    if (resources.size() != Census::kSceneResources)
        return false;
    std::set<std::string> identifiers;
    for (const auto& resource : resources)
        identifiers.insert(resource.id);
    // The list already has the expected length, so a smaller set means a repeated ID: three
    // resources with IDs a, b and a leave a set of two.
    if (identifiers.size() != Census::kSceneResources)
        return false;
    for (const auto& resource : resources) {
        if (!isSafe(resource))
            return false;
    }
    std::size_t devices = 0;
    std::size_t compositions = 0;
    std::size_t instances = 0;
    std::set<std::string> deviceIDs;
    // Any kind other than device is counted as a composition.
    for (const auto& resource : resources) {
        (resource.kind == DeviceSceneResourceKind::device ? devices : compositions) += 1;
        for (const auto& instance : resource.instances) {
            // Two instances of the same device add 2 to this total but a single entry to
            // deviceIDs, so the census checks both usage and variety.
            ++instances;
            deviceIDs.insert(instance.deviceID);
        }
    }
    if (devices != Census::kDeviceSceneResources ||
        compositions != Census::kCompositionSceneResources) {
        return false;
    }
    for (const auto& resource : resources) {
        if (!resource.creationSeed)
            return false;
        if (resource.kind == DeviceSceneResourceKind::composition && !resource.authoredCamera) {
            return false;
        }
    }
    return instances == Census::kSceneResourceInstances &&
           deviceIDs.size() == Census::kSceneResourceDistinctDevices;
}

}  // namespace mirel::catalog::DeviceSceneResourceContractValidator
