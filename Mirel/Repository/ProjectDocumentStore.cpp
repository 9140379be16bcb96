/*
 * Loads a project's scene document for a mutation and puts a new one in its place. Both paths find
 * the package through the layout from the project identifier and check it with lstat before
 * touching anything inside. The two public writers differ only in the test they hand to
 * replaceDocument, which stages, reads back, tests and commits. The store holds references and no
 * state of its own, so the layout and media check must outlive it.
 */
#include "Mirel/Repository/ProjectDocumentStore.h"

#include <sys/stat.h>

#include <cerrno>

#include "Mirel/Repository/ProjectLibraryLayout.h"
#include "Mirel/Repository/ProjectMediaFileCheck.h"
#include "Mirel/Repository/RepositoryFailures.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneDocumentCodec;

ProjectDocumentStore::ProjectDocumentStore(const ProjectLibraryLayout& layout,
                                           const ProjectMediaFileCheck& media)
    : layout_(layout), media_(media) {}

namespace {

// Reads the document file through the safe read; every refusal but a permission error is the
// "could not be updated safely" failure.
std::string readDocumentBytes(const fs::path& document, const fs::path& root) {
    try {
        std::string bytes =
            support::readFileSafely(document, root, ProjectDocumentStore::kMaximumDocumentBytes);
        // An empty file can be read without a failure, so it is refused here before the decoder
        // sees it.
        if (bytes.empty()) {
            throw RepositoryFailures::projectUpdateUnsafe();
        }
        return bytes;
    } catch (const support::SafeFileReadFailure& failure) {
        // Only an unreadable file with a system error keeps its cause: with EACCES the caller gets
        // a FileOperationFailure carrying that number, while an error number of 0 has nothing to
        // pass on and falls to the general refusal.
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::read, failure.path(),
                                                failure.errorNumber());
        }
        throw RepositoryFailures::projectUpdateUnsafe();
    }
}

}  // namespace

SceneDocument ProjectDocumentStore::loadProjectForMutation(std::string_view projectID,
                                                           std::stop_token stop) const {
    const fs::path package = layout_.packageURL(projectID);
    struct stat status {};
    // lstat describes the entry itself, so a symbolic link to a folder fails the S_ISDIR test
    // below instead of being followed. Only ENOENT means that the project is gone; other errors
    // keep their number.
    if (::lstat(package.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            throw RepositoryFailures::mutationProjectNotFound();
        }
        throw support::FileOperationFailure(support::FileOperationStep::inspect, package, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    const std::string bytes =
        readDocumentBytes(package / ProjectLibraryLayout::kDocumentFileName, layout_.rootURL());

    SceneDocument document;
    try {
        document = SceneDocumentCodec().decode(bytes);
    } catch (const ProjectOperationFailure& failure) {
        // The bare rethrow keeps the codec's own failure, so the caller can tell an unsupported
        // format from a damaged document. Every other decoding error becomes the general refusal.
        if (failure.code == ProjectOperationFailure::Code::unsupportedFormat) {
            throw;
        }
        throw RepositoryFailures::projectUpdateUnsafe();
    } catch (...) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    // Catches a valid document in the wrong package, such as one copied in from another project's
    // folder.
    if (document.projectID != projectID) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    // Runs last because it needs the decoded document, and outside the try, so its failures reach
    // the caller unchanged.
    media_.validateBackgroundAssetFiles(document, package, false, stop);
    return document;
}

void ProjectDocumentStore::writeProjectDocumentAtomically(const SceneDocument& document,
                                                          bool checksCancellation,
                                                          std::stop_token stop) const {
    const SceneDocumentCodec codec;
    replaceDocument(
        document, codec.encode(document),
        [&](const std::string& readBack) {
            // Comparing the decoded document also catches an encoding that does not round-trip,
            // which equal bytes would not show. A decoding error counts as a mismatch, so the
            // caller gets the unverified failure and not the codec's.
            try {
                return codec.decode(readBack) == document;
            } catch (...) {
                return false;
            }
        },
        checksCancellation, std::move(stop));
}

void ProjectDocumentStore::writeEncodedProjectDocumentAtomically(const SceneDocument& document,
                                                                 const std::string& encoded,
                                                                 bool checksCancellation,
                                                                 std::stop_token stop) const {
    // Here `document` supplies only the project identifier that locates the package; nothing
    // compares it with `encoded`, so the caller must pass a matching pair.
    replaceDocument(
        document, encoded, [&](const std::string& readBack) { return readBack == encoded; },
        checksCancellation, std::move(stop));
}

void ProjectDocumentStore::replaceDocument(const SceneDocument& document,
                                           const std::string& encoded,
                                           const std::function<bool(const std::string&)>& verified,
                                           bool checksCancellation, std::stop_token stop) const {
    const fs::path package = layout_.packageURL(document.projectID);
    const fs::path target = package / ProjectLibraryLayout::kDocumentFileName;

    // The package must be a real folder of the library: the temporary file is created in it.
    struct stat status {};
    if (::lstat(package.c_str(), &status) != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, package, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    const fs::path existing = package / ProjectLibraryLayout::kDocumentFileName;
    // A missing document passes, since lstat then fails; a symbolic link or folder under that name
    // is refused.
    if (::lstat(existing.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }

    support::StagedFileReplacement staged = support::StagedFileReplacement::stage(target, encoded);
    std::string readBack;
    try {
        // The read-back has the same size limit as loading, so an encoding of 67108865 bytes is
        // refused before it could replace a document that still loads.
        readBack = support::readFileSafely(staged.temporaryPath(), layout_.rootURL(),
                                           kMaximumDocumentBytes);
    } catch (const support::SafeFileReadFailure&) {
        throw RepositoryFailures::projectUpdateUnverified();
    }
    if (!verified(readBack)) {
        throw RepositoryFailures::projectUpdateUnverified();
    }
    // This is the last point at which a stop counts. None is checked after the commit, so a
    // replaced document is not reported as cancelled.
    if (checksCancellation) {
        support::throwIfCancelled(stop);
    }
    staged.commit();
}

std::string ProjectDocumentStore::documentFingerprint(const SceneDocument& document) {
    return encodedDocumentFingerprint(SceneDocumentCodec().encode(document));
}

// Hashes the bytes as given, so it matches documentFingerprint only for the codec's exact
// encoding; a caller that already holds it avoids encoding again.
std::string ProjectDocumentStore::encodedDocumentFingerprint(std::string_view encoded) {
    return support::sha256Hex(encoded);
}

}  // namespace mirel::repository
