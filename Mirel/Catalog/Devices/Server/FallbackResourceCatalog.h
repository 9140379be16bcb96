#pragma once

#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"

namespace mirel::catalog {

// The served resource catalog, or the shipped one while the service cannot list it (no answer,
// an error, a broken reply): the devices, compositions and templates that ship with the
// application stay on offer offline. A cancelled fetch stays cancelled.
class FallbackResourceCatalog final : public ResourceCatalogRefreshing {
public:
    FallbackResourceCatalog(ResourceCatalogRefreshing& served, ResourceCatalogRefreshing& shipped)
        : served_(served), shipped_(shipped) {}

    ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override;

private:
    ResourceCatalogRefreshing& served_;
    ResourceCatalogRefreshing& shipped_;
};

}  // namespace mirel::catalog
