#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/ResourceInstallationProgress.h"

namespace mirel::downloads {

// One package named by a download grant.
struct ResourceDownloadObject {
    std::string resourceCode;
    std::string releaseVersion;
    std::string downloadURL;
    std::string mediaType;
    std::string checksum;  // "sha256:" + 64 hexadecimal digits
    std::int64_t byteCount = 0;
    std::string manifestChecksum;

    friend bool operator==(const ResourceDownloadObject&, const ResourceDownloadObject&) = default;
};

// What the service hands out for a download credential: the packages of one resource.
struct ResourceDownloadGrant {
    std::string resourceCode;
    std::string releaseVersion;
    std::int64_t catalogRevision = 0;
    std::chrono::system_clock::time_point expiresAt;
    std::vector<ResourceDownloadObject> objects;

    friend bool operator==(const ResourceDownloadGrant&, const ResourceDownloadGrant&) = default;
};

// The progress record the scene layer's resource ports already carry.
using ResourceInstallationProgress = scene::ResourceInstallationProgress;

using ResourceInstallationProgressHandler =
    std::function<void(const ResourceInstallationProgress&)>;

// The port through which the resource access controller reaches the installer.
class ResourcePackageInstalling {
public:
    virtual ~ResourcePackageInstalling() = default;
    // Never throws; may create the installed root's folders.
    virtual bool isInstalled(const std::string& resourceCode, const std::string& releaseVersion,
                             const std::optional<std::string>& scope) const = 0;
    // Blocking (a worker thread). The progress callback is called on that thread, in order.
    virtual void install(const ResourceDownloadGrant& grant,
                         const ResourceInstallationProgressHandler& progress,
                         std::stop_token stop) const = 0;
};

}  // namespace mirel::downloads
