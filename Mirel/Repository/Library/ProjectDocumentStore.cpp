#include "Mirel/Repository/Library/ProjectDocumentStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneDocumentCodec;

namespace {

// The temporary names of a document write, which every mutation lock's sweep removes once no live
// writer holds them; a settling write's is its own, which a withdrawal of its receipt takes away.
constexpr support::StagedFileReplacement::TemporaryName kDocumentTemporaryName{".project-",
                                                                               ".json.tmp"};
constexpr support::StagedFileReplacement::TemporaryName kSettlingTemporaryName{".settling-",
                                                                               ".json.tmp"};

bool isSettlingDocumentName(std::string_view name) {
    const auto& pattern = kSettlingTemporaryName;
    return name.size() ==
               pattern.prefix.size() + support::kUUIDTextLength + pattern.suffix.size() &&
           name.starts_with(pattern.prefix) && name.ends_with(pattern.suffix) &&
           support::isCanonicalUUID(name.substr(pattern.prefix.size(), support::kUUIDTextLength));
}

std::optional<ProjectDocumentFileStamp> documentStampOfFile(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return ProjectDocumentFileStamp{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Just after the staged document was renamed into place by exchanging the two names, the
// temporary name holds the file it displaced. A writer's last check before the rename cannot keep
// another writer (one that locked a new lock file after this one's was removed) from committing
// in between: when the displaced file is not the one the writer judged and holds other bytes than
// `written` (the other writer's recovery may have rolled this very write forward), the exchange is
// undone, so that the other writer's commit stays, and the write is given up (LostProjectWrite).
// Without an exchange (a file system that cannot, no previous file, or a displaced file another
// writer's sweep removed already) there is nothing to put back.
void undoUnlessJudgedWasDisplaced(const support::StagedFileReplacement& staged,
                                  const std::optional<ProjectDocumentFileStamp>& judged,
                                  std::string_view written, const fs::path& root) {
    if (!judged) {
        return;
    }
    const std::optional<ProjectDocumentFileStamp> displaced =
        documentStampOfFile(staged.temporaryPath());
    if (!displaced || *displaced == *judged) {
        return;
    }
    bool sameBytes = false;
    try {
        sameBytes = support::fileContentsEqualSafely(staged.temporaryPath(), root, written);
    } catch (...) {
        // Unreadable or gone: not known to be the same.
    }
    if (sameBytes) {
        return;
    }
    if (::renameat2(AT_FDCWD, staged.temporaryPath().c_str(), AT_FDCWD,
                    staged.destination().c_str(), RENAME_EXCHANGE) != 0) {
        support::log(support::LogLevel::warning, "repository",
                     "a document write displaced a file it had not judged and could not put it "
                     "back: " +
                         std::string(std::strerror(errno)));
        return;
    }
    // A third writer that replaced this write's document before the undo had its document moved
    // to the temporary name by it, where it would be removed: it is put back in place, newest.
    bool undoneOwn = false;
    try {
        undoneOwn = support::fileContentsEqualSafely(staged.temporaryPath(), root, written);
    } catch (...) {
        // Unreadable or gone: not known to be this write's.
    }
    if (!undoneOwn && ::renameat2(AT_FDCWD, staged.temporaryPath().c_str(), AT_FDCWD,
                                  staged.destination().c_str(), RENAME_EXCHANGE) != 0) {
        support::log(support::LogLevel::warning, "repository",
                     "a document written while a write was undone could not be put back: " +
                         std::string(std::strerror(errno)));
    }
    const support::FileDescriptor folder(
        ::open(staged.destination().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.get());
    }
    support::log(support::LogLevel::warning, "repository",
                 "a document write displaced a file it had not judged, another writer's; the "
                 "write is undone");
    throw LostProjectWrite();
}

}  // namespace

struct ProjectDocumentStore::KnownDocument {
    // The file's content.
    std::shared_ptr<const std::string> bytes;
    SceneDocument document;
    // The codec's encoding of `document` (often `bytes` itself), its fingerprint and its compact
    // text, when known.
    std::shared_ptr<const std::string> encoding;
    std::optional<std::string> fingerprint;
    std::shared_ptr<const CompactDocumentText> compact;
};

ProjectDocumentStore::ProjectDocumentStore(const ProjectLibraryLayout& layout,
                                           const ProjectMediaFileCheck& media)
    : layout_(layout), media_(media) {}

ProjectDocumentStore::~ProjectDocumentStore() = default;

namespace {

// Reads the document file through the safe read; every refusal but a permission error is the
// "could not be updated safely" failure.
std::string readDocumentBytes(const fs::path& document, const fs::path& root) {
    try {
        std::string bytes =
            support::readFileSafely(document, root, ProjectDocumentStore::kMaximumDocumentBytes);
        if (bytes.empty()) {
            throw RepositoryFailures::projectFileDamaged();
        }
        return bytes;
    } catch (const support::SafeFileReadFailure& failure) {
        if (failure.reason() == support::SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::read, failure.path(),
                                                failure.errorNumber());
        }
        throw RepositoryFailures::projectUpdateUnsafe();
    }
}

// Whether the document file holds exactly the remembered bytes. Any refusal of the safe read
// is left to the full read, which reports it.
bool knownFileUnchanged(const fs::path& document, const fs::path& root,
                        const std::string& knownBytes) {
    try {
        return support::fileContentsEqualSafely(document, root, knownBytes);
    } catch (const support::SafeFileReadFailure&) {
        return false;
    }
}

// Decodes a library document; every failure but an unsupported format is the "could not be
// updated safely" failure.
SceneDocument decodeDocument(const std::string& bytes) {
    try {
        return SceneDocumentCodec().decode(bytes);
    } catch (const ProjectOperationFailure& failure) {
        if (failure.code == ProjectOperationFailure::Code::unsupportedFormat) {
            throw;
        }
        throw RepositoryFailures::projectFileDamaged();
    } catch (...) {
        throw RepositoryFailures::projectFileDamaged();
    }
}

}  // namespace

SceneDocument ProjectDocumentStore::loadProjectForMutation(std::string_view projectID,
                                                           std::stop_token stop) const {
    return loadProjectForMutationWithFingerprint(projectID, std::move(stop)).document;
}

LoadedProjectDocument ProjectDocumentStore::loadProjectForMutationWithFingerprint(
    std::string_view projectID, std::stop_token stop) const {
    const fs::path package = layout_.packageURL(projectID);
    struct stat status {};
    if (::lstat(package.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            throw RepositoryFailures::mutationProjectNotFound();
        }
        throw support::FileOperationFailure(support::FileOperationStep::inspect, package, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    const fs::path documentFile = package / ProjectLibraryLayout::kDocumentFileName;
    const std::optional<ProjectDocumentFileStamp> stamp = documentFileStamp(projectID);

    // The same bytes decode to the same document: a file this store read or wrote last is not
    // decoded again (nor copied: it is compared as it is read).
    std::shared_ptr<const KnownDocument> known = remembered();
    if (!known || !knownFileUnchanged(documentFile, layout_.rootURL(), *known->bytes)) {
        std::string bytes = readDocumentBytes(documentFile, layout_.rootURL());
        auto decoded = std::make_shared<KnownDocument>();
        decoded->document = decodeDocument(bytes);
        decoded->bytes = std::make_shared<const std::string>(std::move(bytes));
        known = std::move(decoded);
        remember(known);
    }
    if (known->document.projectID != projectID) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }
    // A media file already missing or changed does not stop the project's edits; the changes
    // that add a file check their own.
    media_.unavailableMediaFiles(known->document, package, false, stop);
    return LoadedProjectDocument{known->document, known->fingerprint, known->encoding,
                                 known->compact, stamp};
}

std::optional<ProjectDocumentFileStamp> ProjectDocumentStore::documentFileStamp(
    std::string_view projectID) const {
    return documentStampOfFile(layout_.packageURL(projectID) /
                               ProjectLibraryLayout::kDocumentFileName);
}

void ProjectDocumentStore::rememberReadDocument(std::string bytes, const SceneDocument& document,
                                                std::optional<std::string> encoding) const {
    auto read = std::make_shared<KnownDocument>();
    read->bytes = std::make_shared<const std::string>(std::move(bytes));
    read->document = document;
    if (encoding) {
        read->encoding = *encoding == *read->bytes
                             ? read->bytes
                             : std::make_shared<const std::string>(std::move(*encoding));
        // The fingerprint is made on another thread while the compact text is made here.
        BackgroundTask<std::string> fingerprint(
            [&read] { return encodedDocumentFingerprint(*read->encoding); });
        read->compact = CompactDocumentText::of(read->encoding);
        read->fingerprint = fingerprint.get();
    }
    remember(std::move(read));
}

ProjectDocumentStore::StagedDocument::StagedDocument(support::StagedFileReplacement file,
                                                     std::shared_ptr<KnownDocument> known)
    : file_(std::move(file)), known_(std::move(known)) {}

ProjectDocumentStore::StagedDocument::~StagedDocument() = default;

void ProjectDocumentStore::StagedDocument::setCompactText(
    std::shared_ptr<const CompactDocumentText> compact) {
    if (known_ && compact && compact->encoding() == known_->encoding) {
        known_->compact = std::move(compact);
    }
}

void ProjectDocumentStore::StagedDocument::removePrevious() noexcept {
    file_.discard();
}

void ProjectDocumentStore::writeProjectDocumentAtomically(
    const SceneDocument& document, CancellationPoint cancellation, std::stop_token stop,
    const std::function<void()>& beforeRename,
    const std::optional<ProjectDocumentFileStamp>& judged) const {
    writeDocumentNamed(document, cancellation, std::move(stop), beforeRename, judged,
                       kDocumentTemporaryName);
}

void ProjectDocumentStore::writeSettlingProjectDocument(
    const SceneDocument& document, const std::function<void()>& beforeRename,
    const std::optional<ProjectDocumentFileStamp>& judged) const {
    try {
        writeDocumentNamed(document, CancellationPoint::none, {}, beforeRename, judged,
                           kSettlingTemporaryName);
    } catch (const support::FileOperationFailure& failure) {
        // The temporary file taken away by a withdrawal of the receipt: nothing landed.
        if (failure.step() == support::FileOperationStep::rename &&
            failure.errorNumber() == ENOENT) {
            support::log(support::LogLevel::warning, "repository",
                         "a settling document write found its receipt withdrawn; it writes "
                         "nothing");
            throw LostProjectWrite();
        }
        throw;
    }
}

void ProjectDocumentStore::withdrawSettlingDocuments(const fs::path& package) {
    const support::FileDescriptor folder(
        ::open(package.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, package, errno);
    }
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (listing == nullptr) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, package, errno);
    }
    // Listed first, removed afterwards: removing while reading may skip entries. A file created
    // after the listing began was created after the receipt was taken, and its write finds the
    // receipt gone.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (isSettlingDocumentName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::remove, package,
                                            listingError);
    }
    for (const std::string& name : names) {
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            throw support::FileOperationFailure(support::FileOperationStep::remove, package / name,
                                                errno);
        }
    }
    if (!names.empty()) {
        ::fsync(folder.get());
    }
}

