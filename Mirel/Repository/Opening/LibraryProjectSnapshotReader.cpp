#include "Mirel/Repository/Opening/LibraryProjectSnapshotReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLibrarySnapshotLock.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Opening/LibraryProjectOpener.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;

namespace {

constexpr const char* kLeaseExtension = ".lease";

// The snapshot's private folder and the lease that marks it as in use.
class SnapshotCopy final : public LibraryProjectSnapshotLifetime {
public:
    SnapshotCopy(fs::path folder, fs::path leaseFile, support::FileLock lease)
        : folder_(std::move(folder)), leaseFile_(std::move(leaseFile)), lease_(std::move(lease)) {}
    ~SnapshotCopy() override {
        // Each linked media file loses its second name with its digest kept: the unlink moves
        // only the file's status-change time, and the package's copy is not read again for it.
        for (const fs::path& file : linkedFiles_) {
            support::ignoringFailure("repository", "removing a snapshot's media link", [&] {
                support::FileDigestCache::shared().keepingDigestAcrossLinkChange(
                    file, [&] { ::unlink(file.c_str()); });
            });
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        ::unlink(leaseFile_.c_str());
    }
    SnapshotCopy(const SnapshotCopy&) = delete;
    SnapshotCopy& operator=(const SnapshotCopy&) = delete;

    const fs::path& folder() const { return folder_; }
    void addLinkedFile(fs::path file) { linkedFiles_.push_back(std::move(file)); }

private:
    fs::path folder_;
    std::vector<fs::path> linkedFiles_;
    fs::path leaseFile_;
    support::FileLock lease_;
};

// Removes the files of a snapshot left behind that share their bytes with a package's copy (a
// hard link), each with its digest kept: the unlink moves only the copy's status-change time, so
// the copy is not read again for it. Folders that are symbolic links are not followed.
void unlinkSharedMediaFiles(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        return;
    }
    std::vector<fs::path> shared;
    for (fs::recursive_directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        struct stat status {};
        if (::lstat(entries->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_nlink > 1) {
            shared.push_back(entries->path());
        }
    }
    for (const fs::path& file : shared) {
        support::ignoringFailure("repository", "removing a left snapshot's media link", [&] {
            support::FileDigestCache::shared().keepingDigestAcrossLinkChange(
                file, [&] { ::unlink(file.c_str()); });
        });
    }
}

void requireCreated(int result, const fs::path& path) {
    if (result != 0 && errno != EEXIST) {
        throw support::FileOperationFailure(support::FileOperationStep::createDirectory, path,
                                            errno);
    }
}

// Gives `destination` the content of the package file `source`: a hard link when the file system
// allows one (the content then outlives the package's name for it), a copy otherwise. A file
// that is missing (or is no regular file) is left out: the copy then lacks it as the package
// does, and whoever reads the copy reports that file as missing. True when it made a hard link,
// whose digest the shared cache keeps across the link (a link moves the file's status-change
// time, which is part of the cache's key).
bool placeMediaFile(const fs::path& source, const fs::path& destination) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (error) {
        throw support::FileOperationFailure(support::FileOperationStep::createDirectory,
                                            destination.parent_path(), error.value());
    }
    bool linked = false;
    int linkError = 0;
    support::FileDigestCache::shared().keepingDigestAcrossLinkChange(source, [&] {
        linked = ::link(source.c_str(), destination.c_str()) == 0;
        linkError = linked ? 0 : errno;
    });
    if (linked) {
        return true;
    }
    if (linkError == EEXIST) {
        return false;
    }
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    if (error) {
        throw support::FileOperationFailure(support::FileOperationStep::write, destination,
                                            error.value());
    }
    return false;
}

// Every package-relative media path the document names.
std::set<std::string> mediaPaths(const SceneDocument& document) {
    std::set<std::string> paths;
    for (const auto& record : scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        paths.insert(record.relativePath);
    }
    for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(document)) {
        paths.insert(record.relativePath);
    }
    return paths;
}

}  // namespace

