// The device use cases against the catalog this build ships, on a real repository.
#include <gtest/gtest.h>

#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationUseCase.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

// Climbs two levels from the fixtures folder, so "/src/tests/Fixtures" leads to
// "/src/Resources/Devices". The macro must not end in a slash, as the first parent_path would then
// remove only the slash.
std::filesystem::path shippedRoot() {
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources" /
           "Devices";
}

// Runs three steps on one project: adding a laptop, refusing an unknown colour, and moving the
// laptop's first articulation to its limit and beyond. Later steps rely on the laptop added first.
TEST(ShippedCatalogEditingTest, AddsALaptopAndOpensItsLidWithinTheCatalogRange) {
    SceneEditingTestProject project{{device("a", "mirel.phone.standard")}};
    // The objects are declared in order of dependence, each after those it is built on, so they
    // are destroyed in the reverse order.
    catalog::BundledResourceCatalogLoader loader{shippedRoot()};
    // The template locator gets the Resources folder, one level above the Devices folder that the
    // loader and index read.
    catalog::ServerResourceCatalogProvider provider{
        loader,
        {std::make_shared<catalog::BundledTemplateLocator>(shippedRoot().parent_path(), nullptr),
         shippedRoot(),
         {}}};
    catalog::DescribeDeviceResourcesUseCase describe{provider};
    catalog::BundledDeviceCatalogFastIndex index(shippedRoot(), nullptr);
    catalog::BundledSceneDeviceCatalogValidator validator(
        index, canvas::BundledDeviceModelCheck::shared());
    scene::AddSceneDeviceIntentUseCase add{project.repository(), describe, validator};

    scene::AddSceneDeviceIntentRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project.revision();
    request.requestID = "laptop";
    request.deviceID = "mirel.laptop.fourteen";
    const auto added = add.execute(request, {});
    ASSERT_EQ(added.totalDeviceCount, 2);
    // The new device comes after the existing phone, and its ID is made from the request ID:
    // "laptop" becomes "device_laptop". The request named no variant, yet the stored device has
    // one.
    EXPECT_EQ(added.devices[1].id, "device_laptop");
    EXPECT_TRUE(added.devices[1].variantID);

    // A fresh request ID and the current revision rule out a replay or a revision conflict, which
    // leaves the colour as the cause of the refusal.
    request.requestID = "phone-colour";
    request.expectedRevision = project.revision();
    request.deviceID = "mirel.phone.standard";
    request.colorID = "no-such-colour";
    EXPECT_EQ(failureOf([&] { add.execute(request, {}); }).message,
              "The requested device color is not supported by the installed resource.");

    const auto descriptor = index.validatedDescriptor("mirel.laptop.fourteen", {});
    ASSERT_TRUE(descriptor);
    // Stops the test before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(descriptor->articulations.empty());
    // Refers to an element inside the descriptor, so the descriptor has to outlive every use of it
    // below.
    const auto& lid = descriptor->articulations.front();
    const scene::BundledSceneDeviceArticulationValidator articulations{index};
    scene::UpdateSceneDeviceArticulationUseCase articulate{project.repository(), articulations};
    scene::UpdateSceneDeviceArticulationRequest open;
    open.projectID = kProjectID;
    open.expectedRevision = project.revision();
    open.requestID = "open-lid";
    open.instanceID = "device_laptop";
    open.expectedDeviceID = "mirel.laptop.fourteen";
    open.articulationID = lid.id;
    // The limit is read from the catalog, not written out here, and the range includes it: the
    // maximum itself is accepted and stored unchanged.
    open.value = lid.maximum;
    const auto opened = articulate.execute(open, {});
    EXPECT_EQ(opened.devices[1].articulationValues.at(lid.id), lid.maximum);

    open.requestID = "open-too-far";
    // Opening the lid advanced the revision, so it is read again; otherwise the request would
    // carry an outdated one and not test the range.
    open.expectedRevision = project.revision();
    open.value = lid.maximum + 1;
    EXPECT_EQ(failureOf([&] { articulate.execute(open, {}); }).message,
              "The requested device articulation is not supported by the installed resource.");
}

}  // namespace
}  // namespace mirel::editing::testing
