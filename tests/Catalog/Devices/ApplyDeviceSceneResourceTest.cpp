// Applying a composition of the shipped catalog to a project in a real library.

#include <gtest/gtest.h>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/ApplyDeviceSceneResourceUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

// Fixture that creates a fresh project for each test and wires the use case to the shipped
// catalog. Members are built in declaration order before the constructor body runs, so the
// repository is ready when the project is created there. Later members are constructed from
// earlier ones, so reordering the declarations would hand them objects that do not exist yet.
class ApplySceneResource : public ::testing::Test {
protected:
    ApplySceneResource() {
        repository::CreateProjectFromSceneResourcePersistenceRequest request;
        request.name = "Layout";
        request.resourceID = "test";
        request.resourceName = "Test";
        request.resourceSource = "Mirel";
        request.canvas = scene::SceneDocument::Canvas::workspaceDefault();
        for (const char* id : {"mirel.phone.compact", "mirel.phone.max", "mirel.tablet.eleven"}) {
            scene::SceneDeviceInstance device;
            // The size is read before the push, so the identifiers come out as device_primary,
            // device_2 and device_3, while the x positions run 0, 1, 2.
            device.id = request.devices.empty()
                            ? "device_primary"
                            : "device_" + std::to_string(request.devices.size() + 1);
            device.deviceID = id;
            device.transform.position.x = static_cast<double>(request.devices.size());
            request.devices.push_back(device);
        }
        request.authoredCamera = scene::SceneCameraSettings::workspaceNewProjectDefault();
        request.requestID = "create_1";
        // The repository chooses the project identifier, so it is kept here for the requests that
        // follow.
        projectID = repo.createProjectFromSceneResource(request, {}).summary.id;
    }

    // The request identifier matters beyond replay: new device instances carry it in their own
    // identifiers, as in device_r1_2.
    ApplyDeviceSceneResourceResult apply(const std::string& resourceID, std::string requestID) {
        return useCase.execute(
            {projectID, 0, std::move(requestID), scene::SceneOperationAuthor::human, resourceID},
            {});
    }

    // Declared first and so destroyed last: the directory outlives the repository opened on its
    // path.
    mirel::testing::TemporaryDirectory library;
    repository::FileProjectRepository repo{library.path()};
    BundledResourceCatalogLoader loader{testing::shippedResources() / "Devices"};
    ServerResourceCatalogProvider provider{loader,
                                           {nullptr, testing::shippedResources() / "Devices", {}}};
    DescribeDeviceResourcesUseCase describe{provider};
    BundledDeviceCatalogFastIndex index{testing::shippedResources() / "Devices", nullptr};
    BundledSceneDeviceCatalogValidator validator{index, canvas::BundledDeviceModelCheck::shared()};
    ApplyDeviceSceneResourceUseCase useCase{provider, describe, validator, repo, nullptr};
    std::string projectID;
};

// Three devices become two. The first slot keeps the instance identifier device_primary although
// its device changes from the compact phone to the tablet; the second gets a new identifier made
// from the request identifier and its position counted from one.
TEST_F(ApplySceneResource, ReplacesTheLayoutAndKeepsThePrimaryIdentity) {
    const auto result = apply("mirel.composition.tablet-and-phone", "r1");
    EXPECT_TRUE(result.changed);
    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(result.devices[0].id, "device_primary");
    EXPECT_EQ(result.devices[0].deviceID, "mirel.tablet.eleven");
    EXPECT_EQ(result.devices[0].variantID, "default");
    EXPECT_EQ(result.devices[1].id, "device_r1_2");
    EXPECT_EQ(result.devices[1].deviceID, "mirel.phone.standard");
    EXPECT_EQ(result.resource.instanceCount, 2);
    EXPECT_TRUE(result.resource.hasAuthoredCamera);
    EXPECT_FALSE(result.resource.hasCameraAnimation);
    EXPECT_EQ(result.camera.id, "camera_main");
    // A repeated request replays its stored result.
    EXPECT_EQ(useCase.execute({projectID, 0, "r1", scene::SceneOperationAuthor::human,
                               "mirel.composition.tablet-and-phone"},
                              {}),
              result);
}

TEST_F(ApplySceneResource, RefusesWhatIsNotAnInstalledComposition) {
    // Turns a refusal into its message. The fallback text makes an accepted identifier fail the
    // comparison instead of passing unnoticed. The calls share request r2 yet report different
    // messages, so one refusal is not replayed for the next identifier.
    const auto message = [&](const std::string& id) {
        try {
            apply(id, "r2");
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.message;
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message(""), "The scene resource identifier is invalid.");
    // An identifier of 241 characters counts as malformed, like the empty one, and not as merely
    // missing from the catalog.
    EXPECT_EQ(message(std::string(241, 'a')), "The scene resource identifier is invalid.");
    EXPECT_EQ(message("mirel.composition.none"), "The selected scene resource is not installed.");
    // This identifier is a real device, one the fixture places in the project, so it is refused
    // for its kind and not for being absent.
    EXPECT_EQ(message("mirel.phone.max"),
              "Only a valid authored composition can replace the scene layout.");
}

TEST(ApplySceneResourceIDs, UniqueInstanceIdentifiersSkipTakenOnes) {
    std::set<std::string> used{"device_primary", "device_r1_2"};
    // The position is zero-based: 1 gives device_r1_2, which is taken, so a further _2 is
    // appended. Position 2 gives device_r1_3, which is free and used as it is.
    EXPECT_EQ(ApplyDeviceSceneResourceUseCase::uniqueInstanceID("r1", 1, used), "device_r1_2_2");
    EXPECT_EQ(ApplyDeviceSceneResourceUseCase::uniqueInstanceID("r1", 2, used), "device_r1_3");
}

}  // namespace
}  // namespace mirel::catalog
