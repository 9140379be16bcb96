/*
 * Builds and recognises staging names of the form dot, shortened destination name, marker, UUID.
 * make and matches cut the destination name through the same stem function, which is what lets a
 * shortened name still be matched; isStagingName checks the form alone, and the journal relies on
 * it before it deletes a folder. removeAbandoned turns a destination into its parent folder and
 * leaves the sweep to the journal.
 */
#include "Mirel/Render/Transactions/RenderStagingNames.h"

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render::RenderStagingNames {
namespace {

constexpr std::string_view kFileMarker = ".mirel-staging-";
constexpr std::string_view kSequenceMarker = ".mirel-sequence-";
constexpr std::size_t kUUIDLength = 36;
// Leaves room for the dot, the marker and the UUID within the 255-byte file-name limit.
constexpr std::size_t kLongestStem = 180;

// Counts bytes and returns a view into the argument, which must outlive it. With the longer marker
// a name reaches at most 1 + 180 + 16 + 36 = 233 bytes.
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
    // The marker must follow the stem directly: for "a.png", the entry
    // ".a.png.bak.mirel-staging-<UUID>" leaves ".bak..." here and is refused.
    std::string_view rest = entry.substr(1 + prefix.size());
    for (const std::string_view marker : {kFileMarker, kSequenceMarker}) {
        if (rest.starts_with(marker)) {
            const std::string_view identifier = rest.substr(marker.size());
            return identifier.size() == kUUIDLength && support::isCanonicalUUID(identifier);
        }
    }
    return false;
}

bool isStagingName(std::string_view entry) {
    if (entry.size() < 2 || entry[0] != '.') {
        return false;
    }
    for (const std::string_view marker : {kFileMarker, kSequenceMarker}) {
        // The last marker counts, because the destination's own name may contain one. A position
        // above 1 demands at least one character between the dot and the marker, so
        // "..mirel-staging-<UUID>" is refused.
        const std::size_t at = entry.rfind(marker);
        if (at != std::string_view::npos && at > 1) {
            const std::string_view identifier = entry.substr(at + marker.size());
            if (identifier.size() == kUUIDLength && support::isCanonicalUUID(identifier)) {
                return true;
            }
        }
    }
    return false;
}

void removeAbandoned(const std::filesystem::path& destination) noexcept {
    support::ignoringFailure("render", "removing abandoned staging folders", [&] {
        const std::filesystem::path standardized = RenderFileURL::standardizedPath(destination);
        // Without a file name or an absolute path there is no definite parent folder to sweep.
        if (standardized.filename().empty() || !standardized.is_absolute()) {
            return;
        }
        // Only the parent is passed on, so abandoned folders of other destinations in the same
        // folder are swept as well.
        RenderStagingJournal::removeAbandoned(standardized.parent_path());
    });
}

}  // namespace mirel::render::RenderStagingNames
