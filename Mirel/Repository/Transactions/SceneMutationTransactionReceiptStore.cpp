#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OwnedFileRemoval.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::LosslessJSONValueCodec;
using scene::ProjectOperationFailure;

namespace {

constexpr const char* kTransactionsFolder = ".transactions";
constexpr const char* kJournalFolder = "scene-v1";
constexpr const char* kCommittedFolder = "committed";
constexpr const char* kUnsettledFolder = "unsettled";
constexpr const char* kPendingFile = "pending.json";
// Receipts are staged under these names, which every mutation lock's sweep removes once no live
// writer holds them.
constexpr std::string_view kReceiptTemporaryPrefix = ".receipt-";
constexpr std::string_view kReceiptTemporarySuffix = ".tmp";
// A receipt withdrawn from pending.json waits under this name, which no sweep matches: while it
// is away it may be another request's, which goes back, and must never be removed as staged.
constexpr std::string_view kWithdrawnReceiptPrefix = ".withdrawn-";
// How often a withdrawal looks for its receipt again while it moves between its place and aside.
constexpr int kMaximumWithdrawalLooks = 8;
// How every receipt's bytes begin: its first member (keys are sorted) is the committed document's
// fingerprint, whose text follows.
constexpr std::string_view kCommittedFingerprintOpening = "{\"committedDocumentFingerprint\":\"";

// An entry of the kind that the user owns; for a store that only reads, also one that another
// user owns when neither its group nor anyone else can write it (a package handed out for reading,
// which nothing here writes).
bool isOwnedStatusOfKind(const struct stat& status, mode_t kind, bool readsOnly) {
    if ((status.st_mode & S_IFMT) != kind) {
        return false;
    }
    return status.st_uid == ::geteuid() ||
           (readsOnly && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

bool isOwnedEntryOfKind(const fs::path& path, mode_t kind, bool readsOnly) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && isOwnedStatusOfKind(status, kind, readsOnly);
}

// A real folder of another user that only its owner can write, and the user cannot: a package
// handed out for reading, whose changes are refused as those of a read-only project.
bool isForeignReadOnlyDirectory(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid != ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
}

bool receiptEntryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Whether nothing is at `path` (below `package`): each entry from the package down is looked at
// without following it, and the walk ends at the first that is missing. A folder on the way that
// is a file or a link now (one that leads nowhere too), or one that cannot be searched, hides what
// is there and is no proof that nothing is.
bool receiptEntryMissing(const fs::path& package, const fs::path& path) {
    const std::string text = ProjectLibraryLayout::standardized(path).native();
    const std::string& base = package.native();
    if (text.size() <= base.size() + 1 || text.compare(0, base.size(), base) != 0 ||
        text[base.size()] != '/') {
        return false;
    }
    for (std::size_t end = text.find('/', base.size() + 1);; end = text.find('/', end + 1)) {
        struct stat status {};
        if (::lstat(text.substr(0, end).c_str(), &status) != 0) {
            return errno == ENOENT;
        }
        if (end == std::string::npos || !S_ISDIR(status.st_mode)) {
            return false;
        }
    }
}

SceneMutationTransactionReceipt decodeReceipt(const std::string& bytes) {
    return SceneMutationTransactionReceipt::fromJSON(LosslessJSONValueCodec::decode(bytes));
}

// A file's modification time in nanoseconds since the epoch, as the receipt index records it.
std::int64_t indexedModificationTime(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

void removeEntry(const fs::path& path) {
    if (const int injected =
            support::FileOperationFaultInjector::consult(support::FileOperationStep::remove)) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, path, injected);
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, path, errno);
    }
}

}  // namespace

SceneMutationTransactionReceiptStore::SceneMutationTransactionReceiptStore(const fs::path& package,
                                                                           Access access)
    : package_(ProjectLibraryLayout::standardized(package)), access_(access) {}

std::string SceneMutationTransactionReceiptStore::keyDigest(
    const scene::SceneMutationTransactionKey& key) {
    return support::sha256Hex(LosslessJSONValueCodec::encode(key.toJSON(), false));
}

std::string SceneMutationTransactionReceiptStore::requestFingerprint(
    const scene::JSONValue& request) {
    const std::string bytes = LosslessJSONValueCodec::encode(request, false);
    if (bytes.empty() || bytes.size() > kMaximumPayloadBytes) {
        throw RepositoryFailures::transactionRequestTooLarge();
    }
    return support::sha256Hex(bytes);
}

std::string SceneMutationTransactionReceiptStore::responsePayloadFingerprint(
    const std::string& payload) {
    if (payload.empty() || payload.size() > kMaximumPayloadBytes) {
        throw RepositoryFailures::transactionResponseInvalid();
    }
    return support::sha256Hex(payload);
}

std::string SceneMutationTransactionReceiptStore::encodeResponse(const scene::JSONValue& value) {
    std::string payload;
    bool survives = false;
    try {
        payload = LosslessJSONValueCodec::encode(value, false);
        survives = !payload.empty() && payload.size() <= kMaximumPayloadBytes &&
                   LosslessJSONValueCodec::decode(payload) == value;
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        survives = false;
    }
    if (!survives) {
        throw RepositoryFailures::transactionResponseInvalid();
    }
    return payload;
}

scene::JSONValue SceneMutationTransactionReceiptStore::decodeResponse(const std::string& payload) {
    if (payload.empty() || payload.size() > kMaximumPayloadBytes) {
        throw RepositoryFailures::transactionResponseInvalid();
    }
    try {
        return LosslessJSONValueCodec::decode(payload);
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        throw RepositoryFailures::transactionResponseInvalid();
    }
}

void SceneMutationTransactionReceiptStore::validateDescendant(const fs::path& url,
                                                              bool permitsPackageRoot) const {
    // Every path of the journal is the package joined with plain names: when no entry from the
    // package down to `url` is a symbolic link, `url` lies where its text says, and resolving
    // links from the file system's root (which costs a readlink per component) proves nothing more.
    const fs::path candidate = ProjectLibraryLayout::standardized(url);
    if (candidate == package_) {
        if (permitsPackageRoot) {
            return;
        }
    } else if (isPlainDescendant(candidate)) {
        return;
    }
    const fs::path root = ProjectLibraryLayout::resolvingSymlinks(package_);
    const fs::path resolved = ProjectLibraryLayout::resolvingSymlinks(candidate);
    if (permitsPackageRoot && resolved == root) {
        return;
    }
    if (!ProjectLibraryLayout::isDescendant(resolved, root)) {
        throw RepositoryFailures::transactionPathUnsafe();
    }
}

