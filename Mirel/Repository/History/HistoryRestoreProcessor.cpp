/*
 * Replaces a project's current document with a snapshot from its history, written as a new
 * revision rather than by moving the number back. The request is checked first, then the mutation
 * lock is taken and held while the document is loaded, compared, staged, committed and cleaned up
 * after. The snapshot is validated against the loaded state, and one that changes nothing ends the
 * work before a write. Lock and file stamp are checked again just before the commit, because both
 * can have changed since the load. Failures leave through one mapping step at the end.
 */
#include "Mirel/Repository/History/HistoryRestoreProcessor.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using Code = ProjectOperationFailure::Code;

namespace {

std::chrono::system_clock::time_point wholeSeconds(std::chrono::system_clock::time_point time) {
    // Floor rounds toward the earlier second, so 10.9 s becomes 10 s; times before the epoch also
    // go down, not toward zero.
    return std::chrono::floor<std::chrono::seconds>(time);
}

}  // namespace

// The collaborators are kept as references, so they must outlive the processor; only the clock is
// owned.
HistoryRestoreProcessor::HistoryRestoreProcessor(const ProjectLibraryLayout& layout,
                                                 const ProjectLockManager& locks,
                                                 const ProjectDocumentStore& documents,
                                                 const ProjectMediaFileCheck& media,
                                                 const SupersededProjectMediaRemover& remover,
                                                 Clock clock)
    : layout_(layout),
      locks_(locks),
      documents_(documents),
      media_(media),
      remover_(remover),
      clock_(std::move(clock)) {}

ProjectOperationFailure HistoryRestoreProcessor::invalidSnapshotFailure() {
    return ProjectOperationFailure(Code::projectUnreadable,
                                   "The selected History snapshot is invalid.", false, true,
                                   std::nullopt, "Reload the project before using History.");
}

ProjectOperationFailure HistoryRestoreProcessor::invalidExpectedRevisionFailure() {
    return ProjectOperationFailure(
        Code::revisionConflict, "The selected project revision is invalid.", true, true,
        std::nullopt, "Reload the Dashboard and choose the project again.");
}

// The one failure here that carries a revision; the others pass nullopt.
ProjectOperationFailure HistoryRestoreProcessor::changedBeforeRestoreFailure(
    std::int64_t currentRevision) {
    return ProjectOperationFailure(
        Code::revisionConflict, "The project changed before History could restore it.", true, true,
        currentRevision, "Reload History and try the action again.");
}

ProjectOperationFailure HistoryRestoreProcessor::revisionExhaustedFailure() {
    return ProjectOperationFailure(Code::projectUnreadable,
                                   "The project revision can no longer advance.", false, true,
                                   std::nullopt, "Create a copy of the project.");
}

void HistoryRestoreProcessor::validateHistoryTarget(const SceneDocument& target,
                                                    const std::string& projectID,
                                                    const fs::path& package,
                                                    std::stop_token stop) const {
    try {
        if (target.projectID != projectID) {
            throw invalidSnapshotFailure();
        }
        // The encoded bytes are dropped: the call is made for its exceptions, which show that the
        // snapshot cannot be written as a document.
        scene::SceneDocumentCodec().encode(target);
        scene::SceneBackgroundAssetProjection::validateDeviceScreenReferences(target);
        // A restore only changes which files the document names; it copies none. A file the
        // restored state names that is missing or changed (one chosen again since, or lost from
        // the package) stays so and is shown as missing, as when the project opens with it, so
        // that History can always go back past it. The records' own rules still hold.
        for (const std::string& path : media_.unavailableMediaFiles(target, package, true, stop)) {
            support::log(
                support::LogLevel::warning, "repository",
                "restoring History of " + projectID + " without its missing or changed " + path);
        }
    } catch (const support::OperationCancelled&) {
        // Must stand before the catch-all, which would otherwise report a cancelled restore as an
        // invalid snapshot.
        throw;
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        throw invalidSnapshotFailure();
    }
}

