#pragma once

#include "Mirel/Dashboard/Creation/BundledProjectTemplateDescriptorProviding.h"

#include "Mirel/Dashboard/Content/DashboardTemplateCatalog.h"

namespace mirel::catalog {
class ServerResourceCatalogProvider;
}

namespace mirel::dashboard {

// The dashboard's template list served by the resource catalog provider: its template items in
// catalog order, each previewed from the resource catalog; a catalog the provider cannot serve
// gives no templates and one "template_catalog_unavailable" warning.
//
// It is also the template provider of project creation: a listed, installed template's verified
// package with its card summary.
class ServerResourceTemplateCatalog final : public DashboardTemplateCatalog,
                                            public BundledProjectTemplateDescriptorProviding {
public:
    explicit ServerResourceTemplateCatalog(catalog::ServerResourceCatalogProvider& provider);

    DashboardCatalogSnapshot<DashboardTemplateSummary> templates(std::stop_token stop) override;
    std::optional<BundledProjectTemplateDescriptor> loadProjectTemplateDescriptor(
        const std::string& templateID, std::stop_token stop) override;

private:
    catalog::ServerResourceCatalogProvider& provider_;
};

}  // namespace mirel::dashboard