bool SceneMutationTransactionReceiptStore::isPlainDescendant(const fs::path& candidate) const {
    const std::string& text = candidate.native();
    const std::string& base = package_.native();
    if (text.size() <= base.size() + 1 || text.compare(0, base.size(), base) != 0 ||
        text[base.size()] != '/') {
        return false;
    }
    // Each entry below the package, the last one included, is looked at without following it; one
    // that is missing ends the walk (what lies below it does not exist either).
    std::size_t end = base.size() + 1;
    while (end <= text.size()) {
        end = text.find('/', end);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view name(text.data() + text.rfind('/', end - 1) + 1,
                                    end - text.rfind('/', end - 1) - 1);
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        struct stat status {};
        if (::lstat(text.substr(0, end).c_str(), &status) != 0) {
            return errno == ENOENT;
        }
        if (S_ISLNK(status.st_mode)) {
            return false;
        }
        ++end;
    }
    return true;
}

void SceneMutationTransactionReceiptStore::validateDirectory(const fs::path& folder) const {
    // A package that was moved away or deleted while its project was open is a project that no
    // longer exists, not an unsafe journal.
    if (folder == package_ && !receiptEntryExists(folder)) {
        throw RepositoryFailures::mutationProjectNotFound();
    }
    if (!isOwnedEntryOfKind(folder, S_IFDIR, access_ == Access::readOnly)) {
        if (isForeignReadOnlyDirectory(folder)) {
            validateDescendant(folder, true);
            throw RepositoryFailures::projectReadOnly();
        }
        throw RepositoryFailures::transactionStoreUnsafe();
    }
    validateDescendant(folder, true);
}

std::optional<fs::path> SceneMutationTransactionReceiptStore::childDirectory(const fs::path& parent,
                                                                             const char* name,
                                                                             bool creates) const {
    validateDirectory(parent);
    const fs::path folder = parent / name;
    if (!receiptEntryExists(folder)) {
        if (!creates) {
            return std::nullopt;
        }
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            throw support::FileOperationFailure(support::FileOperationStep::createDirectory, folder,
                                                errno);
        }
    }
    validateDirectory(folder);
    return folder;
}

std::optional<fs::path> SceneMutationTransactionReceiptStore::transactionDirectory(
    bool creates) const {
    auto transactions = childDirectory(package_, kTransactionsFolder, creates);
    if (!transactions) {
        return std::nullopt;
    }
    return childDirectory(*transactions, kJournalFolder, creates);
}

std::optional<fs::path> SceneMutationTransactionReceiptStore::committedDirectory(
    bool creates) const {
    auto journal = transactionDirectory(creates);
    if (!journal) {
        return std::nullopt;
    }
    return childDirectory(*journal, kCommittedFolder, creates);
}

