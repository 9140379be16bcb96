#pragma once

#include <functional>
#include <memory>

namespace mirel::catalog {
class ServerResourceCatalogProvider;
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
// device and composition catalogs (a catalog provider in its four roles; with
// `makeCatalogProvider` each workspace gets its own, with an empty cache, in place of the four),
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
    // Makes a workspace's own catalog provider; none: the four catalogs above serve every
    // workspace.
    std::function<std::unique_ptr<catalog::ServerResourceCatalogProvider>()> makeCatalogProvider;
};

}  // namespace mirel::workspace
