/*
 * Keeps a project's media from deletion while an edit history still refers to it: the history's
 * documents are turned into background and audio records, and a lease in the store holds those
 * records. Retaining and updating share one path of ID check, project lock, project load,
 * validation and store call; releasing needs no validation. The records that the store hands back
 * from an update or a release become candidates for deletion, judged against the current document
 * and the records still active. One cache with its own mutex spares repeated encoding of unchanged
 * documents.
 */
#include "Mirel/Repository/History/SceneHistoryAssetRetentionService.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectHistoryAssetRecords;
using scene::ProjectOperationFailure;
using scene::SceneDocument;

namespace {

constexpr const char* kInvalidRetentionMessage = "The project history asset retention is invalid.";
constexpr const char* kInvalidRetentionAction = "Reload the project before editing.";

// Equality is that of the whole record, so two records that share an id but differ in path both
// stay, which is why the sort below needs the path as its second key.
template <typename Record>
void addOnce(std::vector<Record>& into, const std::vector<Record>& records) {
    for (const Record& record : records) {
        if (std::find(into.begin(), into.end(), record) == into.end()) {
            into.push_back(record);
        }
    }
}

template <typename Record>
void sortByIDThenPath(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& lhs, const Record& rhs) {
        if (lhs.id != rhs.id) {
            return lhs.id < rhs.id;
        }
        return lhs.relativePath < rhs.relativePath;
    });
}

bool holdsRecords(const ProjectHistoryAssetRecords& records) {
    return !records.background.empty() || !records.audio.empty();
}

// A lease refused for want of access to a package that cannot be written (its lease files are
// what a retention writes), or in a library that cannot hold its lock files, is the read-only
// refusal, whatever step met it: the lease store reports its lock file failures without their
// cause. Every other failure stays as it is.
ProjectOperationFailure mappedRetentionFailure(std::exception_ptr error, const fs::path& package) {
    // The failure is mapped first, because the choice below rests on its code. A permissionDenied
    // from a writable package in a library that can hold lock files, for example, leaves here
    // unchanged.
    ProjectOperationFailure failure = RepositoryFailureMapping::mappedFailure(error);
    using Code = ProjectOperationFailure::Code;
    if ((failure.code == Code::projectLibraryUnavailable ||
         failure.code == Code::permissionDenied) &&
        (!ProjectLockManager::isPackageWritable(package) ||
         !ProjectLockManager::canHoldLockFiles(package.parent_path()))) {
        return RepositoryFailures::projectReadOnly();
    }
    return failure;
}

}  // namespace

// One cache serves the whole service, so validating another project's history replaces what was
// kept. The project lock is taken per project and does not guard it; the mutex does. Entries are
// shared and const, so one returned by find stays usable after another thread has replaced the
// list.
struct SceneHistoryAssetRetentionService::DocumentChecks {
    static constexpr std::uint64_t kKeptEncodedBytes = 8'388'608;

    struct Checked {
        SceneDocument document;
        std::uint64_t encodedBytes = 0;
        ProjectHistoryAssetRecords records;
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<const Checked>> documents;

    // The checks of a document equal to `document` in the last validation, or none.
    std::shared_ptr<const Checked> find(const SceneDocument& document) {
        std::lock_guard lock(mutex);
        for (const std::shared_ptr<const Checked>& checked : documents) {
            // The revision is compared first, so that the costly comparison of whole documents
            // runs only where it can succeed.
            if (checked->document.revision == document.revision && checked->document == document) {
                return checked;
            }
        }
        return nullptr;
    }
    // Keeps the checks of `latest`, from its last document (a history's newest) backwards, up to
    // kKeptEncodedBytes of their encodings: the documents are copies of the history's, and a
    // history of large documents is not kept twice.
    void keep(std::vector<std::shared_ptr<const Checked>> latest) {
        std::vector<std::shared_ptr<const Checked>> kept;
        std::uint64_t keptBytes = 0;
        for (auto checked = latest.rbegin(); checked != latest.rend(); ++checked) {
            // keptBytes never exceeds the limit, so the subtraction cannot wrap. With 6,000,000
            // bytes kept, 2,388,608 remain: a document of 3,000,000 ends the loop, and older ones
            // are dropped even if they would fit.
            if ((*checked)->encodedBytes > kKeptEncodedBytes - keptBytes) {
                break;
            }
            keptBytes += (*checked)->encodedBytes;
            kept.push_back(std::move(*checked));
        }
        // The list is built before the lock is taken, so a concurrent find waits only for the
        // exchange.
        std::lock_guard lock(mutex);
        documents = std::move(kept);
    }
};

// The five collaborators are held by reference and must outlive the service; only the cache is
// owned.
SceneHistoryAssetRetentionService::SceneHistoryAssetRetentionService(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    HistoryAssetRetentionStore& store)
    : layout_(layout),
      locks_(locks),
      documents_(documents),
      media_(media),
      store_(store),
      checked_(std::make_unique<DocumentChecks>()) {}

// Defined here because destroying the unique_ptr needs the complete DocumentChecks, which the
// header only declares.
SceneHistoryAssetRetentionService::~SceneHistoryAssetRetentionService() = default;

ProjectOperationFailure SceneHistoryAssetRetentionService::invalidRetentionFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::projectUnreadable,
                                   kInvalidRetentionMessage, false, true, std::nullopt,
                                   std::string(kInvalidRetentionAction));
}