void ProjectDocumentStore::writeDocumentNamed(
    const SceneDocument& document, CancellationPoint cancellation, std::stop_token stop,
    const std::function<void()>& beforeRename,
    const std::optional<ProjectDocumentFileStamp>& judged,
    support::StagedFileReplacement::TemporaryName name) const {
    const SceneDocumentCodec codec;
    auto encoded = std::make_shared<const std::string>(codec.encode(document));
    // What the read-back decoded to is what the file now holds.
    auto written = std::make_shared<KnownDocument>();
    support::StagedFileReplacement staged = stageDocument(
        document, *encoded,
        [&](const fs::path& temporary) {
            std::string readBack =
                support::readFileSafely(temporary, layout_.rootURL(), kMaximumDocumentBytes);
            try {
                written->document = codec.decode(readBack);
                written->bytes = readBack == *encoded
                                     ? encoded
                                     : std::make_shared<const std::string>(std::move(readBack));
                written->encoding = encoded;
                return written->document == document;
            } catch (...) {
                return false;
            }
        },
        name);
    commitDocument(staged, cancellation, stop, beforeRename, judged, *encoded, layout_.rootURL());
    remember(std::move(written));
}

void ProjectDocumentStore::writeEncodedProjectDocumentAtomically(
    const SceneDocument& document, std::shared_ptr<const std::string> encoded,
    const std::string& fingerprint, CancellationPoint cancellation, std::stop_token stop) const {
    commitStagedProjectDocument(stageEncodedProjectDocument(document, std::move(encoded)),
                                fingerprint, cancellation, std::move(stop));
}

