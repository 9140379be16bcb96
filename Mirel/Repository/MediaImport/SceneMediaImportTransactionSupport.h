#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionStep.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/MediaImport/SceneMediaImportTransactionCommit.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"

namespace mirel::scene {
struct SceneDocument;
struct SceneMutationIntentTransactionRequest;
class ProjectOperationFailure;
}  // namespace mirel::scene

namespace mirel::support {
class FileLock;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectMediaFileCheck;
class SceneMutationTransactionReceiptStore;

// Steps the media and audio import transactions share.
namespace SceneMediaImportTransactionSupport {

inline constexpr std::size_t kMaximumSourcePathBytes = 4096;

// An absolute file path of 1 to 4,096 UTF-8 bytes.
bool isAcceptableSourceURL(const std::filesystem::path& source);

// The later of `now` and the document's last update, each cut down to whole seconds.
std::chrono::system_clock::time_point importTime(std::chrono::system_clock::time_point now,
                                                 const scene::SceneDocument& document);

// Whether the pending receipt of the package describes `staging` as its staged copy (also when
// the journal cannot be read: the staging file is then kept, to be safe). A staged copy that a
// pending receipt names is what the recovery moves into place, so it must not be discarded.
bool pendingReceiptNamesStaging(const SceneMutationTransactionReceiptStore& store,
                                const std::filesystem::path& staging);

// The prepared receipt of an import of one operation that took the project from `previous` to
// `document`, one revision on, answering `output` and carrying the media recovery descriptor.
SceneMutationTransactionReceipt preparedImportReceipt(const scene::SceneMutationTransactionKey& key,
                                                      const std::string& requestFingerprint,
                                                      const std::string& requestID,
                                                      const scene::SceneDocument& previous,
                                                      const scene::SceneDocument& document,
                                                      const scene::JSONValue& output,
                                                      scene::JSONValue mediaRecovery);

// The answer of an import request: its result, output and the committed (or, for a stored
// answer, the current) document.
struct ReplayedImport {
    scene::SceneMutationTransactionResult result;
    scene::JSONValue output;
    scene::SceneDocument document;
};

// The project lock an import commits under, and the stamp of "project.json" taken once the lock
// was held and before the document was read: the file the import judged.
struct HeldImportLock {
    const support::FileLock& lock;
    std::optional<ProjectDocumentFileStamp> judged;
};

// What an import does from its prepared receipt on. After a last check of `stop` and of `held`
// (a lock file removed or replaced, or a document that is no longer the file judged, refuses the
// import as a revision conflict, nothing written), the receipt is written (announcing the
// prepared-receipt step first); when that fails, a receipt of this request that landed all the
// same is removed and `notSaved` is thrown, and when it cannot be removed the import is reported
// as needing recovery instead, because the next mutation lock will complete it. Then `moveCopy`
// puts the staged copy in place (returning it when it moved it now), the media files are checked,
// the document is written and the receipt finished; a failure of any of these is settled by the
// media import recovery, which completes the import. Each of these changes is made only while the
// lock still stands, and the document only over the one `previous` was read from and while its
// receipt still stands (as any settling write of a receipt): an import that lost its lock takes the
// lock again and reports what the writer that held it meanwhile left (the import committed by that
// writer's recovery, or refused with its prepared receipt withdrawn and the copy it placed removed;
// a copy placed once its receipt was withdrawn goes back to its staging name). Media the committed
// document no longer uses then go through `removeSuperseded` (when set; its failures change
// nothing). Returns the receipt's result and output with the committed document.
ReplayedImport finishPreparedImport(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    const std::function<std::optional<PlacedMediaCopy>()>& moveCopy,
    const std::function<void(SceneMediaImportTransactionStep)>& announce,
    const scene::ProjectOperationFailure& notSaved,
    const std::function<void(const scene::SceneDocument&, const scene::SceneDocument&,
                             const std::filesystem::path&)>& removeSuperseded,
    std::stop_token stop, const ProjectLockManager& locks, const HeldImportLock& held);

// An answer as the transaction commit record of an import (audio or media).
scene::SceneMediaImportTransactionCommit importCommit(ReplayedImport answer, bool wasReplayed);
// A stored answer, when there is one, as the commit record of a replayed import.
std::optional<scene::SceneMediaImportTransactionCommit> replayedCommit(
    std::optional<ReplayedImport> answer);

// Under the project lock: the committed receipt of the request's key answers it (after the
// journal's checks and a check that the current document still agrees with it), or refuses it
// as a reused request when the fingerprint differs; nothing when no receipt exists. Without one,
// an unsettled note of the key (an earlier import that could not tell whether it landed) answers
// it where the project provably holds that import (the commit is then recorded), lets it go on
// as new where it provably does not, and otherwise tells again that it needs recovery.
std::optional<ReplayedImport> replayedUnsettledImport(
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationTransactionKey& key, const std::string& fingerprint,
    const ProjectDocumentStore& documents);
std::optional<ReplayedImport> replayedImport(const SceneMutationTransactionReceiptStore& store,
                                             const scene::SceneMutationTransactionKey& key,
                                             const std::string& fingerprint,
                                             const ProjectDocumentStore& documents);

// A replay request: under the project lock, the committed answer of the request, or nothing when
// the project is still at the request's expected revision, or past it for a request that lands
// on a newer revision (another revision is the revision-changed failure).
std::optional<ReplayedImport> replayImportUnderLock(
    const ProjectLockManager& locks, const ProjectDocumentStore& documents,
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop);

// A replay request as the audio and media transactions answer it: `validateHeader` checks the
// request, then the answer is replayImportUnderLock's in the request's project package. Every
// failure leaves as the repository's mapped failure.
std::optional<scene::SceneMediaImportTransactionCommit> replayImportRequest(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const ProjectDocumentStore& documents,
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop,
    const std::function<void()>& validateHeader);

// The steps of an import around its copy, which is staged outside the project lock.
struct StagedImportSteps {
    // Under the lock: answers the request from a stored result; true when it did.
    std::function<bool()> replay;
    // Under the lock: loads the current document and checks that the import applies to it.
    std::function<scene::SceneDocument()> loadValidated;
    // Outside the lock: stages the copy.
    std::function<void()> stage;
    // Under the lock: the transaction on the document `loadValidated` returned.
    std::function<void(const scene::SceneDocument&, const HeldImportLock&)> commit;
    // The staged file, and its release (which the caller may let fail or not).
    std::function<std::filesystem::path()> stagingURL;
    std::function<void()> discard;
};

// A first locked pass (a stored answer, or the checks, before anything is copied), the staging,
// then a second locked pass that replays or commits. The staged copy is released afterwards,
// also on failure, unless a pending receipt names it (recovery moves it into place then).
void runStagedImport(const ProjectLockManager& locks, const ProjectDocumentStore& documents,
                     const std::string& projectID,
                     const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
                     const StagedImportSteps& steps);

// Runs a clean-up step whose failure changes nothing for the caller.
void discardIgnoringErrors(const std::function<void()>& discard) noexcept;

}  // namespace SceneMediaImportTransactionSupport

}  // namespace mirel::repository
