/*
 * Builds the project on disk that the scene-editing tests work on, and the fakes they use for the
 * catalog and the installer. The constructor projects the given devices into a document and stores
 * it as a package; devicesOnDisk() runs the projection the other way on the document read back.
 * The fakes append their arguments to public vectors, which a test can inspect after the run.
 */
#include "SceneEditing/SceneEditingTestProject.h"

#include <gtest/gtest.h>

#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Library/ResourceInstallationResult.h"

namespace mirel::editing::testing {

scene::SceneDeviceInstance device(const std::string& id, const std::string& deviceID, double x) {
    scene::SceneDeviceInstance instance;
    instance.id = id;
    instance.deviceID = deviceID;
    instance.transform.position.x = x;
    return instance;
}

// The repository is opened on the library's root, so library_ has to be declared before
// repository_ in the class: members are built in the order of their declaration, not in the order
// of this list.
SceneEditingTestProject::SceneEditingTestProject(
    const std::vector<scene::SceneDeviceInstance>& devices)
    : repository_(library_.root()) {
    const scene::SceneDocument document = scene::SceneDeviceProjection::applying(
        devices, repository::testing::RepositoryTestLibrary::document(kProjectID));
    library_.addPackage(document);
    // Any mutation lock creates the project's lock file, which snapshots share.
    repository_.locks().lockProject(kProjectID, {});
}

std::vector<scene::SceneDeviceInstance> SceneEditingTestProject::devicesOnDisk() const {
    return scene::SceneDeviceProjection::devices(documentOnDisk());
}

// Answers in the order of the request. With defaultVariants {"a": "v1", "b": nullopt} and a
// request for a, b and c, the resources are a with variant v1 and b without one, and c is reported
// missing.
catalog::DescribeDeviceResourcesResult FakeDeviceDescriber::execute(
    const catalog::DescribeDeviceResourcesRequest& request, std::stop_token) const {
    catalog::DescribeDeviceResourcesResult result;
    for (const std::string& deviceID : request.deviceIDs) {
        asked.push_back(deviceID);
        const auto known = defaultVariants.find(deviceID);
        if (known == defaultVariants.end()) {
            result.missingDeviceIDs.push_back(deviceID);
            continue;
        }
        catalog::DeviceResourceSummary summary;
        // The lookup has already used the requested identifier, so describedAs changes just the
        // answer.
        summary.id = describedAs.value_or(deviceID);
        if (known->second) {
            summary.defaultVariant = catalog::DeviceCatalogChoiceSummary{*known->second, "Default"};
        }
        result.resources.push_back(summary);
    }
    return result;
}

void FakeCatalogValidator::validateCatalogIdentity(const scene::SceneDeviceInstance& device,
                                                   std::stop_token) const {
    // Recorded before the throw, so a refused call shows up too.
    identities.push_back(device);
    if (failure) {
        // This throws a copy; the failure stays set, and later calls are refused as well.
        throw *failure;
    }
}

void FakeCatalogValidator::validateColor(const std::optional<std::string>& colorID,
                                         const std::string&, std::stop_token) const {
    colors.push_back(colorID);
    if (failure) {
        throw *failure;
    }
}

scene::ResourceInstallationResult FakeInstaller::installResource(
    const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler&,
    std::stop_token) {
    requests.push_back(request);
    return {};
}

scene::SceneDocument RepositorySnapshotDocuments::readLibraryProjectDocument(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    return repository_.readLibraryProjectSnapshot(request, std::move(stop)).project.document;
}

}  // namespace mirel::editing::testing
