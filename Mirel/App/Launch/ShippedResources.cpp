/*
 * Asks the bundled catalog's location for the folder on every call, storing nothing here.
 */
#include "Mirel/App/Launch/ShippedResources.h"

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"

namespace mirel::app {

std::optional<std::filesystem::path> ShippedResources::root() const {
    return catalog::BundledCatalogLocation::resourcesRoot();
}

}  // namespace mirel::app
