#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirel::repository {

// Finds the payloads of downloaded resources installed for the user.
class MirelInstalledResourceLocator {
public:
    virtual ~MirelInstalledResourceLocator() = default;

    // The installed payload folder of a downloaded template resource of that code and release
    // version, only when both are safe path components, its installation receipt is a regular
    // file and the payload folder is a directory inside the installation folder; else nothing.
    virtual std::optional<std::filesystem::path> templatePayloadDirectory(
        std::string_view resourceCode, std::string_view releaseVersion) const = 0;
};

}  // namespace mirel::repository
