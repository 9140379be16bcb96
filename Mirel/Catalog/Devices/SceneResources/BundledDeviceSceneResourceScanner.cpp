/*
 * Checks one parsed scene-resource entry against the catalog's rules and builds the finished
 * resource from it. Rules on the raw entry come first, then transforms, camera and seed are
 * converted by the creation provider, and the contract validator judges the assembled result. A
 * failed require leaves by exception, so no partly built resource is returned.
 */
#include "Mirel/Catalog/Devices/SceneResources/BundledDeviceSceneResourceScanner.h"

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/BundledDeviceSceneResourceProvider.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog::BundledDeviceSceneResourceScanner {

using DeviceCatalogValueValidator::require;

// Leaving the orbit angles and lens effects unset makes decodeCreationCamera take the angles from
// the quaternion and use the focus distance and aperture given here.
scene::SceneCameraSettings camera(const SceneResourceEntryRecord::Camera& record) {
    CreationCameraRecord creation;
    creation.id = record.id;
    creation.name = record.name;
    creation.transform = record.transform;
    creation.fieldOfViewDegrees = record.fieldOfViewDegrees;
    creation.focusDistance = record.focusDistance;
    creation.aperture = record.aperture;
    return BundledDeviceSceneResourceProvider::decodeCreationCamera(creation);
}

DeviceSceneResource resource(const SceneResourceEntryRecord& record,
                             const std::optional<std::string>& previewURL,
                             const std::set<std::string>& knownDeviceIDs, std::stop_token stop) {
    // Cancellation is looked at once, before any work; an entry already under way is finished.
    support::throwIfCancelled(stop);
    require(DeviceCatalogValueValidator::isSafeComponent(record.id));
    // Being non-empty also makes the front() call further down valid.
    require(!record.deviceIDs.empty() && record.deviceIDs.size() <= 5);
    for (const auto& id : record.deviceIDs)
        require(knownDeviceIDs.count(id) == 1);
    // Scale has to be tested on the record, because the camera conversion drops it and a bad value
    // would go unnoticed afterwards. An absent camera or seed passes.
    require(!record.camera || record.camera->transform.scale.isPositiveFinite());
    require(!record.creationSeed || record.creationSeed->camera.transform.scale.isPositiveFinite());
    require(DeviceCatalogValueValidator::isChecksum(record.previewChecksum));
    const auto kind = deviceSceneResourceKindFromString(record.kind);
    // Must come before the kind is dereferenced below.
    require(kind.has_value());

    DeviceSceneResource resource;
    if (record.instances) {
        // Instances pair with device ids by position. Equal sizes make the shared index valid, and
        // the order must match: ids a, b with instances b, a are rejected.
        require(record.instances->size() == record.deviceIDs.size());
        for (std::size_t index = 0; index < record.instances->size(); ++index) {
            const auto& instance = (*record.instances)[index];
            require(instance.deviceID == record.deviceIDs[index]);
            resource.instances.push_back(
                {instance.deviceID,
                 BundledDeviceSceneResourceProvider::decodeCreationTransform(instance.transform),
                 instance.articulationValues});
        }
    } else {
        // Placement may be left out just for a single device, which then stands at the identity
        // transform with no articulation values.
        require(*kind == DeviceSceneResourceKind::device && record.deviceIDs.size() == 1);
        resource.instances.push_back(
            {record.deviceIDs.front(), scene::SceneDeviceTransform::identity(), {}});
    }
    if (record.camera)
        resource.authoredCamera = camera(*record.camera);
    if (record.creationSeed) {
        resource.creationSeed =
            BundledDeviceSceneResourceProvider::decodeCreationSeed(*record.creationSeed);
    }
    resource.id = record.id;
    resource.name = record.name;
    resource.kind = *kind;
    resource.previewURL = previewURL;
    resource.source = "Mirel";
    require(DeviceSceneResourceContractValidator::isSafe(resource));
    return resource;
}

}  // namespace mirel::catalog::BundledDeviceSceneResourceScanner
