#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Repository/Transactions/SceneMutationReceiptIndex.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

// The scene transaction journal of one package, ".transactions/scene-v1": at most one prepared
// receipt ("pending.json") and one committed receipt per transaction key
// ("committed/<digest>.json"). Every folder must be a real folder of the user inside the package
// and every receipt a regular file of the user, read without symbolic links; writes are verified by
// reading them back before they are renamed into place. Used only under the project's lock.
// Beside the receipts, "receipt-index-v1" lists each committed receipt and unsettled note with its
// revisions (see SceneMutationReceiptIndex), so that a judgement that looks through every receipt
// reads only those that may answer it: one the index does not name by file name, inode, size and
// modification time (written by a writer that keeps no index, or whose line was lost) is read all
// the same, and every receipt read is judged by what it holds. A line is not trusted while its
// receipt's modification time lies within a clock tick of the index's last write
// (SceneMutationReceiptIndex::isRacy), and before a write makes the index newer its racy lines are
// checked against their receipts' bytes. An index that fails its check is rebuilt from the
// receipts.
class SceneMutationTransactionReceiptStore {
public:
    static constexpr std::uint64_t kMaximumPendingBytes = 134217728;
    static constexpr std::uint64_t kMaximumCommittedBytes = 1048576;
    static constexpr std::size_t kMaximumPayloadBytes = 524288;

    // A store that only reads (to judge the journal of a package the user cannot write) also
    // accepts folders and receipts of another user that only their owner can write; its writes
    // are not to be used.
    enum class Access { readWrite, readOnly };
    explicit SceneMutationTransactionReceiptStore(const std::filesystem::path& package,
                                                  Access access = Access::readWrite);

    const std::filesystem::path& packageURL() const { return package_; }

    // Lower-case hexadecimal SHA-256 of the key's compact sorted JSON.
    static std::string keyDigest(const scene::SceneMutationTransactionKey& key);
    // SHA-256 of a request's compact sorted JSON (1 to 524,288 bytes, else
    // "The scene transaction request is too large.").
    static std::string requestFingerprint(const scene::JSONValue& request);
    // SHA-256 of a payload of 1 to 524,288 bytes, else "The scene transaction response is
    // invalid or too large.".
    static std::string responsePayloadFingerprint(const std::string& payload);

    // The stored form of a use case's output: its compact sorted JSON, 1 to 524,288 bytes, which
    // must read back equal to `value`. Both fail with "The scene transaction response is invalid
    // or too large." (a ProjectOperationFailure raised inside passes unchanged).
    static std::string encodeResponse(const scene::JSONValue& value);
    static scene::JSONValue decodeResponse(const std::string& payload);

    std::optional<std::filesystem::path> transactionDirectory(bool creates) const;
    std::optional<std::filesystem::path> committedDirectory(bool creates) const;
    std::optional<std::filesystem::path> unsettledDirectory(bool creates) const;

