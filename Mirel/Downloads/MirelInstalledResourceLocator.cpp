#include "Mirel/Downloads/MirelInstalledResourceLocator.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "Mirel/Downloads/MirelResourcePackageInstaller.h"

namespace mirel::downloads::MirelInstalledResourceLocator {

namespace {

namespace fs = std::filesystem;

bool isRegularFile(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A real folder whose path holds no symbolic link anywhere, the user's folders included.
bool isDirectory(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved && fs::path(resolved.get()).lexically_normal() == path.lexically_normal();
}

std::optional<fs::path> payload(const std::string& resourceCode, const std::string& releaseVersion,
                                const std::string& kind, const fs::path& mirelFolder) {
    using Installer = MirelResourcePackageInstaller;
    if (!Installer::safeComponent(resourceCode) || !Installer::safeComponent(releaseVersion) ||
        !Installer::safeComponent(kind)) {
        return std::nullopt;
    }
    const fs::path version =
        (fs::absolute(mirelFolder) / "Resources" / "Installed" / resourceCode / releaseVersion)
            .lexically_normal();
    const fs::path folder = (version / "payload" / kind).lexically_normal();
    const std::string prefix = version.string() + "/";
    if (!folder.string().starts_with(prefix) ||
        !isRegularFile(version / ".mirel-installation.json") || !isDirectory(folder)) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

std::optional<fs::path> devicePayloadDirectory(const std::string& resourceCode,
                                               const std::string& releaseVersion,
                                               const fs::path& mirelFolder) {
    return payload(resourceCode, releaseVersion, "device", mirelFolder);
}

std::optional<fs::path> templatePayloadDirectory(const std::string& resourceCode,
                                                 const std::string& releaseVersion,
                                                 const fs::path& mirelFolder) {
    return payload(resourceCode, releaseVersion, "template", mirelFolder);
}

}  // namespace mirel::downloads::MirelInstalledResourceLocator
