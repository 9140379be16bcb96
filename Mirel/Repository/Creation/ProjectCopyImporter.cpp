#include "Mirel/Repository/Creation/ProjectCopyImporter.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/Creation/ExternalProjectResourcePreflighter.h"
#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Creation/ProjectCreationSupport.h"
#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/MediaImport/ImportedFilePreparer.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::SceneDocument;
using scene::SceneDocumentCodec;

ProjectCopyImporter::ProjectCopyImporter(const ProjectLibraryLayout& layout,
                                         const ProjectLockManager& locks,
                                         const RequestReceiptStore& receipts,
                                         const ProjectMediaFileCheck& media,
                                         const StagedPackageCreator& creator,
                                         std::int64_t deferredCopyBytes)
    : layout_(layout),
      locks_(locks),
      receipts_(receipts),
      media_(media),
      creator_(creator),
      deferredCopyBytes_(deferredCopyBytes) {}

// The source as the preflight authorized it: the package, its document's bytes and digest, and
// the decoded document.
struct ProjectCopyImporter::AuthorizedSource {
    fs::path package;
    std::string bytes;
    std::string digest;
    SceneDocument document;
};

ProjectCopyImporter::AuthorizedSource ProjectCopyImporter::authorizedSource(
    const scene::ImportMirelProjectCopyPersistenceRequest& persistence,
    bool keepsChangedOwnPackage) const {
    AuthorizedSource source;
    source.package = SourcePackageReader::resolvedLocation(
        SourcePackageReader::pathFromFileURL(persistence.request.sourceURL));
    SourcePackageReader::validateSourcePackage(source.package);
    source.bytes = SourcePackageReader::readSourceDocument(source.package);
    source.digest = support::sha256Hex(source.bytes);
    if (source.digest != persistence.expectedSourceDocumentSHA256) {
        // Saved by its workspace or the agent since the preflight: its own package opens as it
        // lies now, as its card opens it; anything else, or a document that no longer reads as
        // a project, is refused as changed.
        if (keepsChangedOwnPackage) {
            try {
                source.document = SceneDocumentCodec().decode(
                    source.bytes, SceneDocumentCodec::IdentityContext::libraryProject);
            } catch (...) {
                throw ProjectCreationFailures::sourceChangedAfterAuthorization();
            }
            if (isOwnLibraryPackage(source)) {
                return source;
            }
        }
        throw ProjectCreationFailures::sourceChangedAfterAuthorization();
    }
    source.document = SceneDocumentCodec().decode(
        source.bytes, SceneDocumentCodec::IdentityContext::libraryProject);
    if (ExternalProjectResourcePreflighter::deviceIDs(source.document) !=
        persistence.authorizedDeviceIDs) {
        throw ProjectCreationFailures::sourceChangedAfterAuthorization();
    }
    return source;
}

bool ProjectCopyImporter::isInLibraryRoot(const AuthorizedSource& source) const {
    // Compared with links resolved on both sides, as the source location is.
    return source.package.parent_path() == SourcePackageReader::resolvedLocation(layout_.rootURL());
}

bool ProjectCopyImporter::isOwnLibraryPackage(const AuthorizedSource& source) const {
    // Exactly "<projectID>.mirel", the name its card and its opener look for: the extension in
    // another case is another folder.
    return isInLibraryRoot(source) &&
           source.package.filename().string() ==
               source.document.projectID + std::string(ProjectLibraryLayout::kPackageExtension);
}

std::optional<ProjectCreationResult> ProjectCopyImporter::libraryPackageInPlace(
    const AuthorizedSource& source, const std::string& requestID) const {
    // A package of the library under another folder name than its project's (renamed in a file
    // manager, or a duplicate of another package) is not that project's package: everything that
    // opens, saves or lists a project finds it by "<projectID>.mirel", so it is copied in as a
    // package from elsewhere is, its own folder left as it is.
    if (!isOwnLibraryPackage(source)) {
        return std::nullopt;
    }
    // It opens as it does from the dashboard: a missing or changed media file is shown as
    // missing in the workspace, whose own check judges the copies' bytes in the background.
    ProjectCreationResult existing =
        ProjectCreationSupport::createdProjectResult(source.document, requestID);
    existing.previousRevision = source.document.revision;
    existing.changed = false;
    existing.createdNewCopy = false;
    return existing;
}

