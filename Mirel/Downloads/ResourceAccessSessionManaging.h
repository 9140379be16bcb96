#pragma once

#include <stop_token>

#include "Mirel/Downloads/ResourceAccessRecords.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"

namespace mirel::downloads {

// Requests a download credential for one resource and one user action.
class ResourceAccessAuthorizing {
public:
    virtual ~ResourceAccessAuthorizing() = default;
    // Blocking; throws ProjectOperationFailure.
    virtual ResourceAccessAuthorizationResult authorize(
        const ResourceAccessAuthorizationRequest& request, std::stop_token stop) = 0;
};

// What the account model and the resource catalog need of resource access: reload the catalog
// for a signed-in account, forget everything of a signed-out one.
class ResourceAccessSessionManaging : public scene::ResourceAccessCatalogLoading,
                                      public ResourceAccessAuthorizing {
public:
    // Any thread; answers requested before the reset are dropped when they arrive.
    virtual void resetSession() = 0;
};

}  // namespace mirel::downloads
