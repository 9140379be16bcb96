#pragma once

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDevicePreviewImageLoading.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceServices.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::workspace {
class WorkspaceDeviceComposition;
class WorkspaceDeviceModel;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

inline constexpr const char* kProjectID = "project_devices";

std::filesystem::path shippedDevicesRoot();
scene::SceneDeviceInstance device(const std::string& id, const std::string& deviceID, double x = 0);

// Decodes previews straight from files, remembering what it decoded.
class FilePreviewImages final : public WorkspaceDevicePreviewImageLoading {
public:
    std::optional<QImage> cachedDeviceImage(const std::string& url, int maximumPixelSize) override;
    std::optional<QImage> deviceImage(const std::string& url, int maximumPixelSize,
                                      std::stop_token stop) override;
    std::function<void()> trackingWork(std::function<void()> work) override { return work; }
    std::atomic<int> decodes{0};
};

// An open workspace on a temporary library whose project holds `devices`, with the device
// editing installed over the catalog this build ships, as the application installs it.
class DevicesTestWorkspace {
public:
    // `deviceCatalog` replaces the shipped catalog's device list (the other roles stay shipped),
    // `previewImages` the file preview loader; `installer` installs resources on demand;
    // `makeCatalogProvider` gives the workspace its own catalog provider.
    explicit DevicesTestWorkspace(
        const std::vector<scene::SceneDeviceInstance>& devices = {device("device_a",
                                                                         "mirel.phone.standard")},
        catalog::DeviceResourceCatalogProviding* deviceCatalog = nullptr,
        WorkspaceDevicePreviewImageLoading* previewImages = nullptr,
        scene::ResourceAccessInstalling* installer = nullptr,
        std::function<std::unique_ptr<catalog::ServerResourceCatalogProvider>()>
            makeCatalogProvider = {});
    ~DevicesTestWorkspace();

    WorkspaceDeviceModel& model() const;
    scene::SceneDocument documentOnDisk() const;
    std::string projectJSON() const;
    std::vector<scene::SceneDeviceInstance> devicesOnDisk() const;
    // Waits until no device mutation runs; false on timeout.
    bool settle() const;

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    catalog::BundledResourceCatalogLoader loader;
    catalog::ServerResourceCatalogProvider catalog;
    catalog::BundledDeviceCatalogFastIndex index;
    catalog::BundledSceneDeviceCatalogValidator validator;
    scene::BundledSceneDeviceArticulationValidator articulations;
    FilePreviewImages previews;
    WorkspaceDeviceServices deviceServices;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceDeviceComposition* devices = nullptr;
};

}  // namespace mirel::workspace::testing
