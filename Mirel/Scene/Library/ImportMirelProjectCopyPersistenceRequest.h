#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"

namespace mirel::scene {

// What the repository's import of a package copy receives: the validated request, with the source
// the preflight read, and what the preflight saw, so that a package changed since is refused.
struct ImportMirelProjectCopyPersistenceRequest {
    ImportMirelProjectCopyRequest request;
    std::string expectedSourceDocumentSHA256;
    // The preflight's device identifiers (sorted, distinct).
    std::vector<std::string> authorizedDeviceIDs;

    friend bool operator==(const ImportMirelProjectCopyPersistenceRequest&,
                           const ImportMirelProjectCopyPersistenceRequest&) = default;
};

}  // namespace mirel::scene
