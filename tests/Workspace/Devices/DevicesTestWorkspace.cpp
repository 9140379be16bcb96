/*
 * Builds a complete workspace on a temporary project library, so that device tests can edit a real
 * project and read back what was saved. The constructor writes one package holding the requested
 * devices, opens it through the repository and installs device editing on the resulting session.
 * Tests then work through the live model, wait with settle() until its mutations are over, and
 * read the package from disk. The destructor winds the session down before the members it was
 * built with go away.
 */
#include "Workspace/Devices/DevicesTestWorkspace.h"

#include <QImageReader>

#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

std::filesystem::path shippedDevicesRoot() {
    // Goes up two levels from the fixtures folder: /src/tests/Fixtures gives
    // /src/Resources/Devices. A trailing slash on the macro's path would use up one of the two
    // steps.
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources" /
           "Devices";
}

scene::SceneDeviceInstance device(const std::string& id, const std::string& deviceID, double x) {
    scene::SceneDeviceInstance instance;
    instance.id = id;
    instance.deviceID = deviceID;
    instance.transform.position.x = x;
    return instance;
}

// A constant miss, so a caller that asks the cache first has to go on to deviceImage, where the
// decode is counted.
std::optional<QImage> FilePreviewImages::cachedDeviceImage(const std::string&, int) {
    return std::nullopt;
}

std::optional<QImage> FilePreviewImages::deviceImage(const std::string& url, int maximumPixelSize,
                                                     std::stop_token) {
    // Counted before the file is read, so a failed decode counts as well.
    ++decodes;
    // Only a file URL gives a path here; with another scheme the path is empty, the read fails and
    // the result is nullopt.
    QImageReader reader(QUrl(QString::fromStdString(url)).toLocalFile());
    const QSize size = reader.size();
    // Fits the picture into a square while keeping its shape: 400x800 with a maximum of 200 is
    // read as 100x200. A smaller picture is enlarged to fit. When the size can't be told
    // beforehand, the picture is read at its full size.
    if (size.isValid())
        reader.setScaledSize(size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Members are initialized in the order the header declares them, and that order matters: the
// repository takes the library's root, the catalog takes the loader, and the validators take the
// index.
DevicesTestWorkspace::DevicesTestWorkspace(
    const std::vector<scene::SceneDeviceInstance>& initial,
    catalog::DeviceResourceCatalogProviding* deviceCatalog,
    WorkspaceDevicePreviewImageLoading* previewImages, scene::ResourceAccessInstalling* installer,
    std::function<std::unique_ptr<catalog::ServerResourceCatalogProvider>()> makeCatalogProvider)
    : repository(library.root()),
      refresh(repository),
      services{repository, repository, repository, repository, repository, refresh, repository},
      loader(shippedDevicesRoot()),
      catalog(loader, {std::make_shared<catalog::BundledTemplateLocator>(
                           shippedDevicesRoot().parent_path(), nullptr),
                       shippedDevicesRoot(),
                       {}}),
      index(shippedDevicesRoot(), nullptr),
      validator(index, canvas::BundledDeviceModelCheck::shared()),
      articulations(index),
      deviceServices{deviceCatalog != nullptr
                         ? *deviceCatalog
                         : static_cast<catalog::DeviceResourceCatalogProviding&>(catalog),
                     catalog,
                     catalog,
                     catalog,
                     validator,
                     validator,
                     articulations,
                     repository,
                     installer,
                     previewImages != nullptr ? previewImages : &previews,
                     std::move(makeCatalogProvider)} {
    // The package has to be on disk before the use case below opens it. The devices are projected
    // into the document first, then the default camera settings.
    library.addPackage(scene::SceneCameraProjection::applying(
        scene::SceneCameraSettings::workspaceDefault(),
        scene::SceneDeviceProjection::applying(
            initial, repository::testing::RepositoryTestLibrary::document(kProjectID, 1))));
    scene::OpenLibraryProjectUseCase open(repository);
    session = std::make_unique<WorkspaceSession>(
        open.execute({.projectID = kProjectID, .expectedRevision = std::nullopt}, {}), services);
    devices = &WorkspaceDeviceComposition::install(*session, deviceServices);
}

// Closes the session as the application does, so no commit or restore outlives it.
DevicesTestWorkspace::~DevicesTestWorkspace() {
    if (!session)
        return;  // the test ended the session itself
    bool closed = false;
    // The history is released only once the flush has reported back, so the two steps never
    // overlap.
    WorkspaceSession* closing = session.get();
    closing->flushPendingBackgroundChanges(
        [closing, &closed] { closing->releaseHistoryResources([&closed] { closed = true; }); });
    // Both callbacks write to the local flag, so the destructor stays here until the second has
    // run.
    waitUntil([&closed] { return closed; });
}

WorkspaceDeviceModel& DevicesTestWorkspace::model() const {
    return devices->model();
}

scene::SceneDocument DevicesTestWorkspace::documentOnDisk() const {
    return library.documentOnDisk(kProjectID);
}

// The raw text lets a test show that a project was not touched at all, including parts the decoded
// devices would not reveal.
std::string DevicesTestWorkspace::projectJSON() const {
    return repository::testing::RepositoryTestLibrary::readText(library.packagePath(kProjectID) /
                                                                "project.json");
}

std::vector<scene::SceneDeviceInstance> DevicesTestWorkspace::devicesOnDisk() const {
    return scene::SceneDeviceProjection::devices(documentOnDisk());
}

// Start the mutation before calling this, as an idle model already meets the condition.
bool DevicesTestWorkspace::settle() const {
    return waitUntil([this] { return !devices->model().isMutating(); });
}

}  // namespace mirel::workspace::testing
