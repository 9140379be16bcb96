/*
 * Lists the library folder, reads the document of each package in it and returns summaries, newest
 * first, together with warnings. recentProjects holds the mutex for the whole call and hands every
 * package folder to projectSummary, which checks location, size, version and identity before it
 * fills a summary and asks previewReference for a thumbnail. A package that throws on the way
 * becomes a warning and the loop goes on. Sorting and the limit come last, because the date that
 * decides the order is known only after a document has been read.
 */
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Dashboard/Projects/DashboardProjectDocument.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::dashboard {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

constexpr std::string_view kPackageExtension = "mirel";
constexpr std::string_view kDocumentFileName = "project.json";

// A package the catalog refuses; the message is for debugging only, the dashboard shows a
// warning about the package instead.
class DamagedPackage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps the package folder's modification time beside the summary; it serves only as a tie-break
// in the sort and is dropped from the result.
struct RecentProjectCandidate {
    DashboardProjectSummary summary;
    Clock::time_point packageModifiedAt;
};

// Adds the whole seconds and the nanoseconds first, then cuts the sum to the tick of the system
// clock, which may be coarser than a nanosecond.
Clock::time_point modificationTime(const struct stat& status) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Symbolic links resolved in both, then standardised; strictly inside, never the folder itself.
bool isContained(const fs::path& location, const fs::path& folder) {
    return repository::ProjectLibraryLayout::isDescendantResolvingFirst(location, folder);
}

bool hasPackageExtension(const std::string& name) {
    // Only the text after the last dot counts, in any letter case: "a.b.MIREL" is a package,
    // "a.mirel.zip" is not.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = name.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can give for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == kPackageExtension;
}

// The entry names of the library folder, hidden ones left out, in name order; std::nullopt when
// the folder cannot be listed.
std::optional<std::vector<std::string>> listEntries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const fs::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        std::string name = iterator->path().filename().string();
        if (!name.empty() && name.front() != '.') {
            names.push_back(std::move(name));
        }
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop. Without
    // this check a listing cut short would pass as complete.
    if (error) {
        return std::nullopt;
    }
    // Directory order is unspecified; sorting gives the warnings a repeatable order and settles
    // full ties in the later stable sort.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

FileDashboardProjectCatalog::FileDashboardProjectCatalog(fs::path projectsDirectory,
                                                         fs::path thumbnailsDirectory)
    : projectsDirectory_(std::move(projectsDirectory)),
      thumbnailsDirectory_(std::move(thumbnailsDirectory)) {}

std::string FileDashboardProjectCatalog::thumbnailFileName(std::string_view projectID,
                                                           std::int64_t revision) {
    // Project "abc" at revision 3 gives "abc-r3-p720.png". A new revision looks for a different
    // file, so a thumbnail of an older one is not shown for it.
    std::string name(projectID);
    name += "-r";
    name += std::to_string(revision);
    name += "-p720.png";
    return name;
}

DashboardCatalogSnapshot<DashboardProjectSummary> FileDashboardProjectCatalog::recentProjects(
    std::size_t limit, std::stop_token stop) {
    // The lock is taken before the stop check, so a call that was stopped while waiting for
    // another one ends here without touching the disk.
    const std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);

    DashboardCatalogSnapshot<DashboardProjectSummary> snapshot;
    struct stat libraryStatus {};
    // Only a missing path or a parent that is not a folder counts as "no library yet". After any
    // other stat failure the listing is still tried, and its failure gives the warning.
    if (::stat(projectsDirectory_.c_str(), &libraryStatus) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
        return snapshot;  // no library yet: nothing to list and nothing to warn about
    }
    const auto entries = listEntries(projectsDirectory_);
    if (!entries) {
        snapshot.warnings.push_back({DashboardContentWarningCode::projectLibraryUnavailable, {}});
        return snapshot;
    }

    std::vector<RecentProjectCandidate> candidates;
    for (const std::string& name : *entries) {
        if (!hasPackageExtension(name)) {
            continue;
        }
        // Stands outside the try block so that a stop noticed here ends the call instead of being
        // recorded as a damaged package.
        support::throwIfCancelled(stop);
        const fs::path package = projectsDirectory_ / name;
        try {
            struct stat status {};
            // lstat does not follow links, so a symbolic link named like a package is refused even
            // when it leads to a real package folder.
            if (::lstat(package.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                !isContained(package, projectsDirectory_)) {
                throw DamagedPackage("not a package folder inside the library");
            }
            DashboardProjectSummary summary = projectSummary(package);
            const Clock::time_point modifiedAt = modificationTime(status);
            candidates.push_back({std::move(summary), modifiedAt});
        } catch (const std::exception&) {
            // The warning carries the entry name, since a damaged package may have no readable
            // identifier. Three packages with one damaged give two candidates and one warning.
            snapshot.warnings.push_back({DashboardContentWarningCode::projectPackageDamaged, name});
        }
    }

    // Later dates come first, then the later folder time, then the greater identifier: with both
    // times equal, "b" comes before "a".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RecentProjectCandidate& lhs, const RecentProjectCandidate& rhs) {
                         if (lhs.summary.updatedAt != rhs.summary.updatedAt) {
                             return lhs.summary.updatedAt > rhs.summary.updatedAt;
                         }
                         if (lhs.packageModifiedAt != rhs.packageModifiedAt) {
                             return lhs.packageModifiedAt > rhs.packageModifiedAt;
                         }
                         return lhs.summary.id > rhs.summary.id;
                     });
    // The limit cuts only the items, not the warnings: with a limit of 0 the item list is empty,
    // but damaged packages are still reported.
    const std::size_t kept = std::min(limit, candidates.size());
    snapshot.items.reserve(kept);
    for (std::size_t index = 0; index < kept; ++index) {
        snapshot.items.push_back(std::move(candidates[index].summary));
    }
    return snapshot;
}

