#include "Mirel/Render/Transactions/RenderStagingNames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render::RenderStagingNames {
namespace {

constexpr std::string_view kFileMarker = ".mirel-staging-";
constexpr std::string_view kSequenceMarker = ".mirel-sequence-";
constexpr std::size_t kUUIDLength = 36;
// Leaves room for the dot, the marker and the UUID within the 255-byte file-name limit.
constexpr std::size_t kLongestStem = 180;

std::string_view stem(std::string_view destinationName) {
    return destinationName.substr(0, std::min(destinationName.size(), kLongestStem));
}

}  // namespace

std::string make(std::string_view destinationName, Kind kind) {
    std::string name = ".";
    name += stem(destinationName);
    name += kind == Kind::file ? kFileMarker : kSequenceMarker;
    name += support::makeUUIDString();
    return name;
}

bool matches(std::string_view entry, std::string_view destinationName) {
    const std::string_view prefix = stem(destinationName);
    if (entry.size() < 1 + prefix.size() || entry[0] != '.' ||
        entry.substr(1, prefix.size()) != prefix) {
        return false;
    }
    std::string_view rest = entry.substr(1 + prefix.size());
    for (const std::string_view marker : {kFileMarker, kSequenceMarker}) {
        if (rest.starts_with(marker)) {
            const std::string_view identifier = rest.substr(marker.size());
            return identifier.size() == kUUIDLength && support::isCanonicalUUID(identifier);
        }
    }
    return false;
}

void removeAbandoned(const std::filesystem::path& destination) noexcept {
    // Staging left behind is only space: a failure to remove it leaves it for the next attempt.
    support::ignoringFailure("render", "removing abandoned staging folders", [&] {
        const std::filesystem::path standardized = RenderFileURL::standardizedPath(destination);
        const std::string name = standardized.filename().string();
        if (name.empty() || !standardized.is_absolute()) {
            return;
        }
        const std::filesystem::path parent = standardized.parent_path();
        std::vector<std::string> candidates;
        if (DIR* listing = ::opendir(parent.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (matches(entry->d_name, name)) {
                    candidates.emplace_back(entry->d_name);
                }
            }
            ::closedir(listing);
        }
        for (const std::string& candidate : candidates) {
            const std::filesystem::path path = parent / candidate;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                status.st_uid != ::geteuid()) {
                continue;
            }
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    });
}

}  // namespace mirel::render::RenderStagingNames