template <typename Read>
auto SceneMutationTransactionReceiptStore::readReceipt(const fs::path& url, const Read& read) const
    -> std::optional<decltype(read(url))> {
    // Other writers remove receipts, replace them by rename, and take one aside and put it back
    // while they hold a lock of their own: the entry is judged by one look, and a receipt that is
    // gone when the read opens it is no receipt, as it was at that moment, whatever stands there
    // by the time the failure is looked into. Only one that is there and wrong is refused.
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) {
        if (errno == ENOENT && receiptEntryMissing(package_, url)) {
            return std::nullopt;
        }
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
    validateDescendant(url, false);
    if (!isOwnedStatusOfKind(status, S_IFREG, access_ == Access::readOnly)) {
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
    try {
        return read(url);
    } catch (const support::SafeFileReadFailure& failure) {
        if ((failure.reason() == support::SafeFileReadFailureReason::notFound &&
             failure.errorNumber() == ENOENT) ||
            receiptEntryMissing(package_, url)) {
            return std::nullopt;
        }
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable) {
            throw RepositoryFailures::transactionReceiptMalformed();
        }
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
}

support::SafeFileOpenedCheck SceneMutationTransactionReceiptStore::ownedReceiptCheck() const {
    // The receipt judged by its look may have been replaced before the read opened it: the file
    // read must be one the look would have taken too.
    return [readsOnly = access_ == Access::readOnly](const struct stat& opened) {
        if (!isOwnedStatusOfKind(opened, S_IFREG, readsOnly)) {
            throw RepositoryFailures::transactionReceiptUnsafe();
        }
    };
}

std::optional<std::string> SceneMutationTransactionReceiptStore::readReceiptBytes(
    const fs::path& url, std::uint64_t maximumBytes) const {
    auto bytes = readReceipt(url, [&](const fs::path& file) {
        return support::readFileSafely(file, package_, maximumBytes, ownedReceiptCheck());
    });
    if (bytes && bytes->empty()) {
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
    return bytes;
}

std::optional<SceneMutationTransactionReceipt> SceneMutationTransactionReceiptStore::load(
    const fs::path& url, std::uint64_t maximumBytes) const {
    const std::optional<std::string> bytes = readReceiptBytes(url, maximumBytes);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return decodeReceipt(*bytes);
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        throw RepositoryFailures::transactionReceiptMalformed();
    }
}

std::string SceneMutationTransactionReceiptStore::encodeReceipt(
    const SceneMutationTransactionReceipt& receipt) {
    return LosslessJSONValueCodec::encode(receipt.toJSON(), false);
}

namespace {

// The receipt's bytes with the document that `appendDocument` appends (compact JSON of
// `documentBytes` bytes or fewer) as its prepared document, made in `buffer`.
template <typename AppendDocument>
std::string encodeWithPreparedDocument(const SceneMutationTransactionReceipt& receipt,
                                       std::size_t documentBytes,
                                       const AppendDocument& appendDocument, std::string buffer) {
    std::string outer;
    if (receipt.preparedDocument) {
        SceneMutationTransactionReceipt withoutDocument = receipt;
        withoutDocument.preparedDocument.reset();
        outer = SceneMutationTransactionReceiptStore::encodeReceipt(withoutDocument);
    } else {
        outer = SceneMutationTransactionReceiptStore::encodeReceipt(receipt);
    }
    // Keys are written in sorted order, so "preparedDocument" is the member that comes just
    // before "previousDocumentFingerprint", which every receipt has. The member is found at the
    // top level of the compact text (outside strings, at depth one).
    constexpr std::string_view kFollowingKey = "\"previousDocumentFingerprint\":";
    std::size_t insertion = std::string::npos;
    int depth = 0;
    bool inString = false;
    for (std::size_t index = 0; index < outer.size(); ++index) {
        const char c = outer[index];
        if (inString) {
            if (c == '\\') {
                ++index;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            if (depth == 1 && outer.compare(index, kFollowingKey.size(), kFollowingKey) == 0) {
                insertion = index;
                break;
            }
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    if (insertion == std::string::npos) {
        throw std::logic_error("a receipt encoding without its previous document fingerprint");
    }
    std::string bytes = std::move(buffer);
    bytes.clear();
    bytes.reserve(outer.size() + documentBytes + 32);
    bytes.append(outer, 0, insertion);
    bytes.append("\"preparedDocument\":");
    appendDocument(bytes);
    bytes.push_back(',');
    bytes.append(outer, insertion, std::string::npos);
    return bytes;
}

}  // namespace

std::string SceneMutationTransactionReceiptStore::encodePreparedReceipt(
    const SceneMutationTransactionReceipt& receipt, std::string_view encodedDocument,
    std::string buffer) {
    return encodeWithPreparedDocument(
        receipt, encodedDocument.size(),
        [encodedDocument](std::string& bytes) {
            CompactDocumentText::appendCompacted(bytes, encodedDocument);
        },
        std::move(buffer));
}

std::string SceneMutationTransactionReceiptStore::encodePreparedReceiptWithCompactDocument(
    const SceneMutationTransactionReceipt& receipt, std::string_view compactDocument,
    std::string buffer) {
    return encodeWithPreparedDocument(
        receipt, compactDocument.size(),
        [compactDocument](std::string& bytes) { bytes.append(compactDocument); },
        std::move(buffer));
}

void SceneMutationTransactionReceiptStore::replaceCommittedDocumentFingerprint(
    std::string& receiptBytes, std::string_view fingerprint) {
    constexpr std::string_view kOpening = kCommittedFingerprintOpening;
    const std::size_t end = kOpening.size() + fingerprint.size();
    if (receiptBytes.compare(0, kOpening.size(), kOpening) != 0 || receiptBytes.size() <= end ||
        receiptBytes[end] != '"' || receiptBytes.find('"', kOpening.size()) != end) {
        throw std::logic_error("receipt bytes without a fingerprint of that length in front");
    }
    receiptBytes.replace(kOpening.size(), fingerprint.size(), fingerprint);
}

support::StagedFileReplacement SceneMutationTransactionReceiptStore::stageVerified(
    const std::string& bytes, const fs::path& url, std::uint64_t maximumBytes,
    const support::StagedFileReplacement::LatePatch& patch) const {
    validateDescendant(url, false);
    if (bytes.empty() || bytes.size() > maximumBytes) {
        throw RepositoryFailures::transactionReceiptTooLarge();
    }
    // `bytes` are the encoder's output for the receipt, which decodes back to it (the codec's
    // round trip): the file holds the receipt when its bytes read back equal.
    support::StagedFileReplacement staged = support::StagedFileReplacement::stage(
        url, bytes, 0644, {kReceiptTemporaryPrefix, kReceiptTemporarySuffix}, patch);
    bool readBackEqual = false;
    try {
        readBackEqual = support::fileContentsEqualSafely(staged.temporaryPath(), package_, bytes);
    } catch (...) {
        readBackEqual = false;
    }
    if (!readBackEqual) {
        throw support::FileOperationFailure(support::FileOperationStep::write, url, EIO,
                                            "the receipt did not read back equal");
    }
    return staged;
}

void SceneMutationTransactionReceiptStore::write(
    const SceneMutationTransactionReceipt& receipt, const fs::path& url, std::uint64_t maximumBytes,
    std::optional<std::string> encoded,
    const std::function<std::string()>& committedDocumentFingerprint,
    const std::function<void()>& beforeRename) const {
    std::string bytes = encoded ? std::move(*encoded) : encodeReceipt(receipt);
    support::StagedFileReplacement::LatePatch patch;
    std::string fingerprint;
    if (committedDocumentFingerprint) {
        // The fingerprint replaces the stand-in in `bytes` (same length, same memory), so the
        // read-back below compares the file with the complete receipt.
        patch.offset = kCommittedFingerprintOpening.size();
        patch.provide = [&] {
            fingerprint = committedDocumentFingerprint();
            replaceCommittedDocumentFingerprint(bytes, fingerprint);
            return std::string_view(fingerprint);
        };
    }
    support::StagedFileReplacement staged = stageVerified(bytes, url, maximumBytes, patch);
    if (beforeRename) {
        beforeRename();
    }
    staged.commit();
    if (url.filename() == kPendingFile) {
        writtenPending_ = WrittenPending{std::move(bytes), receipt.key, receipt.requestFingerprint};
    } else {
        indexWritten(url, receipt);
    }
}

std::optional<SceneMutationTransactionReceipt> SceneMutationTransactionReceiptStore::loadPending()
    const {
    auto folder = transactionDirectory(false);
    if (!folder) {
        return std::nullopt;
    }
    return load(*folder / kPendingFile, kMaximumPendingBytes);
}

std::optional<SceneMutationTransactionReceipt> SceneMutationTransactionReceiptStore::loadCommitted(
    const scene::SceneMutationTransactionKey& key) const {
    auto folder = committedDirectory(false);
    if (!folder) {
        return std::nullopt;
    }
    return load(*folder / (keyDigest(key) + ".json"), kMaximumCommittedBytes);
}

std::multimap<std::int64_t, SceneMutationTransactionReceipt>
SceneMutationTransactionReceiptStore::loadCommittedOfRevisions(std::int64_t after,
                                                               std::int64_t upTo,
                                                               std::size_t newest, bool* unreadable,
                                                               IndexUse indexUse) const {
    std::multimap<std::int64_t, SceneMutationTransactionReceipt> found;
    auto folder = committedDirectory(false);
    if (!folder || upTo <= after) {
        return found;
    }
    const auto ofRevisions = [&](const SceneMutationTransactionReceipt& receipt) {
        // A transaction that changed nothing answers at the revision it found, which another
        // transaction produced.
        return receipt.result.changed && receipt.result.revision > after &&
               receipt.result.revision <= upTo;
    };
    if (newest == std::numeric_limits<std::size_t>::max()) {
        // Every receipt: only those whose index entries show such a revision are read.
        for (auto& [kind, receipt] : loadIndexed(
                 [&](const SceneMutationReceiptIndex::Line& line) {
                     return line.receipt[0] ==
                                static_cast<char>(
                                    SceneMutationReceiptIndexEntry::Folder::committed) &&
                            line.changed && line.revision > after && line.revision <= upTo;
                 },
                 true, unreadable, indexUse)) {
            if (kind == SceneMutationReceiptIndexEntry::Folder::committed && ofRevisions(receipt)) {
                const std::int64_t revision = receipt.result.revision;
                found.emplace(revision, std::move(receipt));
            }
        }
        return found;
    }
    // The receipts by modification time, newest first; only the `newest` are read.
    std::vector<std::pair<fs::file_time_type, fs::path>> entries;
    std::error_code error;
    for (fs::directory_iterator entry(*folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        if (path.extension() != ".json" || !entry->is_regular_file(error)) {
            continue;
        }
        const fs::file_time_type modified = entry->last_write_time(error);
        if (!error) {
            entries.emplace_back(modified, path);
        } else if (unreadable) {
            *unreadable = true;
        }
        error.clear();
    }
    // The listing stopped on an error: receipts past it are not read.
    if (error && unreadable) {
        *unreadable = true;
    }
    const std::size_t kept = std::min(newest, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept),
                      entries.end(),
                      [](const auto& lhs, const auto& rhs) { return lhs.first > rhs.first; });
    // Every one of the `newest` is read, so that a second receipt claiming a revision is seen.
    for (std::size_t index = 0; index < kept; ++index) {
        try {
            auto receipt = load(entries[index].second, kMaximumCommittedBytes);
            // A receipt is stored under its key's digest: one under another name is none the
            // journal wrote.
            if (receipt && ofRevisions(*receipt) &&
                entries[index].second.stem() == keyDigest(receipt->key)) {
                const std::int64_t revision = receipt->result.revision;
                found.emplace(revision, std::move(*receipt));
            }
        } catch (const ProjectOperationFailure&) {
            // A receipt that cannot be read names no writer, nor is its revision shown to have
            // none.
            if (unreadable) {
                *unreadable = true;
            }
        }
    }
    return found;
}

void SceneMutationTransactionReceiptStore::writePrepared(
    const SceneMutationTransactionReceipt& receipt, std::optional<std::string> encoded,
    const std::function<void()>& beforeRename) const {
    writePending(receipt, std::move(encoded), {}, beforeRename);
}

void SceneMutationTransactionReceiptStore::writePreparedCompletingFingerprint(
    const SceneMutationTransactionReceipt& receipt, std::string encoded,
    const std::function<std::string()>& committedDocumentFingerprint,
    const std::function<void()>& beforeRename) const {
    // The stand-in must be where the fingerprint goes before anything is written.
    const std::string standIn =
        encoded.substr(std::min(encoded.size(), kCommittedFingerprintOpening.size()),
                       receipt.committedDocumentFingerprint.size());
    replaceCommittedDocumentFingerprint(encoded, standIn);
    writePending(receipt, std::move(encoded), committedDocumentFingerprint, beforeRename);
}

void SceneMutationTransactionReceiptStore::writePending(
    const SceneMutationTransactionReceipt& receipt, std::optional<std::string> encoded,
    const std::function<std::string()>& committedDocumentFingerprint,
    const std::function<void()>& beforeRename) const {
    auto folder = transactionDirectory(true);
    if (!folder) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    const fs::path pending = *folder / kPendingFile;
    if (receiptEntryExists(pending)) {
        throw RepositoryFailures::transactionAwaitingRecovery();
    }
    write(receipt, pending, kMaximumPendingBytes, std::move(encoded), committedDocumentFingerprint,
          beforeRename);
}

bool SceneMutationTransactionReceiptStore::requirePendingOfSameOwner(
    const SceneMutationTransactionReceipt& receipt) const {
    // The pending receipt this store wrote and verified is recognised by its bytes, which spares
    // decoding the document it embeds; any other pending receipt is decoded in full.
    if (writtenPending_) {
        const auto folder = transactionDirectory(false);
        // An empty file cannot equal the written receipt and is left to the full load below.
        const std::optional<bool> equal =
            folder
                ? readReceipt(*folder / kPendingFile,
                              [&](const fs::path& file) {
                                  return support::fileContentsEqualSafely(
                                      file, package_, writtenPending_->bytes, ownedReceiptCheck());
                              })
                : std::nullopt;
        if (!equal) {
            return false;
        }
        if (*equal) {
            if (!(writtenPending_->key == receipt.key) ||
                writtenPending_->requestFingerprint != receipt.requestFingerprint) {
                throw RepositoryFailures::pendingTransactionUnexpectedOwner();
            }
            return true;
        }
    }
    const auto pending = loadPending();
    if (pending) {
        requireSameOwner(*pending, receipt);
    }
    return pending.has_value();
}

void SceneMutationTransactionReceiptStore::requireSameOwner(
    const SceneMutationTransactionReceipt& pending,
    const SceneMutationTransactionReceipt& receipt) const {
    if (!(pending.key == receipt.key) || pending.requestFingerprint != receipt.requestFingerprint) {
        throw RepositoryFailures::pendingTransactionUnexpectedOwner();
    }
}

void SceneMutationTransactionReceiptStore::writeCommitted(
    const SceneMutationTransactionReceipt& receipt) const {
    const bool pending = requirePendingOfSameOwner(receipt);
    auto folder = committedDirectory(true);
    if (!folder) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    write(receipt, *folder / (keyDigest(receipt.key) + ".json"), kMaximumCommittedBytes);
    if (pending) {
        removeEntry(*transactionDirectory(false) / kPendingFile);
    }
}

SceneMutationTransactionReceiptStore::StagedCommitted
SceneMutationTransactionReceiptStore::stageCommitted(
    const SceneMutationTransactionReceipt& receipt) const {
    auto folder = committedDirectory(true);
    if (!folder) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    return StagedCommitted{
        receipt, stageVerified(encodeReceipt(receipt), *folder / (keyDigest(receipt.key) + ".json"),
                               kMaximumCommittedBytes)};
}

void SceneMutationTransactionReceiptStore::writeCommitted(StagedCommitted staged) const {
    if (writeCommittedKeepingPending(std::move(staged))) {
        removePending();
    }
}

bool SceneMutationTransactionReceiptStore::writeCommittedKeepingPending(
    StagedCommitted staged) const {
    const bool pending = requirePendingOfSameOwner(staged.receipt);
    // The folder was checked when the receipt was staged; it is checked again before the rename.
    if (!committedDirectory(false)) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    const fs::path url = staged.file.destination();
    staged.file.commit();
    indexWritten(url, staged.receipt);
    return pending;
}

std::string SceneMutationTransactionReceiptStore::releaseWrittenPendingBytes() const {
    if (!writtenPending_) {
        return {};
    }
    std::string bytes = std::move(writtenPending_->bytes);
    writtenPending_.reset();
    return bytes;
}

void SceneMutationTransactionReceiptStore::removePending() const {
    const auto folder = transactionDirectory(false);
    if (folder) {
        removeEntry(*folder / kPendingFile);
    }
}

void SceneMutationTransactionReceiptStore::removePendingInBackground() const {
    const auto folder = transactionDirectory(false);
    if (!folder) {
        return;
    }
    const fs::path pending = *folder / kPendingFile;
    if (const int injected =
            support::FileOperationFaultInjector::consult(support::FileOperationStep::remove)) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, pending, injected);
    }
    auto journal = std::make_shared<support::FileDescriptor>(
        ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!*journal) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, pending, errno);
    }
    std::string retired = std::string(kReceiptTemporaryPrefix) +
                          support::makeLowercaseUUIDString() + std::string(kReceiptTemporarySuffix);
    if (::renameat2(journal->get(), kPendingFile, journal->get(), retired.c_str(),
                    RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return;
        }
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
            throw support::FileOperationFailure(support::FileOperationStep::remove, pending, error);
        }
        // A file system that cannot rename without replacing: removed here instead.
        removeEntry(pending);
        return;
    }
    runDetached([journal, retired = std::move(retired)] {
        ::unlinkat(journal->get(), retired.c_str(), 0);
    });
}

