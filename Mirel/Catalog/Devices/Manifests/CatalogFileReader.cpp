/*
 * Turns a folder and a child name into a path, a size, the file's text or decoded JSON, each step
 * resting on the one before: readJSON calls read, and read calls checkedFileSize first. Every path
 * comes from directChild, so a name that is not one safe component throws before the file system
 * is asked anything.
 */
#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"

#include <sys/stat.h>

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::catalog::CatalogFileReader {

std::filesystem::path directChild(const std::filesystem::path& folder, std::string_view name) {
    if (!DeviceCatalogValueValidator::isSafeComponent(name)) {
        throw scene::BundledDeviceCatalogValidationError();
    }
    return folder / std::filesystem::path(std::string(name));
}

bool isDirectory(const std::filesystem::path& folder, std::string_view name) {
    struct stat status {};
    const auto path = directChild(folder, name);
    // lstat does not follow a symbolic link, so a link to a folder gives false, as does a missing
    // path; a bad name still throws.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::uint64_t checkedFileSize(const std::filesystem::path& folder, std::string_view name,
                              std::uint64_t maximumBytes) {
    const auto path = directChild(folder, name);
    const auto status = support::statFileSafely(path, folder);
    // An empty file fails like a missing one, while a size equal to maximumBytes passes.
    if (!status || status->size == 0 || status->size > maximumBytes) {
        throw scene::BundledDeviceCatalogValidationError();
    }
    return status->size;
}

std::string read(const std::filesystem::path& folder, std::string_view name,
                 std::uint64_t maximumBytes) {
    // Called for its throw; the size itself is dropped.
    checkedFileSize(folder, name, maximumBytes);
    return support::readFileSafely(directChild(folder, name), folder, maximumBytes);
}

scene::JSONValue readJSON(const std::filesystem::path& folder, std::string_view name,
                          std::uint64_t maximumBytes) {
    return scene::LosslessJSONValueCodec::decode(read(folder, name, maximumBytes));
}

}  // namespace mirel::catalog::CatalogFileReader
