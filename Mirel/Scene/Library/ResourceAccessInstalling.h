#pragma once

#include <functional>
#include <stop_token>

#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"
#include "Mirel/Scene/Library/ResourceInstallationProgress.h"
#include "Mirel/Scene/Library/ResourceInstallationResult.h"

namespace mirel::scene {

// Installs a downloadable resource for the user, returning at once when it already is.
class ResourceAccessInstalling {
public:
    // May be called on any thread while the installation runs.
    using ProgressHandler = std::function<void(const ResourceInstallationProgress&)>;

    virtual ~ResourceAccessInstalling() = default;

    // Blocking; call off the main thread. Throws ProjectOperationFailure (for example
    // "This resource is currently unavailable.") or the service's own failure.
    virtual ResourceInstallationResult installResource(
        const ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token stop) = 0;
};

}  // namespace mirel::scene