    std::optional<SceneMutationTransactionReceipt> loadPending() const;
    // Which file "pending.json" is now; none when there is none (or it cannot be read). A receipt
    // is never rewritten in place, but a file system gives a new file the number of one just
    // removed, so a receipt written after another was withdrawn often has its device and inode:
    // its size, modification time and opening bytes (the fingerprint of the document it
    // commits) tell the two apart.
    struct PendingFileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::string opening;
        friend bool operator==(const PendingFileIdentity&, const PendingFileIdentity&) = default;
    };
    std::optional<PendingFileIdentity> pendingFileIdentity() const;
    std::optional<SceneMutationTransactionReceipt> loadCommitted(
        const scene::SceneMutationTransactionKey& key) const;

    // The committed receipts of the transactions that produced the revisions after `after` up to
    // `upTo`, by revision, looked for among the `newest` receipts by modification time (the folder
    // is listed once; with the largest `newest`, among every receipt); a revision whose receipt is
    // not among them, cannot be read or is not named by its key's digest is missing, and one that
    // more receipts claim has each of them. `unreadable`, when given, is set once a receipt among
    // them or the folder's listing could not be read: a revision missing may then be the one that
    // receipt holds. With every receipt looked for, the receipt index chooses which are read;
    // `IndexUse::readEveryReceipt` reads them all (see loadStartedFromRevision).
    enum class IndexUse { choosesReceipts, readEveryReceipt };
    std::multimap<std::int64_t, SceneMutationTransactionReceipt> loadCommittedOfRevisions(
        std::int64_t after, std::int64_t upTo, std::size_t newest, bool* unreadable = nullptr,
        IndexUse indexUse = IndexUse::choosesReceipts) const;

    // The bytes of a receipt file: the receipt's compact sorted JSON.
    static std::string encodeReceipt(const SceneMutationTransactionReceipt& receipt);
    // The same bytes for `receipt` with the document whose codec encoding (pretty JSON) is
    // `encodedDocument` as its prepared document, without encoding that document again
    // (`receipt.preparedDocument` itself is ignored): the document's compact text is made from
    // the encoding.
    // The bytes are made in `buffer`, whose memory is reused (see releaseWrittenPendingBytes).
    static std::string encodePreparedReceipt(const SceneMutationTransactionReceipt& receipt,
                                             std::string_view encodedDocument,
                                             std::string buffer = {});
    // The same bytes from the document's compact text (CompactDocumentText::text), which is
    // copied as it stands.
    static std::string encodePreparedReceiptWithCompactDocument(
        const SceneMutationTransactionReceipt& receipt, std::string_view compactDocument,
        std::string buffer = {});
    // Puts `fingerprint` in place of the committed document fingerprint of receipt bytes that
    // encodeReceipt or encodePreparedReceipt made with another fingerprint of the same length
    // (the receipt's first member), so that the bytes can be made before the fingerprint is
    // known. Throws std::logic_error for bytes of another shape.
    static void replaceCommittedDocumentFingerprint(std::string& receiptBytes,
                                                    std::string_view fingerprint);

    // Fails with "A scene transaction is already awaiting recovery." when one is pending. A caller
    // that already made the receipt's encoding (`encodeReceipt` or `encodePreparedReceipt`)
    // passes it; the write proves that the stored bytes read back equal to the encoding.
    // `beforeRename`, when given, runs once the receipt is flushed and verified, just before it is
    // renamed into place: what it throws leaves "pending.json" as it was (a writer checks there
    // that its lock still stands, as it does before a document write).
    void writePrepared(const SceneMutationTransactionReceipt& receipt,
                       std::optional<std::string> encoded = std::nullopt,
                       const std::function<void()>& beforeRename = {}) const;
    // The same write of receipt bytes made with a stand-in committed document fingerprint of the
    // right length (as for replaceCommittedDocumentFingerprint), for a caller still computing the
    // fingerprint: the bytes are written first, and the fingerprint that
    // `committedDocumentFingerprint` returns is put in their place, in the file and in `encoded`,
    // before the file is flushed and read back. What is flushed, verified and renamed into place
    // is exactly the complete receipt.
    void writePreparedCompletingFingerprint(
        const SceneMutationTransactionReceipt& receipt, std::string encoded,
        const std::function<std::string()>& committedDocumentFingerprint,
        const std::function<void()>& beforeRename = {}) const;
    // Writes the committed receipt of the key, then removes a pending receipt of the same owner;
    // a pending receipt of another owner fails before anything is renamed into place.
    void writeCommitted(const SceneMutationTransactionReceipt& receipt) const;
    // The committed receipt written, flushed and verified in a temporary file ahead of its
    // commit (which may then cost only a rename and a folder flush); destroying it removes the
    // temporary file.
    struct StagedCommitted {
        SceneMutationTransactionReceipt receipt;
        support::StagedFileReplacement file;
    };
    StagedCommitted stageCommitted(const SceneMutationTransactionReceipt& receipt) const;
    // writeCommitted of a receipt staged by stageCommitted.
    void writeCommitted(StagedCommitted staged) const;
    // The first half of that: the staged receipt renamed into place and its folder flushed,
    // once the pending receipt is known to be absent or of the same owner. Returns whether the
    // pending receipt is there, for removePending.
    bool writeCommittedKeepingPending(StagedCommitted staged) const;
    // Removes "pending.json" (its owner already checked).
    void removePending() const;
    // The same removal, which frees the receipt's space on a worker thread that nobody waits for
    // (a prepared receipt embeds the whole document): "pending.json" is renamed at once to a
    // temporary name, which the sweep of the next lock removes should the process end first.
    void removePendingInBackground() const;
    // The bytes of the prepared receipt this store wrote, for the caller to reuse their memory
    // (a large receipt's fresh memory costs a page fault per page); the store then recognises a
    // pending receipt only by decoding it.
    std::string releaseWrittenPendingBytes() const;
    // Removes the committed receipt of the matching key and request fingerprint and flushes its
    // folder; nothing when there is none.
    void discardCommitted(const SceneMutationTransactionReceipt& matching) const;
    // A transaction whose writer could not tell whether its change is in the project (its
    // prepared receipt was withdrawn after a recovery may have written its document, and nothing
    // recorded the commit) leaves its receipt, in its committed form, as an unsettled note in
    // "unsettled/<key digest>.json": the same request sent again is answered from it and from what
    // the project then holds (see SceneMutationRecovery::changeProvablyPresent). No recovery acts
    // on the folder (its notes are read only for the documents their transactions started from),
    // and a journal without it reads as before.
    void writeUnsettled(const SceneMutationTransactionReceipt& committed) const;
    std::optional<SceneMutationTransactionReceipt> loadUnsettled(
        const scene::SceneMutationTransactionKey& key) const;
    // Removes the note of the key and flushes its folder; nothing when there is none.
    void removeUnsettled(const scene::SceneMutationTransactionKey& key) const;
    // Every receipt of the journal (committed ones, unsettled notes and the pending receipt) of a
    // transaction that started from `revision`, whatever its age. A transaction reads the document
    // it starts from out of "project.json", so each one's previous document fingerprint names a
    // document that was the project at `revision`. `unreadable`, when given, is set once a receipt
    // or a listing could not be read. The receipt index chooses which receipts are read; a line
    // whose check holds but whose revisions are false hides its receipt, so a search that found
    // nothing is asked again with `IndexUse::readEveryReceipt`, which reads every receipt (and
    // appends the true line of each one whose line it disproves).
    std::vector<SceneMutationTransactionReceipt> loadStartedFromRevision(
        std::int64_t revision, bool* unreadable = nullptr,
        IndexUse indexUse = IndexUse::choosesReceipts) const;
    // Removes the pending receipt when it belongs to the same key and request fingerprint, and
    // flushes its folder.
    void discardPending(const SceneMutationTransactionReceipt& matching) const;
    // With no receipt pending, puts back one that a withdrawal took away and left behind (its
    // process ended before it removed or returned it) when its previous or committed document
    // fingerprint is `documentFingerprint()` (asked only when such a receipt is there), so that
    // recovery judges it as it would have judged it where it was; true when one went back. Any
    // other is left untouched.
    bool restoreWithdrawnPending(const std::function<std::string()>& documentFingerprint) const;
    // Takes "pending.json" away at once (one rename, so that whoever judges the journal after it
    // finds no receipt to roll forward; when another withdrawal holds this transaction's receipt
    // aside, it is taken from there instead), then reads what it took: the receipt of the same key
    // and request fingerprint is removed, its folder flushed, and true returned; another receipt is
    // put back. False also when there is no pending receipt (another writer may have finished or
    // discarded it). Right after the rename, once what it took is known to be this transaction's
    // receipt, the temporary files of every settling document write in the package are taken away
    // (ProjectDocumentStore::withdrawSettlingDocuments), so that no recovery that judged the
    // receipt before it went can land its document afterwards; when they cannot be, the receipt
    // goes back and that failure is thrown. Another request's receipt leaves them alone: they may
    // be of a writer that holds the lock. `taken`, when given, runs just after that; what it throws
    // is thrown once this transaction's receipt is removed (another's goes back, and false is
    // returned). When a recovery put this transaction's receipt back before its removal, `taken`
    // runs again and what it throws is thrown (else a failure to remove). `removedOwn`, when given,
    // is set once this transaction's receipt is removed (also when what `taken` threw follows).
    bool withdrawPending(const SceneMutationTransactionReceipt& matching,
                         const std::function<void()>& taken = {}, bool* removedOwn = nullptr) const;

