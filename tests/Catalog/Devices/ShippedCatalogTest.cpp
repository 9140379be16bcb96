// The catalog this build ships (Resources/Devices, Resources/Templates) through every reader and
// use case: it must pass its own scanner, and listing, describing, seeding and scene resources
// must work on it.

#include <gtest/gtest.h>

#include <algorithm>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/MirelBundledResources.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

std::filesystem::path shippedRoot() {
    return testing::shippedResources() / "Devices";
}

// GoogleTest builds a new fixture for each test. Members are constructed in the order they are
// declared, and each one is passed to those after it, so the loader must stay first and the use
// cases after the provider.
class ShippedCatalog : public ::testing::Test {
protected:
    BundledResourceCatalogLoader loader{shippedRoot()};
    ServerResourceCatalogProvider provider{
        loader,
        {std::make_shared<BundledTemplateLocator>(shippedRoot().parent_path(), nullptr),
         shippedRoot(),
         {}}};
    ListDeviceResourcesUseCase listDevices{provider};
    DescribeDeviceResourcesUseCase describeDevices{provider};
};

TEST_F(ShippedCatalog, PassesItsOwnScannerWithoutWarnings) {
    const auto index = BundledDeviceCatalogScanner::scan(shippedRoot(), {});
    EXPECT_TRUE(index.snapshot.warnings.empty());
    // The omitted count must be zero as well, since an empty list alone would not show warnings
    // that were counted but not kept.
    EXPECT_EQ(index.snapshot.omittedWarningCount, 0);
    ASSERT_EQ(index.snapshot.resources.size(), 7u);
    // The resource catalog lists each device exactly as the scanner validates it.
    const auto listed = provider.loadDeviceResources({});
    for (const auto& summary : listed.resources) {
        // Works on a copy of the scanned summary and takes over the listed previewURL, so that
        // field is left out of the comparison and all others must be equal. A listed ID unknown to
        // the scanner makes at() throw.
        auto scanned = index.descriptors.at(summary.id).summary;
        scanned.previewURL = summary.previewURL;
        EXPECT_EQ(scanned, summary) << summary.id;
    }
}

TEST_F(ShippedCatalog, EveryModelLoadsWithItsScreensAndArticulations) {
    const auto index = BundledDeviceCatalogScanner::scan(shippedRoot(), {});
    for (const auto& [id, descriptor] : index.descriptors) {
        // The check does not stop at the first bad model: each failure is recorded with its device
        // ID and the loop goes on.
        EXPECT_NO_THROW(canvas::BundledDeviceModelCheck::shared().loadModel(
            descriptor.renderModelDescriptor(), {}))
            << id;
    }
    EXPECT_EQ(index.descriptors.at("mirel.laptop.fourteen").articulations.at(0).nodeName, "Lid");
}

TEST_F(ShippedCatalog, ModelsAreBuiltInCentimetresTheScenesUnit) {
    // The body's larger side, so that every device shows at its real size in a scene unscaled.
    struct Expected {
        const char* family;
        float minimum, maximum;
    };
    // A device whose family has no row fails the lookup below, so a new family needs a row here.
    const Expected table[] = {
        {"Phone", 13, 17}, {"Tablet", 22, 27}, {"Laptop", 30, 33}, {"Watch", 4, 6}};
    const auto index = BundledDeviceCatalogScanner::scan(shippedRoot(), {});
    for (const auto& [id, descriptor] : index.descriptors) {
        SCOPED_TRACE(id);
        const auto model =
            engine::GLBModelLoader::loadFile(descriptor.renderModelDescriptor().modelURL);
        const engine::Node* body = model->childNode("Body", true);
        // A model without a Body node is measured by its Base node instead; one of the two must
        // exist.
        if (body == nullptr) {
            body = model->childNode("Base", true);
        }
        // ASSERT leaves the whole test, so a null body is never dereferenced, but the devices
        // after it are not measured in that run.
        ASSERT_NE(body, nullptr);
        const engine::Vector3 size = body->boundingBox().size();
        // Depth is ignored and the larger of width and height counts. A phone body of 7 by 15
        // would give 15, which lies within 13 to 17.
        const float extent = std::max(size.x, size.y);
        const auto expected = std::find_if(std::begin(table), std::end(table), [&](auto& row) {
            return descriptor.summary.family == row.family;
        });
        // Must come before the bounds are read, because the end of the table cannot be
        // dereferenced.
        ASSERT_NE(expected, std::end(table));
        EXPECT_GE(extent, expected->minimum);
        EXPECT_LE(extent, expected->maximum);
    }
}

