#pragma once

#include <filesystem>

#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"

namespace mirel::catalog {

// Installed resources on disk: "<root>/<resource code>/<release>/" holding the receipt
// ".mirel-installation.json" ({"resourceCode", "releaseVersion"}) and "payload/device" or
// "payload/template". Codes and releases must be safe path components; links are refused.
class FileInstalledResourceLocator final : public InstalledResourceLocating {
public:
    explicit FileInstalledResourceLocator(std::filesystem::path root);

    // When several releases of a code are installed, the highest release (numeric dotted
    // comparison) is the installed one.
    std::optional<InstalledResourcePayload> installedDevice(
        const std::string& resourceCode) const override;
    std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string& resourceCode, const std::string& releaseVersion) const override;

private:
    std::optional<std::filesystem::path> payload(const std::string& resourceCode,
                                                 const std::string& releaseVersion,
                                                 const char* kind) const;

    std::filesystem::path root_;
};

}  // namespace mirel::catalog