private:
    static constexpr std::uint64_t kMaximumIndexBytes = 67108864;

    // The receipts of "committed" and "unsettled" that `wanted` takes (asked of each receipt's
    // index entry, or of the entry made from a receipt the index does not name, which is read to
    // know it), each with its folder. Keeps the index up: appends the lines it lacked, and rebuilds
    // it when it was missing or failed its check, or holds many lines of receipts since removed.
    // `regularOnly`: entries that are not regular files are passed over.
    std::vector<std::pair<SceneMutationReceiptIndexEntry::Folder, SceneMutationTransactionReceipt>>
    loadIndexed(const std::function<bool(const SceneMutationReceiptIndex::Line&)>& wanted,
                bool regularOnly, bool* unreadable, IndexUse indexUse) const;
    // Appends the index line of `receipt`, just renamed into place at `url`. A line that cannot be
    // written is only missed: the next judgement finds its receipt unnamed and reads it.
    void indexWritten(const std::filesystem::path& url,
                      const SceneMutationTransactionReceipt& receipt) const noexcept;
    // Appends `lines` to the index in one write (creating it), or nothing when it cannot; first
    // the lines that void racy lines their receipts disprove (disprovedRacyLines).
    void appendToIndex(const std::filesystem::path& journal,
                       const std::string& lines) const noexcept;
    // For each racy line at the tail of `index` (the file of inode `inode`, racy against its last
    // write, at `modified`) whose receipt still has the line's inode, size and time but holds
    // other revisions or cannot be read, a line of the same receipt naming inode 0, which no file
    // has.
    std::string disprovedRacyLines(const std::filesystem::path& journal,
                                   const std::filesystem::path& index, std::uint64_t inode,
                                   std::int64_t modified) const;
    // Replaces the index with `entries` (the same: a failure leaves it as it was).
    void rewriteIndex(const std::filesystem::path& journal,
                      const std::vector<SceneMutationReceiptIndexEntry>& entries) const noexcept;
    // The names of the receipts withdrawals hold aside in the journal folder.
    static std::vector<std::string> withdrawnReceiptNames(const std::filesystem::path& folder);
    // Renames this transaction's receipt to `withdrawn` in the journal folder (open as `journal`),
    // from "pending.json" or from aside where another withdrawal holds it; false when it is in
    // neither place. `asideOnly`: only from aside (another request's receipt was in its place).
    bool takeOwnReceipt(int journal, const std::filesystem::path& folder,
                        const SceneMutationTransactionReceipt& matching,
                        const std::string& withdrawn, bool asideOnly) const;
    void validateDirectory(const std::filesystem::path& folder) const;
    void validateDescendant(const std::filesystem::path& url, bool permitsPackageRoot) const;
    // Whether `candidate` (standardized) names an entry below the package through plain names
    // with no symbolic link on the way.
    bool isPlainDescendant(const std::filesystem::path& candidate) const;
    std::optional<std::filesystem::path> childDirectory(const std::filesystem::path& parent,
                                                        const char* name, bool creates) const;
    // Reads an existing receipt file with `read` after the journal's checks of it; std::nullopt
    // when there is none.
    template <typename Read>
    auto readReceipt(const std::filesystem::path& url, const Read& read) const
        -> std::optional<decltype(read(url))>;
    // Refuses, as unsafe, a receipt file whose opened status is not one a receipt may have.
    support::SafeFileOpenedCheck ownedReceiptCheck() const;
    std::optional<std::string> readReceiptBytes(const std::filesystem::path& url,
                                                std::uint64_t maximumBytes) const;
    std::optional<SceneMutationTransactionReceipt> load(const std::filesystem::path& url,
                                                        std::uint64_t maximumBytes) const;
    // `patch` may change `bytes` in place (the same length) before they are read back.
    support::StagedFileReplacement stageVerified(
        const std::string& bytes, const std::filesystem::path& url, std::uint64_t maximumBytes,
        const support::StagedFileReplacement::LatePatch& patch = {}) const;
    void write(const SceneMutationTransactionReceipt& receipt, const std::filesystem::path& url,
               std::uint64_t maximumBytes, std::optional<std::string> encoded = std::nullopt,
               const std::function<std::string()>& committedDocumentFingerprint = {},
               const std::function<void()>& beforeRename = {}) const;
    void writePending(const SceneMutationTransactionReceipt& receipt,
                      std::optional<std::string> encoded,
                      const std::function<std::string()>& committedDocumentFingerprint,
                      const std::function<void()>& beforeRename) const;
    void requireSameOwner(const SceneMutationTransactionReceipt& pending,
                          const SceneMutationTransactionReceipt& receipt) const;
    // Whether a pending receipt exists; throws when it belongs to another transaction.
    bool requirePendingOfSameOwner(const SceneMutationTransactionReceipt& receipt) const;

    // The last prepared receipt this store wrote (after its read-back was verified).
    struct WrittenPending {
        std::string bytes;
        scene::SceneMutationTransactionKey key;
        std::string requestFingerprint;
    };

    std::filesystem::path package_;
    Access access_ = Access::readWrite;
    mutable std::optional<WrittenPending> writtenPending_;
};

}  // namespace mirel::repository