// What the scene-wide appearance looks for by name is in every model: clayable materials, a
// glass reflection overlay, and under "Shadows" one variant per shadow style, each a little below
// full opacity so the heaviest weight can still strengthen it, together dark enough to read.
TEST_F(ShippedCatalog, EveryModelCarriesTheAppearanceMarkers) {
    const auto index = BundledDeviceCatalogScanner::scan(shippedRoot(), {});
    for (const auto& [id, descriptor] : index.descriptors) {
        SCOPED_TRACE(id);
        const auto model =
            engine::GLBModelLoader::loadFile(descriptor.renderModelDescriptor().modelURL);
        bool clayable = false;
        model->visit([&](engine::Node& node) {
            if (node.geometry) {
                for (const auto& material : node.geometry->materials) {
                    // One material with the marker anywhere in its name is enough; the flag stays
                    // true once it is set.
                    clayable = clayable || material->name.find("_clayable") != std::string::npos;
                }
            }
            return true;
        });
        EXPECT_TRUE(clayable);
        const engine::Node* overlay = model->childNode("Glass_Screen", true);
        ASSERT_NE(overlay, nullptr);
        EXPECT_GT(overlay->geometry->material(0)->transmission, 0);
        const engine::Node* shadows = model->childNode("Shadows", true);
        ASSERT_NE(shadows, nullptr);
        // The shadow opacity is optional, so its presence is asserted before the loop below
        // dereferences it.
        ASSERT_TRUE(descriptor.intrinsicShadowOpacity);
        for (const char* variant :
             {"Flat_shadow", "Long_shadow", "Long_and_Smooth_shadow", "Standing_shadow"}) {
            // The variant is looked up from the Shadows node, so a node of that name elsewhere in
            // the model does not count.
            const engine::Node* node = shadows->childNode(variant, false);
            ASSERT_NE(node, nullptr) << variant;
            EXPECT_GT(node->opacity, 0.5f) << variant;
            EXPECT_LT(node->opacity, 1.0f) << variant;
            // The visible strength is the product of both opacities. With an intrinsic 0.6, a node
            // at 0.9 gives 0.54 and passes, while a node at 0.8 gives 0.48 and fails although it
            // is within the two bounds above.
            EXPECT_GE(*descriptor.intrinsicShadowOpacity * node->opacity, 0.5) << variant;
        }
    }
}

TEST_F(ShippedCatalog, ValidatesSceneDevicesAgainstTheInstalledCatalog) {
    BundledDeviceCatalogFastIndex fastIndex(shippedRoot(), nullptr);
    BundledSceneDeviceCatalogValidator validator(fastIndex,
                                                 canvas::BundledDeviceModelCheck::shared());
    // A device that exists in the catalog, with a variant, a colour and a lid value it supports.
    // The failing cases below each change one thing about it.
    scene::SceneDeviceInstance device;
    device.id = "device_primary";
    device.deviceID = "mirel.laptop.fourteen";
    device.variantID = "default";
    device.colorID = "silver";
    device.articulationValues["lid"] = 1.2;
    EXPECT_NO_THROW(validator.validateCatalogIdentity(device, {}));
    EXPECT_NO_THROW(validator.validateScreenSlot("primary", device.deviceID, {}));

    // Runs a call and returns the message of its failure, so that tests compare the exact text a
    // user would get.
    const auto failureMessage = [&](auto call) {
        try {
            call();
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.message;
        }
        // The lambda's return type is deduced, so both returns must have the same type; a bare
        // literal would not match the std::string of the message. A call that does not throw shows
        // up as a wrong message.
        return std::string("no failure");
    };
    EXPECT_EQ(failureMessage([&] { validator.validateColor("gold", device.deviceID, {}); }),
              "The requested device color is not supported by the installed resource.");
    // Screen slots are matched by exact case: "primary" was accepted above and "Primary" is not.
    EXPECT_EQ(failureMessage([&] { validator.validateScreenSlot("Primary", device.deviceID, {}); }),
              "The requested device does not contain that screen surface.");
    auto unknown = device;
    unknown.deviceID = "mirel.phone.unknown";
    EXPECT_EQ(failureMessage([&] { validator.validateCatalogIdentity(unknown, {}); }),
              "The requested device is not installed in this Mirel build.");

    BundledDeviceModelResolver resolver(fastIndex);
    EXPECT_EQ(resolver.resolveModel("mirel.watch.fortyfive", {}).screenSurfaces.at(0).pixelWidth,
              396);

    // The devices a project gets when it names none are shipped ones.
    for (const scene::SceneDeviceInstance& fallback :
         {scene::SceneDeviceInstance::newProjectDefault(),
          scene::SceneDeviceInstance::workspaceDefault()}) {
        // A project without a named device depends on these IDs, so removing or renaming one of
        // those devices in the catalog has to go together with a change of the defaults.
        EXPECT_NO_THROW(validator.validateCatalogIdentity(fallback, {})) << fallback.deviceID;
        EXPECT_NO_THROW(resolver.resolveModel(fallback.deviceID, {})) << fallback.deviceID;
    }
}

