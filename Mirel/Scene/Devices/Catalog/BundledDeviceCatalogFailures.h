#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog::BundledDeviceCatalogFailures {

// The one failure every device-catalog reader reports when catalog data cannot be trusted.
inline scene::ProjectOperationFailure integrity() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The bundled device catalog could not be validated.", false, true, std::nullopt,
        "Reinstall Mirel or update to a valid application build.");
}

}  // namespace mirel::catalog::BundledDeviceCatalogFailures