DashboardProjectSummary FileDashboardProjectCatalog::projectSummary(const fs::path& package) const {
    const fs::path documentPath = package / kDocumentFileName;
    // This check resolves links, so a document that leads out of the package is refused; the lstat
    // below also refuses a link that stays inside.
    if (!isContained(documentPath, package)) {
        throw DamagedPackage("document outside the package");
    }
    struct stat status {};
    if (::lstat(documentPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 1 || static_cast<std::uint64_t>(status.st_size) > kMaximumDocumentBytes) {
        throw DamagedPackage("no usable project.json");
    }
    // The safe read checks the same again on the file it opens, so a file swapped in meanwhile is
    // refused as well.
    const std::string bytes = support::readFileSafely(documentPath, package, kMaximumDocumentBytes);
    if (bytes.empty()) {
        throw DamagedPackage("empty project.json");
    }
    const DashboardProjectDocument document =
        DashboardProjectDocument::fromJSON(scene::LosslessJSONValueCodec::decode(bytes));

    // The folder name without its extension must equal the identifier in the document. A copy of
    // "abc.mirel" named "abc-2.mirel" still says "abc" inside and is refused, so it cannot appear
    // as a second project with the same identifier.
    const std::string folderIdentifier = package.stem().string();
    const bool accepted =
        document.schemaVersion.major == 1 &&
        document.schemaVersion.minor <= scene::SceneDocument::SchemaVersion::current().minor &&
        document.revision >= 0 &&
        scene::SceneProjectIdentity::isValidLibraryProjectID(folderIdentifier) &&
        scene::SceneProjectIdentity::isValidLibraryProjectID(document.projectID) &&
        folderIdentifier == document.projectID;
    if (!accepted) {
        throw DamagedPackage("unsupported or inconsistent document");
    }

    DashboardProjectSummary summary;
    summary.id = document.projectID;
    summary.name = document.metadata.name;
    summary.revision = document.revision;
    summary.updatedAt = document.metadata.updatedAt;
    summary.canvasWidth = document.canvas.width;
    summary.canvasHeight = document.canvas.height;
    // Runs only after the identifier and revision were accepted, because both become part of a
    // file name.
    summary.preview = previewReference(document.projectID, document.revision);
    summary.primaryDeviceID = document.primaryDeviceID();
    summary.sourceTemplateID = document.sourceTemplateID();
    summary.sourceSceneResourceID = document.sourceSceneResourceID();
    return summary;
}

std::optional<DashboardPreviewReference> FileDashboardProjectCatalog::previewReference(
    const std::string& projectID, std::int64_t revision) const {
    const std::string fileName = thumbnailFileName(projectID, revision);
    const fs::path location = thumbnailsDirectory_ / fileName;
    struct stat status {};
    // A missing thumbnail is no fault: the project is listed without a preview. stat follows links
    // here, and the containment check then refuses a target outside the thumbnails folder.
    if (::stat(location.c_str(), &status) != 0 || !isContained(location, thumbnailsDirectory_)) {
        return std::nullopt;
    }
    return DashboardPreviewReference{DashboardPreviewSource::projectThumbnail, projectID, fileName};
}

}  // namespace mirel::dashboard
