#pragma once

#include <string>

namespace mirel::scene {

// What one installation returns.
struct ResourceInstallationResult {
    std::string resourceCode;
    // The release now installed.
    std::string releaseVersion;
    // False when the resource was already installed.
    bool newlyInstalled = false;

    friend bool operator==(const ResourceInstallationResult&,
                           const ResourceInstallationResult&) = default;
};

}  // namespace mirel::scene
