#pragma once

#include <stop_token>

#include "Mirel/Scene/Library/ResourceAccessCatalogSnapshot.h"

namespace mirel::scene {

// Loads the current downloadable resource catalog from the service.
class ResourceAccessCatalogLoading {
public:
    virtual ~ResourceAccessCatalogLoading() = default;

    // Blocking; call off the main thread. Throws the service's failure.
    virtual ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) = 0;
};

}  // namespace mirel::scene
