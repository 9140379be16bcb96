/*
 * Adapts the resource catalog provider to the dashboard's template types. The listing is copied
 * item by item into card summaries, and warning texts become dashboard warning codes. Loading a
 * descriptor combines the provider's package with the card summary from a fresh listing, so it
 * costs a second provider call.
 */
#include "Mirel/Dashboard/Content/ServerResourceTemplateCatalog.h"

#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"

namespace mirel::dashboard {

// Only a reference is kept, so the provider must outlive this catalog.
ServerResourceTemplateCatalog::ServerResourceTemplateCatalog(
    catalog::ServerResourceCatalogProvider& provider)
    : provider_(provider) {}

DashboardCatalogSnapshot<DashboardTemplateSummary> ServerResourceTemplateCatalog::templates(
    std::stop_token stop) {
    const catalog::ResourceTemplateListing listing = provider_.templates(stop);
    DashboardCatalogSnapshot<DashboardTemplateSummary> snapshot;
    for (const catalog::ResourceTemplateSummary& item : listing.items) {
        DashboardTemplateSummary summary;
        summary.id = item.id;
        summary.name = item.name;
        summary.localizedName = item.localizedName;
        summary.source = item.source;
        summary.packID = item.packID;
        summary.packVersion = item.packVersion;
        summary.licenseReference = item.licenseReference;
        // Set for each item, although the summary type allows a template without a preview.
        summary.preview =
            DashboardPreviewReference{DashboardPreviewSource::resourceCatalog,
                                      item.previewIdentifier, item.previewRelativePath};
        snapshot.items.push_back(std::move(summary));
    }
    for (const std::string& warning : listing.warnings) {
        // The provider reports only whole-catalog warnings; one it might add later that this
        // vocabulary lacks still tells the dashboard that templates are missing.
        const auto code = dashboardContentWarningCodeFromString(warning);
        // Warnings are mapped one to one without merging, so two unknown texts give two entries
        // with the same code.
        snapshot.warnings.push_back(
            {code.value_or(DashboardContentWarningCode::templateCatalogUnavailable), std::nullopt});
    }
    return snapshot;
}

std::optional<BundledProjectTemplateDescriptor>
ServerResourceTemplateCatalog::loadProjectTemplateDescriptor(const std::string& templateID,
                                                             std::stop_token stop) {
    // The provider's descriptor is a different type of the same name. Its package location and
    // digest are handed on, while its summary serves only to supply the identifier to look up.
    const std::optional<repository::BundledProjectTemplateDescriptor> package =
        provider_.loadProjectTemplateDescriptor(templateID, stop);
    if (!package) {
        return std::nullopt;
    }
    // The card summary of the same template, as the list gives it.
    for (DashboardTemplateSummary& summary : templates(stop).items) {
        if (summary.id == package->summary.id) {
            return BundledProjectTemplateDescriptor{std::move(summary), package->packageURL,
                                                    package->payloadSHA256};
        }
    }
    // A package whose template is absent from the current listing is treated as unavailable.
    return std::nullopt;
}

}  // namespace mirel::dashboard
