/*
 * Checks two conversions of catalog records: a validated device descriptor into the render model
 * descriptor, and a scene resource into its summary. Each test fills a record in memory and
 * compares the converted result, so no catalog folder is needed.
 */
#include <gtest/gtest.h>

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"

namespace mirel::catalog {
namespace {

TEST(CatalogRecords, RenderModelDescriptorTakesTheFirstVariantAsDefault) {
    ValidatedBundledDeviceDescriptor descriptor;
    descriptor.summary.id = "phone";
    descriptor.variants = {{"a", "A"}, {"b", "B"}};
    descriptor.colors = {{"red", "Red"}, {"blue", "Blue"}};
    descriptor.colorValues = {{"red", "Red", 1, 0, 0, 1}, {"blue", "Blue", 0, 0, 1, 1}};
    const auto model = descriptor.renderModelDescriptor();
    EXPECT_EQ(model.deviceID, "phone");
    EXPECT_EQ(model.defaultVariantID, "a");
    EXPECT_EQ(model.supportedColorIDs, (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(model.colors.size(), 2u);

    // With no variants the default is an unset optional, not an empty string, so callers must test
    // it before use.
    descriptor.variants.clear();
    EXPECT_FALSE(descriptor.renderModelDescriptor().defaultVariantID);
}

TEST(CatalogRecords, SummaryOfACompositionKeepsRepeatedDevices) {
    DeviceSceneResource resource;
    resource.id = "pair";
    resource.kind = DeviceSceneResourceKind::composition;
    resource.instances = {{"phone", {}, {}}, {"phone", {}, {}}};
    const auto summary = resource.summary();
    // Two instances of "phone" give two entries and a count of 2. The identifiers follow the
    // instances one for one and are not a set of distinct devices.
    EXPECT_EQ(summary.deviceIDs, (std::vector<std::string>{"phone", "phone"}));
    EXPECT_EQ(summary.instanceCount, 2);
    EXPECT_FALSE(summary.hasCameraAnimation);
    EXPECT_FALSE(summary.creationCanvas);
}

}  // namespace
}  // namespace mirel::catalog
