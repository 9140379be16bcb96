/*
 * Finds the shipped resource folders by trying the candidates in order, and treats a failed file
 * system query as a missing folder instead of throwing.
 */
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"

#include <cstdlib>
#include <system_error>

namespace mirel::catalog::BundledCatalogLocation {
namespace {

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The device catalog folder itself must be a real directory, not a symbolic link to one.
bool isRealDirectory(const std::filesystem::path& path) {
    // symlink_status looks at the path itself without following a link, so a link to a directory
    // is refused.
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::optional<std::filesystem::path> resourcesRoot() {
    // A set variable is final: when it names no directory the result is nothing, and the
    // candidates below are not tried.
    if (const char* configured = std::getenv("MIREL_BUNDLED_RESOURCES");
        configured != nullptr && *configured != '\0') {
        return isDirectory(configured) ? std::optional<std::filesystem::path>(configured)
                                       : std::nullopt;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two levels up from the binary: /usr/bin/app gives /usr/share/mirel.
        const auto installed = executable.parent_path().parent_path() / "share" / "mirel";
        if (isDirectory(installed))
            return installed;
    }
#ifdef MIREL_SOURCE_RESOURCES_DIR
    if (isDirectory(MIREL_SOURCE_RESOURCES_DIR)) {
        return std::filesystem::path(MIREL_SOURCE_RESOURCES_DIR);
    }
#endif
    return std::nullopt;
}

std::optional<std::filesystem::path> deviceAssetsRoot() {
    const auto root = resourcesRoot();
    if (!root || !isRealDirectory(*root / "Devices"))
        return std::nullopt;
    return *root / "Devices";
}

}  // namespace mirel::catalog::BundledCatalogLocation
