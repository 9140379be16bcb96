#pragma once

#include <stop_token>

#include "Mirel/Scene/Library/ExternalProjectResourcePreflightRequest.h"
#include "Mirel/Scene/Library/ExternalProjectResourcePreflightResult.h"

namespace mirel::scene {

// Reads a package to import, without changing anything, and lists what it needs.
class ExternalProjectResourcePreflighting {
public:
    virtual ~ExternalProjectResourcePreflighting() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const ExternalProjectResourcePreflightRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
