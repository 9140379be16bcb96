/*
 * Finds installed downloads on disk by scanning a resource's release folders or by asking the
 * shared locator for one exact release. A device lookup compares folder names as dotted numbers
 * and lets the locator confirm each candidate before it counts. Template lookups go straight to
 * the locator, and the nested repository adapter only converts its string views and calls back
 * into its owner.
 */
#include "Mirel/App/Launch/DownloadedResourceLocations.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "Mirel/Downloads/MirelInstalledResourceLocator.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"

namespace mirel::app {

namespace {

namespace fs = std::filesystem;
namespace Locator = downloads::MirelInstalledResourceLocator;

// "2.10.1" → {2, 10, 1}; a part without digits counts as 0, huge numbers are capped.
std::vector<long long> releaseNumbers(const std::string& release) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = release.find('.', start);
        long long value = 0;
        // On the last part dot is npos, so the bound falls back to the text's length. Other
        // characters are skipped, not treated as ends: "1b2" reads as 12.
        for (std::size_t index = start; index < std::min(dot, release.size()); ++index) {
            const char c = release[index];
            if (c >= '0' && c <= '9') {
                // Capping after every digit keeps the next multiplication by ten far inside the
                // range of long long.
                value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
            }
        }
        numbers.push_back(value);
        if (dot == std::string::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

// Vectors compare part by part, so "2.10" beats "2.9", and "1.0" beats "1" because it is longer.
// "01" and "1" tie as numbers, and "01" wins as text.
bool isNewer(const std::string& release, const std::string& than) {
    const auto numbers = releaseNumbers(release);
    const auto other = releaseNumbers(than);
    // Equal numbers: the lexically smaller text, so that the choice does not depend on order.
    return numbers != other ? numbers > other : release < than;
}

}  // namespace

DownloadedResourceLocations::DownloadedResourceLocations(fs::path mirelFolder)
    : mirelFolder_(std::move(mirelFolder)) {}

std::optional<catalog::InstalledResourcePayload> DownloadedResourceLocations::installedDevice(
    const std::string& resourceCode) const {
    // The code becomes a folder name in the path below, so it is checked before it is joined.
    if (!downloads::MirelResourcePackageInstaller::safeComponent(resourceCode)) {
        return std::nullopt;
    }
    std::optional<catalog::InstalledResourcePayload> best;
    std::error_code error;
    const fs::path releases = mirelFolder_ / "Resources" / "Installed" / resourceCode;
    // With the error code, a folder that is missing or cannot be opened gives an empty range, and
    // the result is empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(releases, error)) {
        const std::string release = entry.path().filename().string();
        // Hidden folders are the installer's: copies set aside (".invalid-…") or being staged.
        if (release.starts_with('.') || (best && !isNewer(release, best->releaseVersion))) {
            continue;
        }
        // The locator refuses unsafe names, links and folders without a receipt.
        if (auto payload = Locator::devicePayloadDirectory(resourceCode, release, mirelFolder_)) {
            // Only a confirmed release becomes the best, so a higher one that the locator refuses
            // does not hide a lower usable one.
            best = catalog::InstalledResourcePayload{std::move(*payload), release};
        }
    }
    return best;
}

std::optional<fs::path> DownloadedResourceLocations::templatePayloadDirectory(
    const std::string& resourceCode, const std::string& releaseVersion) const {
    return Locator::templatePayloadDirectory(resourceCode, releaseVersion, mirelFolder_);
}

std::optional<fs::path> DownloadedResourceLocations::RepositoryLocator::templatePayloadDirectory(
    std::string_view resourceCode, std::string_view releaseVersion) const {
    return owner_.templatePayloadDirectory(std::string(resourceCode), std::string(releaseVersion));
}

}  // namespace mirel::app
