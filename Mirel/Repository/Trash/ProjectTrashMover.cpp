/*
 * Carries out a trash request so that repeating it after a crash or a lost answer does no harm.
 * moveProjectToTrash takes both locks, asks replayedDeletion whether an earlier run already did
 * the work, and otherwise lets validatedDocument check the package before anything is written. A
 * pending receipt is stored before the move and rewritten as committed after it. Receipt state and
 * presence of the package together tell a later run how far the earlier one came, so the order of
 * receipt, move and second receipt must stay.
 */
#include "Mirel/Repository/Trash/ProjectTrashMover.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Repository/Trash/DeletionReceipt.h"
#include "Mirel/Repository/Trash/ProjectTrashing.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::LosslessJSONValueCodec;
using scene::MoveProjectToTrashRequest;
using scene::ProjectDeletionResult;
using scene::SceneDocument;

// Keeps references only; all four collaborators must outlive the mover.
ProjectTrashMover::ProjectTrashMover(const ProjectLibraryLayout& layout,
                                     const ProjectLockManager& locks,
                                     const RequestReceiptStore& receipts, ProjectTrashing& trash)
    : layout_(layout), locks_(locks), receipts_(receipts), trash_(trash) {}

namespace {

void writeReceipt(const DeletionReceipt& receipt, const fs::path& url) {
    support::writeFileAtomically(url, LosslessJSONValueCodec::encode(receipt.toJSON(), true));
}

// A matching receipt of this request, or request_id_reused.
DeletionReceipt matchingReceipt(const RequestReceiptStore& receipts, const fs::path& url,
                                std::string_view requestID, std::string_view fingerprint) {
    DeletionReceipt receipt;
    try {
        receipt = DeletionReceipt::fromJSON(
            LosslessJSONValueCodec::decode(receipts.requestReceiptData(url)));
    } catch (...) {
        throw RepositoryFailures::requestIDReused();
    }
    if (receipt.result.requestID != requestID || receipt.fingerprint != fingerprint) {
        throw RepositoryFailures::requestIDReused();
    }
    return receipt;
}

}  // namespace

fs::path ProjectTrashMover::deletionReceiptURL(std::string_view requestID) const {
    return RequestStorage::requestDirectory(layout_,
                                            ProjectLibraryLayout::kDeletionReceiptsFolder) /
           RequestStorage::requestFileName(requestID, ".json");
}

// Returns the stored result when the work is already done, and nothing when the caller should go
// on with the move. A receipt that belongs to other input throws.
std::optional<ProjectDeletionResult> ProjectTrashMover::replayedDeletion(
    std::string_view requestID, std::string_view fingerprint, const fs::path& package) const {
    const bool packageGone = !RequestReceiptStore::exists(package);
    const fs::path url = deletionReceiptURL(requestID);
    if (RequestReceiptStore::exists(url)) {
        DeletionReceipt receipt = matchingReceipt(receipts_, url, requestID, fingerprint);
        // Pending with the package gone means the move happened but the commit was not recorded,
        // so the result stands. Pending with the package still there means the move did not
        // happen, and it runs again. A committed receipt replays even if a package is back at that
        // path.
        if (receipt.state == RequestReceiptState::committed || packageGone) {
            return receipt.result;
        }
        return std::nullopt;
    }
    // Reached only without a receipt at the current place. Several older receipts may exist for
    // one identifier, and a single one that does not match refuses the request.
    std::vector<ProjectDeletionResult> collected;
    for (const fs::path& candidate : receipts_.legacyReceiptURLs(
             ProjectLibraryLayout::kLegacyDeletionReceiptsFolder, requestID)) {
        if (!RequestReceiptStore::exists(candidate)) {
            continue;
        }
        DeletionReceipt receipt = matchingReceipt(receipts_, candidate, requestID, fingerprint);
        if (receipt.state == RequestReceiptState::committed || packageGone) {
            collected.push_back(std::move(receipt.result));
        }
    }
    if (collected.empty()) {
        return std::nullopt;
    }
    // Older receipts that count must all tell the same result; if two differ, none can be chosen
    // as the answer.
    for (const ProjectDeletionResult& result : collected) {
        if (!(result == collected.front())) {
            throw RepositoryFailures::requestIDReused();
        }
    }
    return collected.front();
}