LibraryProjectSnapshotReader::LibraryProjectSnapshotReader(const ProjectLibraryLayout& layout,
                                                           const LibraryProjectOpener& opener)
    : layout_(layout), opener_(opener) {}

ProjectOperationFailure LibraryProjectSnapshotReader::snapshotLockFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::projectLibraryUnavailable,
        "Mirel could not take a consistent copy of this project.", true, true, std::nullopt,
        "Wait for other changes to the project to finish and try again.");
}

LibraryProjectSnapshot LibraryProjectSnapshotReader::readLibraryProjectSnapshot(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    try {
        scene::ProjectRequestValidator::validateProjectID(request.projectID);
        if (request.expectedRevision && *request.expectedRevision < 0) {
            throw RepositoryFailures::invalidExpectedRevision();
        }
        support::throwIfCancelled(stop);
        removeOrphanedSnapshots();

        std::unique_ptr<ProjectLibrarySnapshotLock> lock =
            ProjectLibrarySnapshotLock::acquire(layout_.projectLockFile(request.projectID), stop);
        if (!lock) {
            throw snapshotLockFailure();
        }
        LibraryProjectSnapshot snapshot;
        snapshot.project = opener_.openValidatedLibraryProject(request, false, stop);

        // The lease is created and locked before its folder exists, so a folder whose lease is
        // free is never one that is still being filled.
        const fs::path snapshots = layout_.rootURL() / kSnapshotsFolder;
        support::preparePrivateDirectory(snapshots);
        const std::string name = support::makeLowercaseUUIDString();
        const fs::path leaseFile = snapshots / (name + kLeaseExtension);
        auto copy = std::make_shared<SnapshotCopy>(snapshots / name, leaseFile,
                                                   support::FileLock::acquireExclusive(leaseFile));
        requireCreated(::mkdir(copy->folder().c_str(), 0700), copy->folder());

        const fs::path package = layout_.packageURL(request.projectID);
        for (const std::string& relativePath : mediaPaths(snapshot.project.document)) {
            support::throwIfCancelled(stop);
            if (!ProjectLibraryLayout::isSafeRelativePath(relativePath)) {
                throw RepositoryFailures::openValidationFailed();
            }
            if (placeMediaFile(package / relativePath, copy->folder() / relativePath)) {
                copy->addLinkedFile(copy->folder() / relativePath);
            }
        }
        support::writeFileAtomically(copy->folder() / ProjectLibraryLayout::kDocumentFileName,
                                     scene::SceneDocumentCodec().encode(snapshot.project.document),
                                     0600);
        lock.reset();

        snapshot.contentRoot = copy->folder();
        snapshot.lifetime = std::move(copy);
        return snapshot;
    } catch (...) {
        throw RepositoryFailureMapping::mappedOpeningFailure(std::current_exception());
    }
}

void LibraryProjectSnapshotReader::removeOrphanedSnapshots() const {
    const fs::path snapshots = layout_.rootURL() / kSnapshotsFolder;
    if (!support::isRealDirectoryOwnedByUser(snapshots)) {
        return;
    }
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator entries(snapshots, error), end; !error && entries != end;
         entries.increment(error)) {
        const fs::path lease = entries->path();
        if (lease.extension() != kLeaseExtension) {
            continue;
        }
        std::error_code timeError;
        const auto modified = fs::last_write_time(lease, timeError);
        if (timeError || now - modified < kOrphanAge) {
            continue;
        }
        try {
            auto held = support::FileLock::tryAcquireExclusive(lease);
            if (!held) {
                continue;
            }
            const fs::path folder = snapshots / lease.stem();
            unlinkSharedMediaFiles(folder);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            ::unlink(lease.c_str());
        } catch (...) {
            continue;
        }
    }
}

}  // namespace mirel::repository