SceneHistoryRestoreCommit HistoryRestoreProcessor::restoreSceneHistory(
    const RestoreSceneHistoryRequest& request, std::stop_token stop) {
    try {
        scene::ProjectRequestValidator::validateProjectID(request.projectID);
        // Zero is accepted. The request checks come before the lock, so a malformed request never
        // waits for it.
        if (request.expectedRevision < 0) {
            throw invalidExpectedRevisionFailure();
        }
        scene::ProjectRequestValidator::validateRequestID(request.requestID);
        std::optional<SceneHistoryRestoreCommit> commit;
        // Declared outside the lambda, so the staged file and the fingerprint task are gone before
        // the lock is released.
        const support::FileLock lock = locks_.lockProjectForMutation(request.projectID, stop);
        // The lambda gives the unchanged case an early return; both normal exits fill `commit`,
        // and every other exit throws.
        [&] {
            support::throwIfCancelled(stop);
            const fs::path package =
                ProjectLibraryLayout::standardized(layout_.packageURL(request.projectID));
            const LoadedProjectDocument loaded =
                documents_.loadProjectForMutationWithFingerprint(request.projectID, stop);
            const SceneDocument& current = loaded.document;
            // With 7 expected and 8 on disk, the restore is refused and the failure reports 8.
            if (current.revision != request.expectedRevision) {
                throw changedBeforeRestoreFailure(current.revision);
            }
            validateHistoryTarget(request.targetDocument, request.projectID, package, stop);

            // The two fields that a restore sets itself are copied from the current document, so
            // the comparison sees only real content. A snapshot taken at revision 3 can therefore
            // equal the project at revision 7, and the result then stays at 7.
            SceneDocument probe = request.targetDocument;
            probe.revision = current.revision;
            probe.metadata.updatedAt = current.metadata.updatedAt;
            if (probe == current) {
                commit = SceneHistoryRestoreCommit{request.projectID, current.revision,
                                                   request.requestID, false, current};
                return;
            }
            // Checked before the addition, since signed overflow is undefined. It follows the
            // comparison, so an unchanged snapshot still succeeds at the highest revision.
            if (current.revision == std::numeric_limits<std::int64_t>::max()) {
                throw revisionExhaustedFailure();
            }
            SceneDocument next = request.targetDocument;
            next.revision = current.revision + 1;
            const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
            // The update time never falls behind the current one in whole seconds: with 12:00:05
            // stored and a clock at 12:00:03.7, the result is 12:00:05.
            next.metadata.updatedAt =
                std::max(wholeSeconds(current.metadata.updatedAt), wholeSeconds(now));

            // Encoded once: the write verifies the flushed temporary file against these bytes,
            // and their fingerprint is made on another thread while the file is staged.
            auto encoded =
                std::make_shared<const std::string>(scene::SceneDocumentCodec().encode(next));
            // The returned list is ignored, so only an exception can stop the restore here.
            media_.unavailableMediaFiles(next, package, false, stop);
            support::throwIfCancelled(stop);
            // The task captures the shared pointer by value, which keeps the bytes alive on the
            // other thread even if staging throws.
            BackgroundTask<std::string> fingerprint(
                [encoded] { return ProjectDocumentStore::encodedDocumentFingerprint(*encoded); });
            ProjectDocumentStore::StagedDocument staged =
                documents_.stageEncodedProjectDocument(next, encoded);
            // Just before the document becomes visible: a lock file removed or replaced since it
            // was taken lets another process commit, and this restore must not write over that.
            const auto refuseAsChanged = [&] {
                // The fallback when the reload fails. If another process has written revision 8
                // over 7, a successful reload makes the failure report 8.
                std::int64_t revision = current.revision;
                support::ignoringFailure(
                    "repository", "reading the revision a lost lock left", [&] {
                        // The empty stop token keeps a cancellation from interrupting this read.
                        revision =
                            documents_.loadProjectForMutation(request.projectID, {}).revision;
                    });
                throw changedBeforeRestoreFailure(revision);
            };
            // Without a stamp from the load, the lock check alone decides.
            if (!lock.stillNamesLockedFile() ||
                (loaded.fileStamp &&
                 documents_.documentFileStamp(request.projectID) != loaded.fileStamp)) {
                refuseAsChanged();
            }
            // Undone, as refused, when another writer committed between that check and the rename.
            try {
                // Waits for the fingerprint before the commit starts. The loaded stamp goes along
                // so that a later write by someone else can still be noticed.
                documents_.commitStagedProjectDocumentKeepingPrevious(
                    staged, fingerprint.get(),
                    ProjectDocumentStore::CancellationPoint::beforeRename, stop, loaded.fileStamp);
            } catch (const LostProjectWrite&) {
                // Always throws, so the cleanup below runs only after a successful commit.
                refuseAsChanged();
            }
            staged.removePrevious();
            // Left to the next sweep once the lock file was replaced.
            if (lock.stillNamesLockedFile()) {
                // Needs both documents whole, so it must come before `next` is moved into the
                // result.
                remover_.removeSupersededProjectMedia(current, next, package);
            }
            // Carries the revision that was replaced, such as 7, while the document moved in holds
            // 8.
            commit = SceneHistoryRestoreCommit{request.projectID, current.revision,
                                               request.requestID, true, std::move(next)};
        }();
        return std::move(*commit);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

}  // namespace mirel::repository
