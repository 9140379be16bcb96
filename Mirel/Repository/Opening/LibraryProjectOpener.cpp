#include "Mirel/Repository/Opening/LibraryProjectOpener.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Library/RequestReceipt.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/Migrations/LibraryProjectMigrating.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::OpenLibraryProjectRequest;
using scene::OpenLibraryProjectResult;
using scene::ProjectOperationFailure;
using scene::SceneDocument;

namespace {

struct EntryValues {
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::optional<fs::path> canonicalPath;
};

// Status without following a link at the path, and the canonical path when it resolves.
// A missing entry gives empty values; any other failure is thrown.
EntryValues entryValues(const fs::path& path) {
    EntryValues values;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return values;
        }
        throw support::FileOperationFailure(support::FileOperationStep::inspect, path, errno);
    }
    values.isDirectory = S_ISDIR(status.st_mode);
    values.isSymbolicLink = S_ISLNK(status.st_mode);
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        values.canonicalPath = fs::path(resolved);
    }
    return values;
}

// Device and inode of the entry; nothing when it cannot be read.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::make_pair(status.st_dev, status.st_ino);
}

bool existsFollowingLinks(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

scene::ProjectLibrarySummary summaryOf(const SceneDocument& document) {
    scene::ProjectLibrarySummary summary;
    summary.id = document.projectID;
    summary.name = document.metadata.name;
    summary.revision = document.revision;
    summary.createdAt = document.metadata.createdAt;
    summary.updatedAt = document.metadata.updatedAt;
    summary.canvasWidth = document.canvas.width;
    summary.canvasHeight = document.canvas.height;
    return summary;
}

}  // namespace

LibraryProjectOpener::LibraryProjectOpener(const ProjectLibraryLayout& layout,
                                           const ProjectLockManager& locks,
                                           const ProjectDocumentStore& documents,
                                           const ProjectMediaFileCheck& media)
    : layout_(layout), locks_(locks), documents_(documents), media_(media) {}

void LibraryProjectOpener::addMigration(LibraryProjectMigrating& migration) {
    migrations_.push_back(&migration);
}

void LibraryProjectOpener::setOpenedProjectSweep(OpenedProjectSweep sweep) {
    sweep_ = std::move(sweep);
}

OpenLibraryProjectResult LibraryProjectOpener::openLibraryProject(
    const OpenLibraryProjectRequest& request, std::stop_token stop) const {
    try {
        scene::ProjectRequestValidator::validateProjectID(request.projectID);
        if (request.expectedRevision && *request.expectedRevision < 0) {
            throw RepositoryFailures::invalidExpectedRevision();
        }
        support::throwIfCancelled(stop);
        std::optional<OpenLibraryProjectResult> result;
        std::optional<std::int64_t> recoveredFrom;
        // A project that cannot be written still opens for viewing, as it lies on disk; in a
        // library that cannot hold lock files, without the lock, writing nothing.
        const support::FileLock lock = locks_.lockProjectForMutation(
            request.projectID, stop, ProjectLockManager::UnwritableRecovery::deferred,
            &recoveredFrom);
        const bool viewingOnly = !lock.isHeld();
        // The caller saw the project before the lock's recovery finished a transaction that a
        // killed process left: it expected the project that recovery completed.
        OpenLibraryProjectRequest expected = request;
        if (recoveredFrom && expected.expectedRevision == *recoveredFrom) {
            expected.expectedRevision.reset();
        }
        result = openValidatedLibraryProject(expected, !viewingOnly, stop);
        // Only under a lock that still stands (see SupersededProjectMediaRemover).
        if (sweep_ && !viewingOnly && lock.stillNamesLockedFile()) {
            support::ignoringFailure("repository", "sweeping unreferenced media copies", [&] {
                sweep_(result->document, layout_.packageURL(request.projectID));
            });
        }
        return std::move(*result);
    } catch (...) {
        throw RepositoryFailureMapping::mappedOpeningFailure(std::current_exception());
    }
}