// One document that fails a check fails the whole call, and the cache then keeps the entries of
// the last validation that succeeded. The mutation lock is not taken here; retain and update call
// this while holding it.
ProjectHistoryAssetRecords SceneHistoryAssetRetentionService::validatedHistoryAssetRecords(
    const std::vector<SceneDocument>& documents, const std::string& projectID,
    const fs::path& package, std::stop_token stop) const {
    if (documents.empty() || documents.size() > kMaximumDocuments) {
        throw invalidRetentionFailure();
    }
    const scene::SceneDocumentCodec codec;
    std::uint64_t totalBytes = 0;
    ProjectHistoryAssetRecords records;
    std::vector<std::shared_ptr<const DocumentChecks::Checked>> checkedNow;
    checkedNow.reserve(documents.size());
    for (const SceneDocument& document : documents) {
        support::throwIfCancelled(stop);
        if (document.projectID != projectID) {
            throw invalidRetentionFailure();
        }
        // The encoding's size and the records' own checks depend on the document alone: a
        // document that passed them in the last validation is not encoded or checked again. The
        // checks run in the order they always did.
        std::shared_ptr<const DocumentChecks::Checked> known = checked_->find(document);
        const bool fresh = known == nullptr;
        // Filled in two steps: the document and its size before the limits are tested, the records
        // after the file check. It is shared as const only once both are done.
        std::shared_ptr<DocumentChecks::Checked> made;
        if (fresh) {
            made = std::make_shared<DocumentChecks::Checked>();
            made->document = document;
            made->encodedBytes = codec.encode(document).size();
        }
        // A reference, not a copy: for a fresh document the records are filled in further down and
        // are still read through this name.
        const DocumentChecks::Checked& checked = fresh ? *made : *known;
        const std::uint64_t size = checked.encodedBytes;
        // Written as a subtraction so that the sum cannot overflow; the first test keeps the
        // subtraction from wrapping. With 30,000,000 bytes counted and a document of 4,000,000,
        // the room is 33,554,432 - 4,000,000 = 29,554,432, which is less than 30,000,000, so the
        // history is refused.
        if (size > kMaximumEncodedBytes || totalBytes > kMaximumEncodedBytes - size) {
            throw invalidRetentionFailure();
        }
        totalBytes += size;
        if (fresh) {
            scene::SceneBackgroundAssetProjection::validateDeviceScreenReferences(document);
        }
        // The files are looked at every time. A file that is gone needs no keeping; the others
        // are still retained.
        media_.unavailableMediaFiles(document, package, false, stop);
        if (fresh) {
            made->records.background =
                scene::SceneBackgroundAssetProjection::validatedRecords(document);
            made->records.audio = scene::SceneAudioAssetProjection::validatedRecords(document);
        }
        addOnce(records.background, checked.records.background);
        addOnce(records.audio, checked.records.audio);
        checkedNow.push_back(fresh ? std::shared_ptr<const DocumentChecks::Checked>(made) : known);
    }
    // Reached only when every document passed, so an entry in the cache always stands for
    // completed checks.
    checked_->keep(std::move(checkedNow));
    sortByIDThenPath(records.background);
    sortByIDThenPath(records.audio);
    return records;
}

