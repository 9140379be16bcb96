#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::LosslessJSONValueCodec;
using scene::ProjectOperationFailure;

namespace {

constexpr const char* kTransactionsFolder = ".transactions";
constexpr const char* kJournalFolder = "scene-v1";
constexpr const char* kCommittedFolder = "committed";
constexpr const char* kPendingFile = "pending.json";
// Receipts from this size on are verified on a second thread while they are written.
constexpr std::size_t kConcurrentVerificationBytes = 65536;

bool isOwnedEntryOfKind(const fs::path& path, mode_t kind) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == kind &&
           status.st_uid == ::geteuid();
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

SceneMutationTransactionReceipt decodeReceipt(const std::string& bytes) {
    return SceneMutationTransactionReceipt::fromJSON(LosslessJSONValueCodec::decode(bytes));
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

SceneMutationTransactionReceiptStore::SceneMutationTransactionReceiptStore(const fs::path& package)
    : package_(ProjectLibraryLayout::standardized(package)) {}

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
    const fs::path root = ProjectLibraryLayout::resolvingSymlinks(package_);
    const fs::path candidate =
        ProjectLibraryLayout::resolvingSymlinks(ProjectLibraryLayout::standardized(url));
    if (permitsPackageRoot && candidate == root) {
        return;
    }
    if (!ProjectLibraryLayout::isDescendant(candidate, root)) {
        throw RepositoryFailures::transactionPathUnsafe();
    }
}

void SceneMutationTransactionReceiptStore::validateDirectory(const fs::path& folder) const {
    if (!isOwnedEntryOfKind(folder, S_IFDIR)) {
        throw RepositoryFailures::transactionStoreUnsafe();
    }
    validateDescendant(folder, true);
}

std::optional<fs::path> SceneMutationTransactionReceiptStore::childDirectory(const fs::path& parent,
                                                                             const char* name,
                                                                             bool creates) const {
    validateDirectory(parent);
    const fs::path folder = parent / name;
    if (!entryExists(folder)) {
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

std::optional<std::string> SceneMutationTransactionReceiptStore::readReceiptBytes(
    const fs::path& url, std::uint64_t maximumBytes) const {
    if (!entryExists(url)) {
        return std::nullopt;
    }
    validateDescendant(url, false);
    if (!isOwnedEntryOfKind(url, S_IFREG)) {
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
    std::string bytes;
    try {
        bytes = support::readFileSafely(url, package_, maximumBytes);
    } catch (const support::SafeFileReadFailure& failure) {
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable) {
            throw RepositoryFailures::transactionReceiptMalformed();
        }
        throw RepositoryFailures::transactionReceiptUnsafe();
    }
    if (bytes.empty()) {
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

void SceneMutationTransactionReceiptStore::write(const SceneMutationTransactionReceipt& receipt,
                                                 const fs::path& url, std::uint64_t maximumBytes,
                                                 std::optional<std::string> encoded) const {
    validateDescendant(url, false);
    const std::string bytes = encoded ? std::move(*encoded) : encodeReceipt(receipt);
    if (bytes.empty() || bytes.size() > maximumBytes) {
        throw RepositoryFailures::transactionReceiptTooLarge();
    }
    // The file must decode to `receipt`: its bytes read back must equal `bytes`, and `bytes` must
    // decode to `receipt`. A large receipt (a prepared one embeds the whole document) is written
    // and flushed on another thread while this one decodes it.
    std::future<support::StagedFileReplacement> staging = std::async(
        bytes.size() >= kConcurrentVerificationBytes ? std::launch::async | std::launch::deferred
                                                     : std::launch::deferred,
        [&url, &bytes] {
            return support::StagedFileReplacement::stage(url, bytes, 0644, {".receipt-", ".tmp"});
        });
    bool decodesToReceipt = false;
    try {
        decodesToReceipt = decodeReceipt(bytes) == receipt;
    } catch (...) {
        decodesToReceipt = false;
    }
    support::StagedFileReplacement staged = staging.get();
    bool readBackEqual = false;
    try {
        readBackEqual =
            support::readFileSafely(staged.temporaryPath(), package_, maximumBytes) == bytes;
    } catch (...) {
        readBackEqual = false;
    }
    const bool verified = decodesToReceipt && readBackEqual;
    if (!verified) {
        throw support::FileOperationFailure(support::FileOperationStep::write, url, EIO,
                                            "the receipt did not read back equal");
    }
    staged.commit();
    if (url.filename() == kPendingFile) {
        writtenPending_ = WrittenPending{bytes, receipt.key, receipt.requestFingerprint};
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

void SceneMutationTransactionReceiptStore::writePrepared(
    const SceneMutationTransactionReceipt& receipt, std::optional<std::string> encoded) const {
    auto folder = transactionDirectory(true);
    if (!folder) {
        throw RepositoryFailures::transactionStoreMissing();
    }
    const fs::path pending = *folder / kPendingFile;
    if (entryExists(pending)) {
        throw RepositoryFailures::transactionAwaitingRecovery();
    }
    write(receipt, pending, kMaximumPendingBytes, std::move(encoded));
}

bool SceneMutationTransactionReceiptStore::requirePendingOfSameOwner(
    const SceneMutationTransactionReceipt& receipt) const {
    // The pending receipt this store wrote and verified is recognised by its bytes, which spares
    // decoding the document it embeds; any other pending receipt is decoded in full.
    if (writtenPending_) {
        const auto folder = transactionDirectory(false);
        const std::optional<std::string> bytes =
            folder ? readReceiptBytes(*folder / kPendingFile, kMaximumPendingBytes) : std::nullopt;
        if (!bytes) {
            return false;
        }
        if (*bytes == writtenPending_->bytes) {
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

void SceneMutationTransactionReceiptStore::discardPending(
    const SceneMutationTransactionReceipt& matching) const {
    auto pending = loadPending();
    if (!pending) {
        return;
    }
    requireSameOwner(*pending, matching);
    removeEntry(*transactionDirectory(false) / kPendingFile);
}

}  // namespace mirel::repository