ProjectDocumentStore::StagedDocument ProjectDocumentStore::stageEncodedProjectDocument(
    const SceneDocument& document, std::shared_ptr<const std::string> encoded) const {
    support::StagedFileReplacement file = stageDocument(
        document, *encoded,
        [&](const fs::path& temporary) {
            return support::fileContentsEqualSafely(temporary, layout_.rootURL(), *encoded);
        },
        kDocumentTemporaryName);
    return StagedDocument(std::move(file), std::make_shared<KnownDocument>(KnownDocument{
                                               encoded, document, encoded, std::nullopt, nullptr}));
}

void ProjectDocumentStore::commitStagedProjectDocument(StagedDocument staged,
                                                       std::string fingerprint,
                                                       CancellationPoint cancellation,
                                                       std::stop_token stop) const {
    commitStagedProjectDocumentKeepingPrevious(staged, std::move(fingerprint), cancellation,
                                               std::move(stop));
}

void ProjectDocumentStore::commitStagedProjectDocumentKeepingPrevious(
    StagedDocument& staged, std::string fingerprint, CancellationPoint cancellation,
    std::stop_token stop, const std::optional<ProjectDocumentFileStamp>& judged) const {
    if (cancellation == CancellationPoint::beforeRename) {
        support::throwIfCancelled(stop);
    }
    staged.file_.commitKeepingPrevious();
    undoUnlessJudgedWasDisplaced(staged.file_, judged, *staged.known_->bytes, layout_.rootURL());
    staged.known_->fingerprint = std::move(fingerprint);
    remember(std::move(staged.known_));
}