SceneDocument ProjectTrashMover::validatedDocument(const fs::path& package,
                                                   const MoveProjectToTrashRequest& request) const {
    struct stat status {};
    if (::lstat(package.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            throw RepositoryFailures::openProjectNotFound();
        }
        throw support::FileOperationFailure(support::FileOperationStep::inspect, package, errno);
    }
    // A link that leads nowhere counts as nothing at the package path, as it does when opening.
    struct stat target {};
    // errno is read only after stat has failed, so it belongs to that call. A link with an
    // existing target passes here and is refused below, because its lstat mode is not a folder.
    if (S_ISLNK(status.st_mode) && ::stat(package.c_str(), &target) != 0 && errno == ENOENT) {
        throw RepositoryFailures::openProjectNotFound();
    }
    const fs::path expected = layout_.packageURL(request.projectID);
    // The move takes whatever lies at this path, so it must be a real folder, at the place the
    // layout gives this project, inside the library root.
    if (!S_ISDIR(status.st_mode) ||
        ProjectLibraryLayout::standardized(package) !=
            ProjectLibraryLayout::standardized(expected) ||
        !ProjectLibraryLayout::isDescendant(package, layout_.rootURL())) {
        throw RepositoryFailures::trashPackageUnsafe();
    }
    std::string bytes;
    try {
        bytes =
            support::readFileSafely(package / ProjectLibraryLayout::kDocumentFileName,
                                    layout_.rootURL(), ProjectDocumentStore::kMaximumDocumentBytes);
    } catch (const support::SafeFileReadFailure& failure) {
        // A system error keeps its number for the failure mapping; other refusals of the reader
        // become an unsafe document.
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::read, failure.path(),
                                                failure.errorNumber());
        }
        throw RepositoryFailures::trashDocumentUnsafe();
    }
    if (bytes.empty()) {
        throw RepositoryFailures::trashDocumentUnsafe();
    }
    SceneDocument document = scene::SceneDocumentCodec().decode(bytes);
    // Identity comes before revision, since a revision number says nothing about a different
    // project.
    if (document.projectID != request.projectID) {
        throw RepositoryFailures::trashIdentityMismatch();
    }
    // The match is exact: with 7 expected and 8 on disk, the conflict reports 8.
    if (document.revision != request.expectedRevision) {
        throw RepositoryFailures::trashRevisionConflict(document.revision);
    }
    return document;
}

ProjectDeletionResult ProjectTrashMover::moveProjectToTrash(
    const MoveProjectToTrashRequest& request, std::stop_token stop) const {
    try {
        // Validation precedes the locks, so an invalid request neither waits nor touches a file.
        const MoveProjectToTrashRequest valid = scene::ProjectRequestValidator::validated(request);
        std::optional<ProjectDeletionResult> outcome;
        locks_.withRequestLock(valid.requestID, stop, [&] {
            locks_.withProjectMutationLock(valid.projectID, stop, [&] {
                // Waiting for the locks can take time, so a stop requested meanwhile is noticed
                // before any work.
                support::throwIfCancelled(stop);
                JSONObject identity;
                // The fingerprint covers revision and project; the request identifier is compared
                // separately in matchingReceipt.
                identity.set("expectedRevision", JSONValue::integer(valid.expectedRevision));
                identity.set("projectID", valid.projectID);
                const std::string fingerprint =
                    RequestReceiptStore::fingerprint(RequestKind::moveToTrash, identity);
                const fs::path receiptURL = deletionReceiptURL(valid.requestID);
                const fs::path package = layout_.packageURL(valid.projectID);
                // Replay has to come before validation: after a finished move the package is gone,
                // and validation would report a missing project.
                if (auto replayed = replayedDeletion(valid.requestID, fingerprint, package)) {
                    outcome = std::move(*replayed);
                    return;
                }
                const SceneDocument document = validatedDocument(package, valid);
                DeletionReceipt receipt;
                receipt.fingerprint = fingerprint;
                receipt.state = RequestReceiptState::pending;
                receipt.result.projectID = document.projectID;
                receipt.result.deletedRevision = document.revision;
                receipt.result.requestID = valid.requestID;
                // The result already describes the finished move while the receipt is pending,
                // because a replay may have to return it from this first version.
                receipt.result.movedToTrash = true;
                receipt.result.changed = true;
                writeReceipt(receipt, receiptURL);
                // Last point where a stop takes effect. It leaves a pending receipt beside an
                // untouched package, which a repeated request treats as work still to do; a failed
                // move that leaves the package in place is picked up the same way.
                support::throwIfCancelled(stop);
                trash_.moveToTrash(package);
                receipt.state = RequestReceiptState::committed;
                try {
                    writeReceipt(receipt, receiptURL);
                } catch (...) {
                    // The package is in the trash; a pending receipt without its package replays.
                }
                outcome = receipt.result;
            });
        });
        // Both normal ways out of the inner body fill the outcome, by replay or by the move; every
        // other way out throws.
        return std::move(*outcome);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

}  // namespace mirel::repository