std::optional<fs::path> SceneMutationTransactionReceiptStore::unsettledDirectory(
    bool creates) const {
    auto journal = transactionDirectory(creates);
    if (!journal) {
        return std::nullopt;
    }
    return childDirectory(*journal, kUnsettledFolder, creates);
}

void SceneMutationTransactionReceiptStore::writeUnsettled(
    const SceneMutationTransactionReceipt& committed) const {
    auto folder = unsettledDirectory(true);
    if (!folder) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    write(committed, *folder / (keyDigest(committed.key) + ".json"), kMaximumCommittedBytes);
}

std::optional<SceneMutationTransactionReceipt> SceneMutationTransactionReceiptStore::loadUnsettled(
    const scene::SceneMutationTransactionKey& key) const {
    auto folder = unsettledDirectory(false);
    if (!folder) {
        return std::nullopt;
    }
    return load(*folder / (keyDigest(key) + ".json"), kMaximumCommittedBytes);
}

std::vector<SceneMutationTransactionReceipt>
SceneMutationTransactionReceiptStore::loadStartedFromRevision(std::int64_t revision,
                                                              bool* unreadable,
                                                              IndexUse indexUse) const {
    std::vector<SceneMutationTransactionReceipt> found;
    for (auto& [folder, receipt] : loadIndexed(
             [&](const SceneMutationReceiptIndex::Line& line) {
                 return line.previousRevision == revision;
             },
             false, unreadable, indexUse)) {
        if (receipt.result.previousRevision == revision) {
            found.push_back(std::move(receipt));
        }
    }
    try {
        auto pending = loadPending();
        if (pending && pending->result.previousRevision == revision) {
            found.push_back(std::move(*pending));
        }
    } catch (...) {
        if (unreadable) {
            *unreadable = true;
        }
    }
    return found;
}

