#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Repository/Transactions/ProjectMutationPreparing.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class PreparedMediaCopyRecovering;
class ProjectWriteGuard;
struct ProjectDocumentFileStamp;
struct SceneMutationTransactionReceipt;
enum class SceneMutationReceiptState;

// Settles a scene transaction that was interrupted between its prepared receipt and its commit:
// it finishes the transaction (writing the prepared document when it was not written yet,
// completing a staged media copy, recording the commit) or, when the package no longer agrees
// with the receipt, refuses the project with "The scene transaction journal is inconsistent.".
// It never rolls a prepared transaction back. Runs first inside every project mutation lock.
class SceneMutationRecovery final : public ProjectMutationPreparing {
public:
    // Deletes the import copies in a package that none of the given documents (nor a history
    // retention lease) names; see SupersededProjectMediaRemover.
    using UnreferencedMediaRemoval = std::function<void(
        const std::vector<const scene::SceneDocument*>&, const std::filesystem::path&)>;

    // `mediaRecovery` may be null; a prepared media import then cannot be completed and the
    // project is refused as inconsistent until it can. `removeUnreferencedMedia` (when set) runs
    // around every completed transaction, whose previous document (and so the copies it used) is
    // not known once the process that began it is gone: once the media copy is settled and before
    // the document is written, with both documents kept (which frees room that leaked copies
    // hold), and after the commit is recorded, with the committed document kept. A recovery that
    // refuses the project deletes nothing.
    SceneMutationRecovery(const ProjectLibraryLayout& layout, const ProjectDocumentStore& documents,
                          const ProjectMediaFileCheck& media,
                          PreparedMediaCopyRecovering* mediaRecovery,
                          UnreferencedMediaRemoval removeUnreferencedMedia = {});

    // Runs just before the rename of a document this recovery writes, after its last check; lets
    // tests pause a recovery there.
    void setBeforeDocumentRename(std::function<void()> hook) {
        beforeSettlingRename_ = std::move(hook);
    }

    std::optional<std::int64_t> recoverPreparedSceneMutationIfNeeded(
        const std::string& projectID, std::stop_token stop, const support::FileLock& lock) override;
    void checkPreparedSceneMutation(const std::string& projectID, std::stop_token stop) override;

    // The journal's rules for a receipt in `state` of `projectID`; any breach is the
    // inconsistent-journal failure.
    static void validateReceipt(const SceneMutationTransactionReceipt& receipt,
                                SceneMutationReceiptState state, const std::string& projectID);

    // The committed receipt of a prepared one: its state changed, without document and media
    // descriptor.
    static SceneMutationTransactionReceipt committedReceipt(
        const SceneMutationTransactionReceipt& prepared);

    // Records a prepared receipt as committed (without document and media descriptor) and removes
    // "pending.json". Any failure is "The project changed, but its transaction receipt needs
    // recovery." with `revision` as the current revision.
    static void finishSceneMutationReceipt(const SceneMutationTransactionReceipt& prepared,
                                           const SceneMutationTransactionReceiptStore& store,
                                           std::int64_t revision);

    // After a failed write of `prepared`: a pending receipt of the same request that landed all
    // the same is removed, so that the next mutation lock does not roll a transaction forward
    // whose caller was told it failed. Throws "needs recovery" (without a revision) when such a
    // receipt is there and cannot be removed; the caller reports its own failure otherwise.
    static void discardUnwrittenPreparedReceipt(const SceneMutationTransactionReceipt& prepared,
                                                const SceneMutationTransactionReceiptStore& store);

    // Whether the change `receipt` makes is provably not in `onDisk`, a document read after the
    // receipt was withdrawn: it is older than the change, or of the change's revision but not its
    // document, or another request committed that revision from the change's own document.
    static bool changeProvablyAbsent(const SceneMutationTransactionReceiptStore& store,
                                     const SceneMutationTransactionReceipt& receipt,
                                     const scene::SceneDocument& onDisk);

    // Whether the change `receipt` makes is provably in the project, `onDisk` read under the lock
    // or after the receipt was withdrawn: it is the change's own document, or the journal holds a
    // receipt of any age (committed, an unsettled note or pending) of another request that started
    // from that document (so it was on disk, and every later commit built on it).
    static bool changeProvablyPresent(const SceneMutationTransactionReceiptStore& store,
                                      const SceneMutationTransactionReceipt& receipt,
                                      const scene::SceneDocument& onDisk);

    // Whether `onDisk` holds the asset record the media import of `receipt` made: one carrying
    // its request identifier and the revision it made. Such a record comes only from that
    // import's document, so the import landed (whatever was committed on top of it since).
    static bool importProvablyPresent(const SceneMutationTransactionReceipt& receipt,
                                      const scene::SceneDocument& onDisk);

    // Whether the journal holds the pending receipt of another request: a transaction whose
    // prepared receipt could not be written beside it met a writer that lost its lock mid-way, and
    // is refused as a change of the project.
    static bool pendingOfAnotherRequest(const SceneMutationTransactionReceipt& prepared,
                                        const SceneMutationTransactionReceiptStore& store);

    // Which file "pending.json" is while it holds the receipt of `receipt`'s key and request (the
    // same file before and after it was read); LostProjectWrite when it holds none or another.
    static SceneMutationTransactionReceiptStore::PendingFileIdentity pendingFileOf(
        const SceneMutationTransactionReceiptStore& store,
        const SceneMutationTransactionReceipt& receipt);

    // Writes the document a prepared receipt carries, as whoever settles that receipt (a
    // recovery, or an import finishing its own) does: staged under the settling name, then
    // renamed only while the lock of `guard` stands, "project.json" is still the file `judged`
    // stamped and "pending.json" is still `pendingFile` (the receipt judged), all checked after the
    // staging, so that a withdrawal of the receipt either comes after the document is there or
    // keeps it from landing (see ProjectDocumentStore::writeSettlingProjectDocument).
    // LostProjectWrite otherwise, with nothing written. `beforeRename` runs last.
    static void writeSettlingDocument(
        const ProjectDocumentStore& documents, const SceneMutationTransactionReceiptStore& store,
        const scene::SceneDocument& document, const ProjectWriteGuard& guard,
        const std::optional<ProjectDocumentFileStamp>& judged,
        const SceneMutationTransactionReceiptStore::PendingFileIdentity& pendingFile,
        const std::function<void()>& beforeRename = {});

    // Whether a contract identifier is one of the media imports whose receipts carry a staged
    // media copy.
    static bool isMediaImportUseCase(const std::string& useCase);

private:
    struct Judgement;
    // Puts back a receipt a killed withdrawal left under its temporary name, for judging.
    void restoreWithdrawnReceipt(const std::string& projectID, std::stop_token stop) const;
    // The pending transaction, checked against its committed twin, the document on disk and its
    // media record without changing anything; nothing when no transaction is pending. Throws the
    // inconsistent-journal failure (or the receipt store's and descriptor's own failures). The
    // journal is read through a store of the access given (read-only for a check alone).
    std::optional<Judgement> judge(const std::string& projectID, std::stop_token stop,
                                   SceneMutationTransactionReceiptStore::Access access) const;

    const ProjectLibraryLayout& layout_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    PreparedMediaCopyRecovering* mediaRecovery_;
    UnreferencedMediaRemoval removeUnreferencedMedia_;
    std::function<void()> beforeSettlingRename_;
};

}  // namespace mirel::repository
