/*
 * Translates the wrapped catalog's snapshot into the scene's snapshot type on each refresh,
 * keeping no copy between calls.
 */
#include "Mirel/App/Launch/ShippedResourceAccessCatalog.h"

#include <algorithm>

#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"

namespace mirel::app {

// Only the reference is kept, so the catalog must outlive this object.
ShippedResourceAccessCatalog::ShippedResourceAccessCatalog(
    catalog::ResourceCatalogRefreshing& catalog)
    : catalog_(catalog) {}

scene::ResourceAccessCatalogSnapshot ShippedResourceAccessCatalog::refreshResourceAccessCatalog(
    std::stop_token stop) {
    const catalog::ResourceCatalogSnapshot shipped = catalog_.refreshResourceAccessCatalog(stop);
    scene::ResourceAccessCatalogSnapshot snapshot;
    snapshot.catalogRevision = shipped.catalogRevision;
    snapshot.serverTime = shipped.serverTime;
    for (const catalog::ResourceCatalogItem& item : shipped.items) {
        scene::ResourceAccessCatalogItem converted;
        converted.resourceCode = item.resourceCode;
        // Any role other than templateResource becomes a device, including one added to the
        // enumeration later.
        converted.kind = item.role == catalog::ResourceAccessRole::templateResource
                             ? scene::ResourceAccessKind::templateResource
                             : scene::ResourceAccessKind::device;
        // An item does not depend on itself, and a device described twice is listed once, in order
        // of first appearance: item A describing A, B, B gets the dependencies [B].
        for (const auto& device : item.catalogMetadata.deviceDescriptors) {
            if (device.id != item.resourceCode &&
                std::find(converted.dependencies.begin(), converted.dependencies.end(),
                          device.id) == converted.dependencies.end()) {
                converted.dependencies.push_back(device.id);
            }
        }
        snapshot.items.push_back(std::move(converted));
    }
    return snapshot;
}

}  // namespace mirel::app
