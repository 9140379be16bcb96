#pragma once

namespace mirel::catalog {
class DeviceResourceCatalogProviding;
class DeviceResourceDescriptorProviding;
class DeviceSceneResourceCatalogProviding;
class DeviceSceneResourceDescriptorProviding;
class SceneDeviceCatalogValidating;
class SceneDeviceScreenCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::repository {
class LibraryProjectSnapshotReading;
}

namespace mirel::scene {
class ResourceAccessInstalling;
class SceneDeviceArticulationCatalogValidating;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceDevicePreviewImageLoading;

// The application's shared services the device editing of every workspace is built over: the
// device and composition catalogs (the application's one catalog provider in its four roles),
// the checks of device identities, colours, screens and articulations against the installed
// catalog, the on-demand installer of downloadable resources (none: nothing is installed) and
// the preview picture loader. Each must outlive the sessions built with it.
struct WorkspaceDeviceServices {
    catalog::DeviceResourceCatalogProviding& deviceCatalog;
    catalog::DeviceResourceDescriptorProviding& deviceDescriptors;
    catalog::DeviceSceneResourceCatalogProviding& sceneResourceCatalog;
    catalog::DeviceSceneResourceDescriptorProviding& sceneResourceDescriptors;
    const catalog::SceneDeviceCatalogValidating& catalogValidator;
    const catalog::SceneDeviceScreenCatalogValidating& screenValidator;
    const scene::SceneDeviceArticulationCatalogValidating& articulationValidator;
    // Saved project snapshots (the application's project repository), read by the duplication
    // and the screen-video trim and inspection.
    repository::LibraryProjectSnapshotReading& snapshotReader;
    scene::ResourceAccessInstalling* resourceInstaller = nullptr;
    WorkspaceDevicePreviewImageLoading* previewImages = nullptr;
};

}  // namespace mirel::workspace