TEST_F(ShippedCatalog, ListsAndDescribesDevices) {
    // The limit of 100 is above the catalog's size, so nothing is cut off.
    const auto all = listDevices.execute({std::nullopt, std::nullopt, 100}, {});
    EXPECT_EQ(all.matchingResourceCount, 7);
    // Seven devices give four families: each is named once, in alphabetical order.
    EXPECT_EQ(all.availableFamilies,
              (std::vector<std::string>{"Laptop", "Phone", "Tablet", "Watch"}));
    // The filter ignores surrounding spaces and case. The matching count is taken before the
    // limit, so it reports 2 while only one tablet is returned.
    const auto tablets = listDevices.execute({"  TABLET ", std::nullopt, 1}, {});
    EXPECT_EQ(tablets.matchingResourceCount, 2);
    ASSERT_EQ(tablets.resources.size(), 1u);
    EXPECT_EQ(tablets.resources[0].family, "Tablet");

    const auto described =
        describeDevices.execute({{"mirel.phone.max", "nope", "mirel.phone.max"}}, {});
    ASSERT_EQ(described.resources.size(), 1u);
    EXPECT_EQ(described.resources[0].model, "Max Phone");
    EXPECT_EQ(described.missingDeviceIDs, (std::vector<std::string>{"nope"}));
}

TEST_F(ShippedCatalog, ServesSceneResourcesAndCreationSeeds) {
    const auto resources = provider.loadDeviceSceneResources({});
    // Seven single devices and four compositions.
    EXPECT_EQ(resources.resources.size(), 11u);
    const auto seed = provider.loadDeviceProjectCreationSeed("mirel.laptop.fourteen", {});
    ASSERT_TRUE(seed.has_value());
    // EXPECT_EQ on a double allows no tolerance, so the stored decimal must come through parsing
    // unchanged.
    EXPECT_EQ(seed->deviceArticulationValues.at("lid"), 1.8326);
    ASSERT_EQ(seed->cameraAnimations.size(), 1u);
    EXPECT_EQ(seed->cameraAnimations[0].name, "Initial Animation");

    const auto desk = provider.loadDeviceSceneResource("mirel.composition.desk", {});
    ASSERT_TRUE(desk.has_value());
    EXPECT_EQ(desk->kind, DeviceSceneResourceKind::composition);
    EXPECT_EQ(desk->instances.size(), 4u);
    // An ID with a parent step in it yields no resource and no exception.
    EXPECT_EQ(provider.loadDeviceSceneResource("../desk", {}), std::nullopt);

    ListDeviceSceneResourcesUseCase list(provider, listDevices, describeDevices);
    const auto compositions =
        list.execute({std::nullopt, DeviceSceneResourceKind::composition, 100}, {});
    EXPECT_EQ(compositions.matchingResourceCount, 4);
    // The request asks for compositions only, yet the seven device resources are still counted, so
    // this figure does not follow the kind filter.
    EXPECT_EQ(compositions.deviceResourceCount, 7);
    EXPECT_EQ(compositions.compositionResourceCount, 4);
    EXPECT_EQ(compositions.referencedDeviceCount, 7);
    EXPECT_EQ(compositions.totalInstanceCount, 21);
    // Three resources match and the limit lets two through; the matching count again ignores the
    // limit.
    const auto watches = list.execute({"watch", std::nullopt, 2}, {});
    EXPECT_EQ(watches.matchingResourceCount, 3);
    EXPECT_EQ(watches.resources.size(), 2u);
}

TEST_F(ShippedCatalog, ServesItsTemplates) {
    const auto listing = provider.templates({});
    EXPECT_TRUE(listing.warnings.empty());
    ASSERT_EQ(listing.items.size(), 3u);
    const auto descriptor =
        provider.loadProjectTemplateDescriptor("template_project_workspace", {});
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->packageURL.filename(), "template_project_workspace.mirel");
    // A SHA-256 digest in hex has 64 characters, so this one carries no "sha256:" prefix, unlike
    // the digests in the environment preset table.
    EXPECT_EQ(descriptor->payloadSHA256.size(), 64u);
}

}  // namespace
}  // namespace mirel::catalog

namespace mirel::catalog {
namespace {

// Hands the repository the same resources folder that the template locator below is given.
class ShippedResourcesRoot final : public repository::MirelBundledResources {
public:
    std::optional<std::filesystem::path> root() const override {
        return testing::shippedResources();
    }
};

TEST(ShippedTemplates, CreateProjectsThroughTheRepository) {
    BundledResourceCatalogLoader loader(testing::shippedResources() / "Devices");
    ServerResourceCatalogProvider provider(
        loader, {std::make_shared<BundledTemplateLocator>(testing::shippedResources(), nullptr),
                 std::nullopt,
                 {}});
    // Declared before the repository, as is the temporary library folder: locals are destroyed in
    // reverse order, so both outlast the repository that uses them.
    ShippedResourcesRoot bundled;
    mirel::testing::TemporaryDirectory library;
    repository::FileProjectRepository::Collaborators collaborators;
    // Only the address is stored, so the object stays owned by this test.
    collaborators.bundledResources = &bundled;
    repository::FileProjectRepository repo(library.path(), collaborators);
    for (const auto& item : provider.templates({}).items) {
        const auto descriptor = provider.loadProjectTemplateDescriptor(item.id, {});
        ASSERT_TRUE(descriptor.has_value()) << item.id;
        const auto created = repo.createProjectFromTemplate(
            {*descriptor, "From " + item.name, "request_" + item.id.substr(17)}, {});
        EXPECT_TRUE(created.changed) << item.id;
        EXPECT_EQ(created.summary.name, "From " + item.name);
    }
}

}  // namespace
}  // namespace mirel::catalog