support::StagedFileReplacement ProjectDocumentStore::stageDocument(
    const SceneDocument& document, const std::string& encoded,
    const std::function<bool(const fs::path&)>& verified,
    support::StagedFileReplacement::TemporaryName name) const {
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
    if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw RepositoryFailures::projectUpdateUnsafe();
    }

    support::StagedFileReplacement staged =
        support::StagedFileReplacement::stage(target, encoded, 0644, name);
    bool verifiedFile = false;
    try {
        verifiedFile = verified(staged.temporaryPath());
    } catch (const support::SafeFileReadFailure&) {
        verifiedFile = false;
    }
    if (!verifiedFile) {
        throw RepositoryFailures::projectUpdateUnverified();
    }
    return staged;
}

void ProjectDocumentStore::commitDocument(support::StagedFileReplacement& staged,
                                          CancellationPoint cancellation,
                                          const std::stop_token& stop,
                                          const std::function<void()>& beforeRename,
                                          const std::optional<ProjectDocumentFileStamp>& judged,
                                          std::string_view written, const fs::path& root) {
    if (cancellation == CancellationPoint::beforeRename) {
        support::throwIfCancelled(stop);
    }
    if (beforeRename) {
        beforeRename();
    }
    staged.commitKeepingPrevious();
    undoUnlessJudgedWasDisplaced(staged, judged, written, root);
    staged.discard();
}

void ProjectDocumentStore::remember(std::shared_ptr<const KnownDocument> known) const {
    std::shared_ptr<const KnownDocument> previous;
    {
        const std::lock_guard guard(knownMutex_);
        previous = std::exchange(known_, std::move(known));
    }
    // The previous tree, if this was its last holder, is released outside the lock.
}

std::shared_ptr<const ProjectDocumentStore::KnownDocument> ProjectDocumentStore::remembered()
    const {
    const std::lock_guard guard(knownMutex_);
    return known_;
}

std::string ProjectDocumentStore::documentFingerprint(const SceneDocument& document) {
    return encodedDocumentFingerprint(SceneDocumentCodec().encode(document));
}

std::string ProjectDocumentStore::encodedDocumentFingerprint(std::string_view encoded) {
    return support::sha256Hex(encoded);
}

}  // namespace mirel::repository