// Call this under the project lock and after the store has changed, so that the active records
// already reflect the update or release.
void SceneHistoryAssetRetentionService::removeSuperseded(
    const ProjectHistoryAssetRecords& candidates, const SceneDocument& current,
    const fs::path& package) const {
    ProjectHistoryAssetRecords active;
    try {
        active = store_.activeRecords(package, current.projectID);
    } catch (...) {
        // Without the active records there is no telling which copies another lease still needs,
        // so nothing is deleted. The lease change itself stands.
        return;
    }
    SupersededProjectMediaRemover::removeSupersededCopies(candidates.background, current,
                                                          active.background, package);
    SupersededProjectMediaRemover::removeSupersededCopies(candidates.audio, current, active.audio,
                                                          package);
}

SceneHistoryAssetRetentionLease SceneHistoryAssetRetentionService::retainSceneHistoryAssets(
    const std::string& projectID, const std::vector<SceneDocument>& documents,
    std::stop_token stop) {
    try {
        scene::ProjectRequestValidator::validateProjectID(projectID);
        // The lease is made inside the lambda, while the lock is held, and handed out after the
        // lock has ended.
        std::optional<SceneHistoryAssetRetentionLease> lease;
        locks_.withProjectMutationLock(projectID, stop, [&] {
            const fs::path package =
                ProjectLibraryLayout::standardized(layout_.packageURL(projectID));
            // The document is not needed here; the call is made for its failure, so that no lease
            // is acquired on a project that does not load.
            documents_.loadProjectForMutation(projectID, stop);
            const auto records = validatedHistoryAssetRecords(documents, projectID, package, stop);
            lease = store_.acquire(package, projectID, records);
        });
        return std::move(*lease);
    } catch (...) {
        throw mappedRetentionFailure(std::current_exception(), layout_.packageURL(projectID));
    }
}

void SceneHistoryAssetRetentionService::updateSceneHistoryAssetRetention(
    const SceneHistoryAssetRetentionLease& lease, const std::vector<SceneDocument>& documents,
    std::stop_token stop) {
    try {
        scene::ProjectRequestValidator::validateProjectID(lease.projectID);
        locks_.withProjectMutationLock(lease.projectID, stop, [&] {
            const fs::path package =
                ProjectLibraryLayout::standardized(layout_.packageURL(lease.projectID));
            const SceneDocument current = documents_.loadProjectForMutation(lease.projectID, stop);
            const auto records =
                validatedHistoryAssetRecords(documents, lease.projectID, package, stop);
            // The store is updated before any file is removed: validation or the update can still
            // fail, and the media of the old records must then be untouched.
            const auto previous = store_.update(lease, package, records);
            // An empty result means the store did not carry out the update for this lease, which
            // is reported like an invalid history.
            if (!previous) {
                throw invalidRetentionFailure();
            }
            removeSuperseded(*previous, current, package);
        });
    } catch (...) {
        throw mappedRetentionFailure(std::current_exception(), layout_.packageURL(lease.projectID));
    }
}

void SceneHistoryAssetRetentionService::releaseSceneHistoryAssetRetention(
    const SceneHistoryAssetRetentionLease& lease) noexcept {
    bool storeReleased = false;
    try {
        scene::ProjectRequestValidator::validateProjectID(lease.projectID);
        // The empty stop token can never request a stop, so a release is not cancelled while it
        // waits for the lock.
        locks_.withProjectMutationLock(lease.projectID, {}, [&] {
            const fs::path package =
                ProjectLibraryLayout::standardized(layout_.packageURL(lease.projectID));
            // Set before the call, so the handler below does not release a second time when the
            // store, the project load or the clean-up fails. It steps in only for failures before
            // this point.
            storeReleased = true;
            const ProjectHistoryAssetRecords released = store_.release(lease, package);
            // With no records given up there is nothing to delete, and the project need not be
            // loaded.
            if (!holdsRecords(released)) {
                return;
            }
            const SceneDocument current = documents_.loadProjectForMutation(lease.projectID);
            removeSuperseded(released, current, package);
        });
    } catch (...) {
        // Releasing never fails. When the project lock could not be had, the lease still ends
        // (without clean-up): a lease held until the process exits would keep its media forever.
        if (!storeReleased) {
            support::ignoringFailure("history", "ending a retention lease without clean-up", [&] {
                store_.release(
                    lease, ProjectLibraryLayout::standardized(layout_.packageURL(lease.projectID)));
            });
        }
    }
}

}  // namespace mirel::repository
