#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Library/ExternalProjectResourceAccessRoot.h"

namespace mirel::scene {

// What a package to import needs, as its scene document read at preflight time.
struct ExternalProjectResourcePreflightResult {
    // File URL text of the package as the preflight resolved it (standardised, links resolved).
    std::string sourceURL;
    std::string sourceProjectID;
    // Lower-case hexadecimal SHA-256 of the stored scene document bytes.
    std::string sourceDocumentSHA256;
    // Distinct catalog device identifiers of the scene, ascending.
    std::vector<std::string> deviceIDs;
    // In access-root order.
    std::vector<ExternalProjectResourceAccessRoot> accessRoots;

    friend bool operator==(const ExternalProjectResourcePreflightResult&,
                           const ExternalProjectResourcePreflightResult&) = default;
};

}  // namespace mirel::scene
