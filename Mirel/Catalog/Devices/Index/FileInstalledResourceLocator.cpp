/*
 * Finds installed resources by walking the folder layout and believing a release only when its
 * receipt agrees with the folder names. Both public methods go through payload(), which checks one
 * release; installedDevice() calls it for each entry under the code and keeps the highest release
 * that passes. Nothing is cached, so each call sees the disk as it is.
 */
#include "Mirel/Catalog/Devices/Index/FileInstalledResourceLocator.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::catalog {
namespace {

constexpr const char* kReceipt = ".mirel-installation.json";
constexpr std::uint64_t kReceiptLimit = 262'144;

// lstat does not follow a link in the last path component, so a link to a directory is refused.
// Links in earlier components would be followed, which is why callers test each level separately.
bool isRealDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Splits at the dots and ignores characters that are not digits: "1.10.2" gives {1, 10, 2}, which
// compares above the {1, 9} of "1.9", where plain text order would put it below.
std::vector<long long> releaseNumbers(const std::string& release) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    // The bound includes the size itself, so a trailing dot still yields a last, empty piece: "1."
    // gives {1, 0}.
    while (start <= release.size()) {
        const auto dot = release.find('.', start);
        const auto piece =
            release.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        long long value = 0;
        for (const char c : piece) {
            // The cap keeps the next multiplication by ten within range, however many digits a
            // name has.
            value =
                (c >= '0' && c <= '9') ? std::min(value * 10 + (c - '0'), 1'000'000'000LL) : value;
        }
        numbers.push_back(value);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return numbers;
}

}  // namespace

FileInstalledResourceLocator::FileInstalledResourceLocator(std::filesystem::path root)
    : root_(std::move(root)) {}

std::optional<std::filesystem::path> FileInstalledResourceLocator::payload(
    const std::string& resourceCode, const std::string& releaseVersion, const char* kind) const {
    using DeviceCatalogValueValidator::isSafeComponent;
    // Must precede the joins below, because an absolute name would replace the root instead of
    // extending it.
    if (!isSafeComponent(resourceCode) || !isSafeComponent(releaseVersion))
        return std::nullopt;
    const auto installation = root_ / resourceCode / releaseVersion;
    if (!isRealDirectory(root_ / resourceCode) || !isRealDirectory(installation)) {
        return std::nullopt;
    }
    try {
        const auto document = CatalogFileReader::readJSON(installation, kReceipt, kReceiptLimit);
        const scene::JSONRecordReader receipt(document);
        // A release folder that was renamed or copied under another code no longer matches its
        // receipt and counts as not installed.
        if (receipt.string("resourceCode") != resourceCode ||
            receipt.string("releaseVersion") != releaseVersion) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // A receipt that cannot be read or decoded means "not installed" rather than an error, so
        // installedDevice() can go on to the next release.
        return std::nullopt;
    }
    const auto folder = installation / "payload" / kind;
    if (!isRealDirectory(installation / "payload") || !isRealDirectory(folder)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<InstalledResourcePayload> FileInstalledResourceLocator::installedDevice(
    const std::string& resourceCode) const {
    if (!DeviceCatalogValueValidator::isSafeComponent(resourceCode) ||
        !isRealDirectory(root_ / resourceCode)) {
        return std::nullopt;
    }
    std::optional<InstalledResourcePayload> best;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop and no
    // device.
    for (const auto& entry : std::filesystem::directory_iterator(root_ / resourceCode, error)) {
        const auto release = entry.path().filename().string();
        const auto folder = payload(resourceCode, release, "device");
        if (!folder)
            continue;
        // Equal numbers are settled by text order, so the choice does not depend on the order of
        // the directory listing: "01.2" and "1.2" both give {1, 2}, and "01.2" wins.
        if (!best || releaseNumbers(release) > releaseNumbers(best->releaseVersion) ||
            (releaseNumbers(release) == releaseNumbers(best->releaseVersion) &&
             release < best->releaseVersion)) {
            best = InstalledResourcePayload{*folder, release};
        }
    }
    return best;
}

std::optional<std::filesystem::path> FileInstalledResourceLocator::templatePayloadDirectory(
    const std::string& resourceCode, const std::string& releaseVersion) const {
    return payload(resourceCode, releaseVersion, "template");
}

}  // namespace mirel::catalog
