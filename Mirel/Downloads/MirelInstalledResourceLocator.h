#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mirel::downloads::MirelInstalledResourceLocator {

// Where the payload of an installed resource version lies: "payload/device" or
// "payload/template" of "<Mirel>/Resources/Installed/<code>/<release>", when that version folder
// carries its installation receipt as a regular file and the payload is a real folder reached
// without any symbolic link. Reads metadata only; creates nothing; never fails (none instead).
// `mirelFolder` is the per-user "Mirel" folder (support::applicationSupportDirectory()).
std::optional<std::filesystem::path> devicePayloadDirectory(
    const std::string& resourceCode, const std::string& releaseVersion,
    const std::filesystem::path& mirelFolder);
std::optional<std::filesystem::path> templatePayloadDirectory(
    const std::string& resourceCode, const std::string& releaseVersion,
    const std::filesystem::path& mirelFolder);

}  // namespace mirel::downloads::MirelInstalledResourceLocator
