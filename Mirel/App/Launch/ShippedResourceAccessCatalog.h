#pragma once

#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"

namespace mirel::catalog {
class ResourceCatalogRefreshing;
}

namespace mirel::app {

// The downloadable-resource catalog a project import checks its resources against, read from the
// resource catalog the build ships while the application has no web service. Devices and
// compositions are device resources, templates template resources; an item depends on the
// devices it describes.
class ShippedResourceAccessCatalog final : public scene::ResourceAccessCatalogLoading {
public:
    explicit ShippedResourceAccessCatalog(catalog::ResourceCatalogRefreshing& catalog);

    // Throws the catalog's failure, or support::OperationCancelled.
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(
        std::stop_token stop) override;

private:
    catalog::ResourceCatalogRefreshing& catalog_;
};

}  // namespace mirel::app