ProjectCreationResult ProjectCopyImporter::importProjectCopy(
    const scene::ImportMirelProjectCopyPersistenceRequest& request, std::stop_token stop) {
    try {
        scene::ProjectRequestValidator::validateRequestID(request.request.requestID);
        support::throwIfCancelled(stop);
        // A package of the library opens in place and writes nothing, so it takes no request
        // lock: a library that cannot hold one (a read-only mount, a ".locks" that is no folder)
        // opens it for viewing as its card does.
        const AuthorizedSource source = authorizedSource(request, true);
        if (auto existing = libraryPackageInPlace(source, request.request.requestID)) {
            return std::move(*existing);
        }
        std::optional<ProjectCreationResult> outcome;
        bool locked = false;
        try {
            locks_.withRequestLock(request.request.requestID, stop, [&] {
                locked = true;
                outcome = importWhileLocked(request, stop);
            });
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (...) {
            // A library that cannot hold lock files cannot take a copy either. A renamed package
            // of that library says so rather than blaming the location's permissions; a lock
            // that fails for another reason in a library that can be written keeps its failure.
            if (!locked && isInLibraryRoot(source) && !stop.stop_requested() &&
                !ProjectLockManager::canHoldLockFiles(layout_.rootURL())) {
                throw ProjectCreationFailures::renamedLibraryPackageNotCopied();
            }
            throw;
        }
        return std::move(*outcome);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

ProjectCreationResult ProjectCopyImporter::importWhileLocked(
    const scene::ImportMirelProjectCopyPersistenceRequest& persistence,
    std::stop_token stop) const {
    const scene::ImportMirelProjectCopyRequest& request = persistence.request;
    support::throwIfCancelled(stop);
    AuthorizedSource authorized = authorizedSource(persistence);
    const fs::path& source = authorized.package;
    const std::string& sourceDigest = authorized.digest;
    SceneDocument& document = authorized.document;
    const SceneDocumentCodec codec;
    // Moved into its place meanwhile: reported as that project, as above.
    if (auto existing = libraryPackageInPlace(authorized, request.requestID)) {
        return std::move(*existing);
    }

    // A copy takes every media file along that is in place; one that is missing, unreadable or
    // not what its record claims stays missing in the copy, which opens with it listed as
    // missing, as the package would open from the library.
    const std::vector<std::string> missing =
        media_.unavailableMediaFiles(document, source, false, stop);
    const std::string sourceProjectID = document.projectID;
    const std::string name = scene::ProjectRequestValidator::validatedName(
        request.requestedName ? *request.requestedName : document.metadata.name);
    const auto timestamp = support::nowWholeSeconds();
    document.projectID = ProjectCreationSupport::newLibraryProjectID();
    layout_.packageURL(document.projectID);
    const SceneDocument::SchemaVersion& current = SceneDocument::SchemaVersion::current();
    document.schemaVersion.major = current.major;
    document.schemaVersion.minor = current.minor;
    document.revision = 0;
    document.metadata.name = name;
    document.metadata.createdAt = timestamp;
    document.metadata.updatedAt = timestamp;
    const std::vector<StagedFile> files =
        ImportedFilePreparer::prepareImportedFiles(document, source, stop, &missing);
    // Big media copies, which a bad copy leaves missing rather than failing the import, are
    // finished after the package is in place; everything else is copied before.
    std::vector<StagedFile> copiedNow;
    std::vector<StagedFile> deferred;
    for (const StagedFile& file : files) {
        struct stat status {};
        const bool isBig = ::stat(file.source.c_str(), &status) == 0 &&
                           static_cast<std::int64_t>(status.st_size) >= deferredCopyBytes_;
        (isBig && file.onMismatch == StagedFileMismatch::leftOut ? deferred : copiedNow)
            .push_back(file);
    }

    JSONObject identity;
    identity.set("sourceProjectID", sourceProjectID);
    identity.set("sourceDocumentSHA256", sourceDigest);
    if (request.requestedName) {
        identity.set("requestedName", *request.requestedName);
    }
    identity.set("assets", ProjectCreationSupport::assetSnapshots(files));
    const std::string fingerprint =
        RequestReceiptStore::fingerprint(RequestKind::importCopy, JSONValue(identity));

    return receipts_.performReceiptedCreation(
        request.requestID, RequestKind::importCopy, fingerprint,
        [&] {
            codec.validate(document, SceneDocumentCodec::IdentityContext::libraryProject);
            return ProjectCreationSupport::createdProjectResult(document, request.requestID);
        },
        [&] {
            if (deferred.empty()) {
                creator_.commit(document, copiedNow, stop);
                support::PerformanceTrace::mark("import.copies.placed");
                return;
            }
            // The job's holder is locked before the package appears with its record of the
            // copies still to be made, so that no open takes them for a killed import's.
            DeferredImportCopyJob job = creator_.deferredCopyJob(
                layout_.packageURL(document.projectID), document.projectID, deferred, stop);
            try {
                creator_.commit(document, copiedNow, stop, deferred, job.holder);
            } catch (...) {
                std::error_code ignored;
                fs::remove_all(job.staging, ignored);
                throw;
            }
            try {
                DeferredImportCopies::shared().start(std::move(job));
            } catch (...) {
                // The project is in the library and opens; its record keeps the copies that
                // could not be started for its next open to finish.
            }
        });
}

}  // namespace mirel::repository