std::vector<std::pair<SceneMutationReceiptIndexEntry::Folder, SceneMutationTransactionReceipt>>
SceneMutationTransactionReceiptStore::loadIndexed(
    const std::function<bool(const SceneMutationReceiptIndex::Line&)>& wanted, bool regularOnly,
    bool* unreadable, IndexUse indexUse) const {
    using Folder = SceneMutationReceiptIndexEntry::Folder;
    using IndexLine = SceneMutationReceiptIndex::Line;
    std::vector<std::pair<Folder, SceneMutationTransactionReceipt>> found;
    const auto journal = transactionDirectory(false);
    if (!journal) {
        return found;
    }
    const auto noteUnreadable = [&] {
        if (unreadable) {
            *unreadable = true;
        }
    };
    // The index as it stands; none when it is missing, cannot be read or fails its check.
    std::string indexBytes;
    std::optional<std::vector<IndexLine>> indexed;
    std::size_t indexLines = 0;
    bool indexPresent = false;
    // When the index was last written, seen before it is read (a line appended in between is
    // judged against the earlier time, so more strictly).
    std::int64_t indexModified = 0;
    try {
        const fs::path url = *journal / SceneMutationReceiptIndex::kFileName;
        struct stat indexStatus {};
        indexPresent = ::lstat(url.c_str(), &indexStatus) == 0;
        indexModified = indexPresent ? indexedModificationTime(indexStatus) : 0;
        if (auto bytes = readReceiptBytes(url, kMaximumIndexBytes)) {
            indexBytes = std::move(*bytes);
            indexed = SceneMutationReceiptIndex::parseLines(indexBytes);
        }
    } catch (...) {
        indexed.reset();
    }
    // Each receipt's line, the last one of it winning.
    std::unordered_map<std::string_view, const IndexLine*> byReceipt;
    if (indexed) {
        indexLines = indexed->size();
        byReceipt.reserve(indexLines);
        for (const IndexLine& line : *indexed) {
            byReceipt.insert_or_assign(line.receipt, &line);
        }
    }
    const auto indexedLine = [&](std::string_view name) -> const IndexLine* {
        const auto it = byReceipt.find(name);
        return it == byReceipt.end() ? nullptr : it->second;
    };

    // The index's lines of the receipts listed that stand as they are, and the entries of those
    // read that it lacked or that their receipts disproved.
    std::vector<const IndexLine*> standing;
    std::vector<SceneMutationReceiptIndexEntry> missing;
    const auto scan = [&](Folder kind, const std::optional<fs::path>& folder) {
        if (!folder) {
            return;
        }
        std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder->c_str()), ::closedir);
        if (!directory) {
            noteUnreadable();
            return;
        }
        constexpr std::string_view kExtension = ".json";
        errno = 0;
        while (const dirent* item = ::readdir(directory.get())) {
            const std::string_view name(item->d_name);
            if (name.size() <= kExtension.size() || !name.ends_with(kExtension) ||
                (regularOnly && item->d_type != DT_REG && item->d_type != DT_UNKNOWN)) {
                errno = 0;
                continue;
            }
            const std::string_view stem = name.substr(0, name.size() - kExtension.size());
            char receiptName[SceneMutationReceiptIndex::kReceiptNameLength];
            const std::string_view named =
                SceneMutationReceiptIndex::receiptName(kind, stem, receiptName);
            // The file as it stands before it is read: a line names it only by its inode, size
            // and modification time all, which a receipt written later under its name (another
            // writer's, whose line is missing) would have to share to be taken for it.
            struct stat status {};
            const bool identified = ::fstatat(::dirfd(directory.get()), item->d_name, &status,
                                              AT_SYMLINK_NOFOLLOW) == 0;
            const std::uint64_t inode = identified ? status.st_ino : item->d_ino;
            const std::uint64_t size = identified ? static_cast<std::uint64_t>(status.st_size) : 0;
            const std::int64_t modified = identified ? indexedModificationTime(status) : 0;
            const IndexLine* known =
                indexed && identified && !named.empty() ? indexedLine(named) : nullptr;
            if (known != nullptr && (known->inode != inode || known->size != size ||
                                     known->modifiedNanoseconds != modified)) {
                known = nullptr;
            }
            // A racy line (its file modified within a tick of the index's last write) may
            // describe a file since replaced unseen: the receipt is read and judged by its bytes.
            if (known != nullptr && indexUse == IndexUse::choosesReceipts &&
                !SceneMutationReceiptIndex::isRacy(known->modifiedNanoseconds, indexModified) &&
                !wanted(*known)) {
                standing.push_back(known);
                errno = 0;
                continue;
            }
            try {
                auto receipt = load(*folder / name, kMaximumCommittedBytes);
                // A receipt is stored under its key's digest: one under another name is none the
                // journal wrote.
                if (receipt && stem == keyDigest(receipt->key)) {
                    const IndexLine actual{named,
                                           inode,
                                           receipt->result.previousRevision,
                                           receipt->result.revision,
                                           receipt->result.changed,
                                           size,
                                           modified};
                    if (known != nullptr && known->previousRevision == actual.previousRevision &&
                        known->revision == actual.revision && known->changed == actual.changed) {
                        standing.push_back(known);
                    } else if (identified) {
                        // Unnamed, or an entry the receipt disproves: replaced by what it holds.
                        missing.push_back({kind, std::string(stem), inode, actual.previousRevision,
                                           actual.revision, actual.changed, size, modified});
                    }
                    if (wanted(actual)) {
                        found.emplace_back(kind, std::move(*receipt));
                    }
                } else if (known != nullptr) {
                    standing.push_back(known);
                }
            } catch (...) {
                noteUnreadable();
                if (known != nullptr) {
                    standing.push_back(known);
                }
            }
            errno = 0;
        }
        if (errno != 0) {
            noteUnreadable();
        }
    };
    scan(Folder::committed, committedDirectory(false));
    scan(Folder::unsettled, unsettledDirectory(false));

    if (access_ == Access::readWrite) {
        const std::size_t listed = standing.size() + missing.size();
        // Rebuilt when it cannot be trusted or is mostly lines of receipts since removed.
        if ((!indexed && (indexPresent || listed > 0)) ||
            (indexed && indexLines > 2 * listed + 256)) {
            std::vector<SceneMutationReceiptIndexEntry> entries;
            entries.reserve(listed);
            for (const IndexLine* line : standing) {
                entries.push_back({static_cast<Folder>(line->receipt[0]),
                                   std::string(line->receipt.substr(2)), line->inode,
                                   line->previousRevision, line->revision, line->changed,
                                   line->size, line->modifiedNanoseconds});
            }
            entries.insert(entries.end(), missing.begin(), missing.end());
            rewriteIndex(*journal, entries);
        } else if (!missing.empty()) {
            appendToIndex(*journal, SceneMutationReceiptIndex::linesRacyLast(missing));
        }
    }
    return found;
}

