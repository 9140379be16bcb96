#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mirel::catalog {

// A resource the user installed from a downloaded package: its payload folder and the release
// its installation receipt records.
struct InstalledResourcePayload {
    std::filesystem::path directory;
    std::string releaseVersion;

    friend bool operator==(const InstalledResourcePayload&,
                           const InstalledResourcePayload&) = default;
};

// Finds installed downloaded resources. Never fails: anything invalid is "not installed".
class InstalledResourceLocating {
public:
    virtual ~InstalledResourceLocating() = default;
    // The installed device payload of a resource code, at the release its installation records.
    virtual std::optional<InstalledResourcePayload> installedDevice(
        const std::string& resourceCode) const = 0;
    // The payload folder of an installed template of that code and release.
    virtual std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string& resourceCode, const std::string& releaseVersion) const = 0;
};

}  // namespace mirel::catalog