OpenLibraryProjectResult LibraryProjectOpener::openValidatedLibraryProject(
    const OpenLibraryProjectRequest& request, bool runsMigrations, std::stop_token stop) const {
    const fs::path package = layout_.packageURL(request.projectID);
    const EntryValues root = entryValues(layout_.rootURL());
    const EntryValues packageValues = entryValues(package);
    if (!packageValues.isDirectory || packageValues.isSymbolicLink || !root.isDirectory ||
        root.isSymbolicLink || !root.canonicalPath || !packageValues.canonicalPath) {
        if (existsFollowingLinks(package)) {
            throw RepositoryFailures::openValidationFailed();
        }
        throw RepositoryFailures::openProjectNotFound();
    }
    const fs::path canonicalRoot = *root.canonicalPath;
    const fs::path canonicalPackage = *packageValues.canonicalPath;
    // The package's parent must be the library root itself; two unreadable identities are not
    // the same folder.
    const auto parentIdentity = fileIdentity(canonicalPackage.parent_path());
    const auto rootIdentity = fileIdentity(canonicalRoot);
    if (!parentIdentity || !rootIdentity || *parentIdentity != *rootIdentity) {
        throw RepositoryFailures::openValidationFailed();
    }
    support::throwIfCancelled(stop);

    const fs::path documentURL = canonicalPackage / ProjectLibraryLayout::kDocumentFileName;
    std::string bytes;
    try {
        bytes = support::readFileSafely(documentURL, canonicalRoot,
                                        ProjectDocumentStore::kMaximumDocumentBytes);
    } catch (const support::SafeFileReadFailure& failure) {
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::read, failure.path(),
                                                failure.errorNumber());
        }
        throw RepositoryFailures::openValidationFailed();
    }
    if (bytes.empty()) {
        throw RepositoryFailures::openValidationFailed();
    }
    support::throwIfCancelled(stop);

    SceneDocument document;
    try {
        document = scene::SceneDocumentCodec().decode(bytes);
    } catch (const ProjectOperationFailure& failure) {
        if (failure.code == ProjectOperationFailure::Code::unsupportedFormat) {
            throw;
        }
        throw RepositoryFailures::openValidationFailed();
    } catch (...) {
        throw RepositoryFailures::openValidationFailed();
    }

    if (document.projectID != request.projectID ||
        document.projectID != canonicalPackage.stem().string()) {
        throw RepositoryFailures::openIdentityMismatch();
    }
    if (request.expectedRevision && *request.expectedRevision != document.revision) {
        throw RepositoryFailures::openRevisionConflict(document.revision);
    }
    // An open hands the document it read to the store with its encoding, so that the first
    // change starts where every later one does: nothing to decode, nothing to encode for the
    // receipt's previous document, an encoding to make the changed one's from. The encoding runs
    // on this thread (whose memory the change's own encoding then reuses) while the media files
    // are checked on another.
    //
    // A media file that is missing or changed does not refuse the project: it opens, and the
    // editors show the screen, background or track whose file is gone as missing. The open looks
    // at each file's presence, size and type only and never waits for a digest: a copy of a few
    // gigabytes would hold the person back for seconds. Its bytes are judged in the background by
    // the workspace's own check (which marks a changed copy as missing), and by every export and
    // preview before it uses the copy.
    std::optional<std::string> encoding;
    std::vector<std::string> unavailable;
    if (runsMigrations) {
        BackgroundTask<void> mediaCheck([&] {
            unavailable = media_.unavailableMediaFiles(document, canonicalPackage, false, stop);
        });
        try {
            encoding = scene::SceneDocumentCodec().encode(document);
        } catch (...) {
            // Left to the first change, which reports the failure if it meets it again.
        }
        mediaCheck.get();
    } else {
        unavailable = media_.unavailableMediaFiles(document, canonicalPackage, false, stop);
    }
    for (const std::string& path : unavailable) {
        support::log(support::LogLevel::warning, "repository",
                     "opening " + document.projectID + " without its missing " + path);
    }
    support::throwIfCancelled(stop);

    bool migrated = false;
    if (runsMigrations) {
        for (LibraryProjectMigrating* migration : migrations_) {
            if (auto next = migration->migratedDocument(document, stop)) {
                documents_.writeProjectDocumentAtomically(
                    *next, ProjectDocumentStore::CancellationPoint::beforeRename, stop);
                document = std::move(*next);
                migrated = true;
            }
        }
    }
    // A migration's write is remembered by the store itself; a snapshot read leaves the store as
    // it is.
    if (runsMigrations && !migrated) {
        documents_.rememberReadDocument(std::move(bytes), document, std::move(encoding));
    }

    OpenLibraryProjectResult result;
    result.summary = summaryOf(document);
    result.document = std::move(document);
    result.projectURL = FileURL::fileURLText(canonicalPackage, true);
    return result;
}

bool LibraryProjectOpener::isLocallyCreatedBlankProject(const SceneDocument& document) const {
    try {
        const fs::path receipt = ProjectLibraryLayout::standardized(
            layout_.rootURL() / ProjectLibraryLayout::kLegacyRequestReceiptsFolder /
            (document.projectID + ".json"));
        if (!ProjectLibraryLayout::isDescendant(receipt, layout_.rootURL())) {
            return false;
        }
        const std::string bytes = support::readFileSafely(
            receipt, layout_.rootURL(), RequestReceiptStore::kMaximumReceiptBytes);
        if (bytes.empty()) {
            return false;
        }
        const RequestReceipt decoded =
            RequestReceipt::fromJSON(scene::LosslessJSONValueCodec::decode(bytes));
        const auto& legacy = SceneDocument::Canvas::legacyWorkspaceDefault();
        return decoded.kind == RequestKind::createBlank &&
               decoded.result.summary.id == document.projectID &&
               decoded.result.summary.canvasWidth == legacy.width &&
               decoded.result.summary.canvasHeight == legacy.height;
    } catch (...) {
        return false;
    }
}

}  // namespace mirel::repository
