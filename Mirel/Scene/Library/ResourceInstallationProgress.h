#pragma once

#include <cstdint>
#include <string>

namespace mirel::scene {

// The download progress of one resource being installed. In-memory only.
struct ResourceInstallationProgress {
    std::string resourceCode;
    std::int64_t receivedByteCount = 0;
    std::int64_t totalByteCount = 0;

    friend bool operator==(const ResourceInstallationProgress&,
                           const ResourceInstallationProgress&) = default;
};

}  // namespace mirel::scene
