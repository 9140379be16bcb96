#include "Mirel/Catalog/Devices/Server/FallbackResourceCatalog.h"

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

ResourceCatalogSnapshot FallbackResourceCatalog::refreshResourceAccessCatalog(
    std::stop_token stop) {
    try {
        return served_.refreshResourceAccessCatalog(stop);
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        // Whatever the service's failure, a caller that stopped asking gets no catalog.
        support::throwIfCancelled(stop);
    }
    ResourceCatalogSnapshot shipped = shipped_.refreshResourceAccessCatalog(stop);
    shipped.isShippedFallback = true;
    return shipped;
}

}  // namespace mirel::catalog
