// The resource catalog provider over the bundled snapshot: reuse for 15 seconds, integrity
// failures for inconsistent items, scene-resource previews checked against their files, and
// template payloads verified and decoded from the same bytes.

#include <gtest/gtest.h>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

using testing::CatalogCopy;

class CountingLoader final : public ResourceCatalogRefreshing {
public:
    explicit CountingLoader(std::filesystem::path root) : loader_(std::move(root)) {}
    ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override {
        ++fetches;
        if (fail)
            throw BundledDeviceCatalogFailures::integrity();
        auto snapshot = loader_.refreshResourceAccessCatalog(stop);
        if (edit)
            edit(snapshot);
        return snapshot;
    }
    int fetches = 0;
    bool fail = false;
    std::function<void(ResourceCatalogSnapshot&)> edit;

private:
    BundledResourceCatalogLoader loader_;
};

bool failsAsIntegrity(auto call) {
    try {
        call();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure.code == scene::ProjectOperationFailure::Code::resourceIntegrityFailed;
    }
    return false;
}

struct ProviderFixture {
    explicit ProviderFixture(const std::filesystem::path& resources)
        : loader(resources / "Devices"),
          provider(loader, {std::make_shared<BundledTemplateLocator>(resources, nullptr),
                            resources / "Devices", [this] { return now; }}) {}
    CountingLoader loader;
    std::chrono::steady_clock::time_point now{};
    ServerResourceCatalogProvider provider;
};

TEST(ResourceCatalogProvider, ReusesAFetchedCatalogForFifteenSeconds) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.provider.loadDeviceResources({});
    fixture.now += std::chrono::seconds(10);
    fixture.provider.loadDeviceResource("mirel.phone.max", {});
    EXPECT_EQ(fixture.loader.fetches, 1);
    fixture.now += std::chrono::seconds(5);
    fixture.loader.fail = true;
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceResources({}); }));
    fixture.loader.fail = false;
    EXPECT_EQ(fixture.provider.loadDeviceResources({}).resources.size(), 7u);
    EXPECT_EQ(fixture.loader.fetches, 3);
    // An identifier that cannot be a path component is answered without fetching.
    EXPECT_EQ(fixture.provider.loadDeviceResource("a/b", {}), std::nullopt);
    EXPECT_EQ(fixture.loader.fetches, 3);
}

TEST(ResourceCatalogProvider, RefusesInconsistentDeviceItems) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        snapshot.items.front().catalogMetadata.deviceDescriptors.front().id = "other";
    };
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceResources({}); }));

    ProviderFixture missing(testing::shippedResources());
    missing.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        snapshot.items.erase(snapshot.items.begin());
    };
    EXPECT_TRUE(failsAsIntegrity([&] { missing.provider.loadDeviceResources({}); }));

    // A device listed by a composition with other details than its own item.
    ProviderFixture disagreeing(testing::shippedResources());
    disagreeing.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        for (auto& item : snapshot.items) {
            if (item.role != ResourceAccessRole::composition)
                continue;
            for (auto& descriptor : item.catalogMetadata.deviceDescriptors)
                descriptor.model += "!";
        }
    };
    EXPECT_TRUE(failsAsIntegrity(
        [&] { disagreeing.provider.loadDeviceResource("mirel.phone.standard", {}); }));
}

TEST(ResourceCatalogProvider, ChecksEachScenePreviewAgainstItsFile) {
    CatalogCopy copy;
    copy.overwrite("Devices/Resources/mirel.composition.desk/preview.png", "another image");
    ProviderFixture fixture(copy.resources());
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceSceneResources({}); }));
    EXPECT_TRUE(failsAsIntegrity(
        [&] { fixture.provider.loadDeviceSceneResource("mirel.composition.lineup", {}); }));
    EXPECT_TRUE(fixture.provider.loadDeviceSceneResource("mirel.phone.max", {}).has_value());
}

TEST(ResourceCatalogProvider, VerifiesTemplatePayloadsBeforeDecodingThem) {
    CatalogCopy copy;
    ProviderFixture fixture(copy.resources());
    const auto descriptor =
        fixture.provider.loadProjectTemplateDescriptor("template_project_launch", {});
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->summary.packVersion, "1.0.0");

    copy.overwrite("Templates/template_project_launch.mirel/project.json", "{}");
    EXPECT_TRUE(failsAsIntegrity(
        [&] { fixture.provider.loadProjectTemplateDescriptor("template_project_launch", {}); }));
    EXPECT_EQ(fixture.provider.loadProjectTemplateDescriptor("template_project_none", {}),
              std::nullopt);
}

TEST(ResourceCatalogProvider, ATemplateListThatCannotBeServedIsEmptyWithAWarning) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        for (auto& item : snapshot.items) {
            if (item.role == ResourceAccessRole::templateResource)
                item.previewURL.reset();
        }
    };
    const auto listing = fixture.provider.templates({});
    EXPECT_TRUE(listing.items.empty());
    EXPECT_EQ(listing.warnings, (std::vector<std::string>{"template_catalog_unavailable"}));
}

}  // namespace
}  // namespace mirel::catalog
