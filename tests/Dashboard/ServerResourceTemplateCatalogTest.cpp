/*
 * Checks that the dashboard's template catalog repeats the provider's listing item by item and
 * turns a provider that cannot serve into a warning instead of an exception. Both tests build the
 * same chain, in which a loader is given a devices folder, a provider wraps the loader and the
 * catalog under test wraps the provider.
 */
#include <gtest/gtest.h>

#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Dashboard/Content/ServerResourceTemplateCatalog.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

// The resources this build ships, beside the test fixtures.
std::filesystem::path shippedResources() {
    // Two steps up from the fixtures folder, then down: fixtures at /a/tests/Fixtures give
    // /a/Resources. A trailing slash on the macro would use up one of the two steps.
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
}

TEST(ServerResourceTemplateCatalog, ListsTheShippedTemplatesWithResourceCatalogPreviews) {
    catalog::BundledResourceCatalogLoader loader(shippedResources() / "Devices");
    catalog::ServerResourceCatalogProvider provider(
        loader, {std::make_shared<catalog::BundledTemplateLocator>(shippedResources(), nullptr),
                 shippedResources() / "Devices",
                 {}});
    ServerResourceTemplateCatalog templates(provider);
    const auto snapshot = templates.templates({});
    EXPECT_TRUE(snapshot.warnings.empty());
    const catalog::ResourceTemplateListing listing = provider.templates({});
    // The expected values come from the same provider, so the test holds no template names and
    // stays valid when the shipped set changes. Items are compared by index, so their order counts
    // too.
    ASSERT_EQ(snapshot.items.size(), listing.items.size());
    // Two empty lists would pass the size check and skip the loop.
    ASSERT_FALSE(snapshot.items.empty());
    for (std::size_t index = 0; index < snapshot.items.size(); ++index) {
        const DashboardTemplateSummary& summary = snapshot.items[index];
        const catalog::ResourceTemplateSummary& listed = listing.items[index];
        EXPECT_EQ(summary.id, listed.id);
        EXPECT_EQ(summary.name, listed.name);
        EXPECT_EQ(summary.localizedName, listed.localizedName);
        EXPECT_EQ(summary.licenseReference, listed.licenseReference);
        ASSERT_TRUE(summary.preview.has_value());
        EXPECT_EQ(summary.preview->source, DashboardPreviewSource::resourceCatalog);
        EXPECT_EQ(summary.preview->identifier, listed.previewIdentifier);
        EXPECT_EQ(summary.preview->relativePath, listed.previewRelativePath);
    }
}

TEST(ServerResourceTemplateCatalog, AnUnservableCatalogIsOneWarning) {
    mirel::testing::TemporaryDirectory empty;
    catalog::BundledResourceCatalogLoader loader(empty.path());
    catalog::ServerResourceCatalogProvider provider(loader, {nullptr, std::nullopt, {}});
    ServerResourceTemplateCatalog templates(provider);
    const auto snapshot = templates.templates({});
    EXPECT_TRUE(snapshot.items.empty());
    // Comparing the whole vector also fails on a second or repeated warning.
    EXPECT_EQ(snapshot.warnings,
              (std::vector<DashboardContentWarning>{
                  {DashboardContentWarningCode::templateCatalogUnavailable, std::nullopt}}));
}

}  // namespace
}  // namespace mirel::dashboard