void SceneMutationTransactionReceiptStore::indexWritten(
    const fs::path& url, const SceneMutationTransactionReceipt& receipt) const noexcept {
    try {
        const fs::path folder = url.parent_path();
        using Folder = SceneMutationReceiptIndexEntry::Folder;
        const std::string name = folder.filename().string();
        if (name != kCommittedFolder && name != kUnsettledFolder) {
            return;
        }
        struct stat status {};
        if (::lstat(url.c_str(), &status) != 0) {
            return;
        }
        const SceneMutationReceiptIndexEntry entry{
            name == kCommittedFolder ? Folder::committed : Folder::unsettled,
            url.stem().string(),
            static_cast<std::uint64_t>(status.st_ino),
            receipt.result.previousRevision,
            receipt.result.revision,
            receipt.result.changed,
            static_cast<std::uint64_t>(status.st_size),
            indexedModificationTime(status)};
        appendToIndex(folder.parent_path(), SceneMutationReceiptIndex::line(entry));
    } catch (...) {
        // Only missed: the receipt is read when it is next looked for.
    }
}

void SceneMutationTransactionReceiptStore::rewriteIndex(
    const fs::path& journal,
    const std::vector<SceneMutationReceiptIndexEntry>& entries) const noexcept {
    try {
        const std::string bytes = SceneMutationReceiptIndex::linesRacyLast(entries);
        const fs::path index = journal / SceneMutationReceiptIndex::kFileName;
        if (bytes.empty()) {
            // No receipt to list: an index that cannot be trusted goes (one that is not a file
            // of the user's is left alone).
            if (isOwnedEntryOfKind(index, S_IFREG, false)) {
                ::unlink(index.c_str());
            }
            return;
        }
        // Written beside it under the name the lock's sweep removes, then renamed over it; not
        // flushed: a torn or lost index is found and rebuilt.
        const fs::path staged =
            journal / (std::string(kReceiptTemporaryPrefix) + support::makeLowercaseUUIDString() +
                       std::string(kReceiptTemporarySuffix));
        // Held while it is written, so that another writer's sweep leaves it.
        const support::FileDescriptor file =
            support::createHeldFile(AT_FDCWD, staged.c_str(), 0644);
        if (!file) {
            return;
        }
        bool written = true;
        for (std::size_t offset = 0; offset < bytes.size() && written;) {
            const ssize_t count = ::write(file.get(), bytes.data() + offset, bytes.size() - offset);
            written = count > 0 || (count < 0 && errno == EINTR);
            offset += count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        if (!written || ::rename(staged.c_str(), index.c_str()) != 0) {
            ::unlink(staged.c_str());
        }
    } catch (...) {
        // Left as it was, and rebuilt the next time.
    }
}

void SceneMutationTransactionReceiptStore::appendToIndex(const fs::path& journal,
                                                         const std::string& lines) const noexcept {
    const fs::path index = journal / SceneMutationReceiptIndex::kFileName;
    // Not blocking, and only into a regular file of the user: opening a FIFO put in its place
    // for writing would wait for a reader, holding the commit (and the project's lock) forever.
    const support::FileDescriptor file(::open(
        index.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return;
    }
    // This write makes the index newer, so that its racy lines would be trusted: each is checked
    // against its receipt's bytes first, and one they disprove is followed by a line that names
    // no file (no inode is 0), which reads the receipt again.
    std::string written;
    try {
        written =
            disprovedRacyLines(journal, index, status.st_ino, indexedModificationTime(status)) +
            lines;
    } catch (...) {
        written = lines;
    }
    // One write, so that a line is never interleaved with another writer's; one cut short leaves a
    // torn last line, which fails the index's check once a line follows it.
    [[maybe_unused]] const ssize_t count = ::write(file.get(), written.data(), written.size());
}

std::string SceneMutationTransactionReceiptStore::disprovedRacyLines(
    const fs::path& journal, const fs::path& index, std::uint64_t inode,
    std::int64_t lastWritten) const {
    using Folder = SceneMutationReceiptIndexEntry::Folder;
    // Racy lines are those of the latest commits, appended last: the tail holds them.
    constexpr off_t kTailBytes = 16384;
    const support::FileDescriptor reader(
        ::open(index.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat readerStatus {};
    if (!reader || ::fstat(reader.get(), &readerStatus) != 0 || readerStatus.st_ino != inode) {
        return {};
    }
    const off_t start = std::max<off_t>(0, readerStatus.st_size - kTailBytes);
    std::string tail(static_cast<std::size_t>(readerStatus.st_size - start), '\0');
    const ssize_t count = ::pread(reader.get(), tail.data(), tail.size(), start);
    if (count <= 0) {
        return {};
    }
    tail.resize(static_cast<std::size_t>(count));
    std::string_view complete(tail);
    if (start > 0) {
        // From the first whole line.
        const std::size_t end = complete.find('\n');
        complete.remove_prefix(end == std::string_view::npos ? complete.size() : end + 1);
    }
    const auto parsed = SceneMutationReceiptIndex::parseLines(complete);
    if (!parsed) {
        // A damaged index is trusted in nothing and rebuilt by the next judgement.
        return {};
    }
    std::string disproved;
    for (const SceneMutationReceiptIndex::Line& line : *parsed) {
        if (line.inode == 0 ||
            !SceneMutationReceiptIndex::isRacy(line.modifiedNanoseconds, lastWritten)) {
            continue;
        }
        const Folder folder = static_cast<Folder>(line.receipt[0]);
        const std::string stem(line.receipt.substr(2));
        const fs::path receipt =
            journal / (folder == Folder::committed ? kCommittedFolder : kUnsettledFolder) /
            (stem + ".json");
        struct stat receiptStatus {};
        if (::lstat(receipt.c_str(), &receiptStatus) != 0 || receiptStatus.st_ino != line.inode ||
            static_cast<std::uint64_t>(receiptStatus.st_size) != line.size ||
            indexedModificationTime(receiptStatus) != line.modifiedNanoseconds) {
            // It names no file there now: never trusted.
            continue;
        }
        std::optional<SceneMutationTransactionReceipt> held;
        try {
            held = load(receipt, kMaximumCommittedBytes);
        } catch (...) {
            held.reset();
        }
        if (held && keyDigest(held->key) == stem &&
            held->result.previousRevision == line.previousRevision &&
            held->result.revision == line.revision && held->result.changed == line.changed) {
            continue;
        }
        disproved +=
            SceneMutationReceiptIndex::line({folder, stem, 0, line.previousRevision, line.revision,
                                             line.changed, line.size, line.modifiedNanoseconds});
    }
    return disproved;
}

void SceneMutationTransactionReceiptStore::removeUnsettled(
    const scene::SceneMutationTransactionKey& key) const {
    auto folder = unsettledDirectory(false);
    if (!folder || !receiptEntryExists(*folder / (keyDigest(key) + ".json"))) {
        return;
    }
    removeEntry(*folder / (keyDigest(key) + ".json"));
    support::fsyncDirectory(*folder);
}

void SceneMutationTransactionReceiptStore::discardCommitted(
    const SceneMutationTransactionReceipt& matching) const {
    const auto committed = loadCommitted(matching.key);
    if (!committed) {
        return;
    }
    requireSameOwner(*committed, matching);
    const fs::path folder = *committedDirectory(false);
    removeEntry(folder / (keyDigest(matching.key) + ".json"));
    support::fsyncDirectory(folder);
}

void SceneMutationTransactionReceiptStore::discardPending(
    const SceneMutationTransactionReceipt& matching) const {
    auto pending = loadPending();
    if (!pending) {
        return;
    }
    requireSameOwner(*pending, matching);
    // Discarding answers a failure reported as leaving the project unchanged: the removal is
    // flushed, so a crash cannot bring the receipt back for recovery to roll forward.
    const fs::path folder = *transactionDirectory(false);
    removeEntry(folder / kPendingFile);
    support::fsyncDirectory(folder);
}

std::optional<SceneMutationTransactionReceiptStore::PendingFileIdentity>
SceneMutationTransactionReceiptStore::pendingFileIdentity() const {
    const auto folder = transactionDirectory(false);
    if (!folder) {
        return std::nullopt;
    }
    const support::FileDescriptor file(
        ::open((*folder / kPendingFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // The opening member and the fingerprint's text, which is never longer than this.
    std::string opening(kCommittedFingerprintOpening.size() + 128, '\0');
    const ssize_t read = ::pread(file.get(), opening.data(), opening.size(), 0);
    if (read < 0) {
        return std::nullopt;
    }
    opening.resize(static_cast<std::size_t>(read));
    return PendingFileIdentity{static_cast<std::uint64_t>(status.st_dev),
                               static_cast<std::uint64_t>(status.st_ino),
                               static_cast<std::int64_t>(status.st_size),
                               static_cast<std::int64_t>(status.st_mtim.tv_sec),
                               static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                               std::move(opening)};
}

std::vector<std::string> SceneMutationTransactionReceiptStore::withdrawnReceiptNames(
    const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::string_view text(name);
        if (text.size() == kWithdrawnReceiptPrefix.size() + support::kUUIDTextLength +
                               kReceiptTemporarySuffix.size() &&
            text.starts_with(kWithdrawnReceiptPrefix) && text.ends_with(kReceiptTemporarySuffix) &&
            support::isCanonicalUUID(
                text.substr(kWithdrawnReceiptPrefix.size(), support::kUUIDTextLength))) {
            names.push_back(name);
        }
    }
    return names;
}

bool SceneMutationTransactionReceiptStore::takeOwnReceipt(
    int journal, const fs::path& folder, const SceneMutationTransactionReceipt& matching,
    const std::string& withdrawn, bool asideOnly) const {
    for (int attempt = 0; attempt < kMaximumWithdrawalLooks; ++attempt) {
        // A fresh name: the rename replaces nothing, and only one writer can take the receipt.
        if (!asideOnly) {
            if (::renameat(journal, kPendingFile, journal, withdrawn.c_str()) == 0) {
                return true;
            }
            if (errno != ENOENT) {
                throw support::FileOperationFailure(support::FileOperationStep::remove,
                                                    folder / kPendingFile, errno);
            }
        }
        // Not in its place: another writer withdrawing its own at the same time may hold it
        // aside to put it back (or a killed one left it there). This transaction's own receipt is
        // taken from there, so that it is never told gone while it waits aside.
        bool aside = false;
        for (const std::string& name : withdrawnReceiptNames(folder)) {
            std::optional<SceneMutationTransactionReceipt> receipt;
            try {
                receipt = load(folder / name, kMaximumPendingBytes);
            } catch (const ProjectOperationFailure&) {
                continue;
            }
            if (!receipt || !(receipt->key == matching.key) ||
                receipt->requestFingerprint != matching.requestFingerprint) {
                continue;
            }
            if (::renameat(journal, name.c_str(), journal, withdrawn.c_str()) == 0) {
                return true;
            }
            // Put back or taken meanwhile: looked for again.
            aside = true;
        }
        if (!aside && (asideOnly || !receiptEntryExists(folder / kPendingFile))) {
            return false;
        }
    }
    // Kept moving between its place and aside: not known to be gone.
    throw support::FileOperationFailure(support::FileOperationStep::remove, folder / kPendingFile,
                                        EAGAIN);
}

bool SceneMutationTransactionReceiptStore::restoreWithdrawnPending(
    const std::function<std::string()>& documentFingerprint) const {
    const auto folder = transactionDirectory(false);
    if (!folder || receiptEntryExists(*folder / kPendingFile)) {
        return false;
    }
    const std::vector<std::string> names = withdrawnReceiptNames(*folder);
    std::optional<std::string> fingerprint;
    for (const std::string& name : names) {
        std::optional<SceneMutationTransactionReceipt> receipt;
        try {
            receipt = load(*folder / name, kMaximumPendingBytes);
        } catch (const ProjectOperationFailure&) {
            continue;
        }
        if (!receipt || receipt->state != SceneMutationReceiptState::prepared) {
            continue;
        }
        if (!fingerprint) {
            fingerprint = documentFingerprint();
        }
        if (*fingerprint != receipt->previousDocumentFingerprint &&
            *fingerprint != receipt->committedDocumentFingerprint) {
            continue;
        }
        const fs::path from = *folder / name;
        const fs::path to = *folder / kPendingFile;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            const int failure = errno;
            if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP) {
                return false;
            }
            if (::link(from.c_str(), to.c_str()) != 0) {
                return false;
            }
            ::unlink(from.c_str());
        }
        support::fsyncDirectory(*folder);
        return true;
    }
    return false;
}

bool SceneMutationTransactionReceiptStore::withdrawPending(
    const SceneMutationTransactionReceipt& matching, const std::function<void()>& taken,
    bool* removedOwn) const {
    const auto folder = transactionDirectory(false);
    if (!folder) {
        return false;
    }
    const fs::path pending = *folder / kPendingFile;
    if (const int injected =
            support::FileOperationFaultInjector::consult(support::FileOperationStep::remove)) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, pending, injected);
    }
    const support::FileDescriptor journal(
        ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!journal) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, pending, errno);
    }
    const std::string withdrawn = std::string(kWithdrawnReceiptPrefix) +
                                  support::makeLowercaseUUIDString() +
                                  std::string(kReceiptTemporarySuffix);
    if (!takeOwnReceipt(journal.get(), *folder, matching, withdrawn, false)) {
        return false;
    }
    // A receipt taken that went from aside meanwhile was another request's, taken by its own
    // writer, or was put back by a recovery: when this transaction's receipt stands in its place
    // then, it may be rolled forward, and that is not known.
    const auto putBack = [&] {
        if (::renameat2(journal.get(), withdrawn.c_str(), journal.get(), kPendingFile,
                        RENAME_NOREPLACE) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                std::optional<SceneMutationTransactionReceipt> standing;
                try {
                    standing = loadPending();
                } catch (const ProjectOperationFailure&) {
                    // Unreadable: not known to be this transaction's.
                }
                if (!standing || !(standing->key == matching.key) ||
                    standing->requestFingerprint != matching.requestFingerprint) {
                    return;
                }
            }
            if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
                throw support::FileOperationFailure(support::FileOperationStep::rename, pending,
                                                    error);
            }
            // A file system that cannot rename without replacing: linked back, which never
            // replaces either.
            if (::linkat(journal.get(), withdrawn.c_str(), journal.get(), kPendingFile, 0) != 0) {
                throw support::FileOperationFailure(support::FileOperationStep::rename, pending,
                                                    errno);
            }
            ::unlinkat(journal.get(), withdrawn.c_str(), 0);
        }
    };
    // A recovery that judged the receipt before it went checks, after staging its document, that
    // the receipt is still there: one that staged before this point loses its staged file now,
    // and one that stages after it finds the receipt gone. Either way none lands after the look
    // at the document that follows. Only once the receipt taken is known to be this
    // transaction's: the staged documents of another request's receipt, which goes back, are of a
    // recovery or an import that may still hold the lock, and are left alone.
    std::exception_ptr takenFailure;
    for (bool fromAside = false;; fromAside = true) {
        std::optional<SceneMutationTransactionReceipt> receipt;
        try {
            receipt = load(*folder / withdrawn, kMaximumPendingBytes);
        } catch (...) {
            // Unreadable: not known to be this transaction's, so it goes back.
        }
        const bool own = receipt && receipt->key == matching.key &&
                         receipt->requestFingerprint == matching.requestFingerprint;
        if (own) {
            try {
                ProjectDocumentStore::withdrawSettlingDocuments(package_);
            } catch (...) {
                putBack();
                throw;
            }
        }
        takenFailure = nullptr;
        if (taken) {
            try {
                taken();
            } catch (...) {
                takenFailure = std::current_exception();
            }
        }
        if (own) {
            break;
        }
        putBack();
        // Another request's receipt stood in its place: this transaction's own may still wait
        // aside in the hands of another withdrawal, which could not put it back over that one.
        if (fromAside || !takeOwnReceipt(journal.get(), *folder, matching, withdrawn, true)) {
            return false;
        }
    }
    // Flushed before it is told, so a crash cannot bring the receipt back for recovery.
    support::fsyncDirectory(*folder);
    if (::unlinkat(journal.get(), withdrawn.c_str(), 0) != 0 && errno == ENOENT) {
        // Put back by a recovery that may roll it forward: not refused then.
        if (taken) {
            taken();
        }
        throw support::FileOperationFailure(support::FileOperationStep::remove, pending, ENOENT);
    }
    if (removedOwn != nullptr) {
        *removedOwn = true;
    }
    if (writtenPending_ && writtenPending_->key == matching.key &&
        writtenPending_->requestFingerprint == matching.requestFingerprint) {
        writtenPending_.reset();
    }
    if (takenFailure) {
        std::rethrow_exception(takenFailure);
    }
    return true;
}

}  // namespace mirel::repository
