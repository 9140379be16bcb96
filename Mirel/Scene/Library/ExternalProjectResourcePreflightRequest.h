#pragma once

#include <string>

namespace mirel::scene {

// Asks for a read-only look at a package before it is imported.
struct ExternalProjectResourcePreflightRequest {
    // Absolute file URL text of the package to import.
    std::string sourceURL;

    friend bool operator==(const ExternalProjectResourcePreflightRequest&,
                           const ExternalProjectResourcePreflightRequest&) = default;
};

}  // namespace mirel::scene
