#include "Mirel/Repository/Creation/StagedPackageCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Creation/ProjectCreationSupport.h"
#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using support::FileOperationFailure;
using support::FileOperationStep;

namespace {

void failIfInjected(FileOperationStep step, const fs::path& path) {
    if (int injected = support::FileOperationFaultInjector::consult(step)) {
        throw FileOperationFailure(step, path, injected);
    }
}

bool stagingEntryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Creates one folder (not its parents); an existing real folder is accepted only when allowed.
void makeDirectory(const fs::path& directory) {
    failIfInjected(FileOperationStep::createDirectory, directory);
    if (::mkdir(directory.c_str(), 0777) != 0) {
        throw FileOperationFailure(FileOperationStep::createDirectory, directory, errno);
    }
}

// ".staging" under the root: created with missing parents, then it must be a real folder of
// this user, so that no staging package is ever built outside the library.
fs::path preparedStagingDirectory(const ProjectLibraryLayout& layout) {
    const fs::path staging = layout.stagingDirectory();
    if (!stagingEntryExists(staging)) {
        failIfInjected(FileOperationStep::createDirectory, staging);
        std::error_code error;
        fs::create_directories(staging, error);
        if (error) {
            throw FileOperationFailure(FileOperationStep::createDirectory, staging, error.value());
        }
    }
    struct stat status {};
    if (::lstat(staging.c_str(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, staging, errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        throw FileOperationFailure(FileOperationStep::inspect, staging, ENOTDIR);
    }
    return staging;
}

int writeAll(int descriptor, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Removes the staging package on every exit unless it was moved into place.
class StagingPackageRemoval {
public:
    explicit StagingPackageRemoval(fs::path package) : package_(std::move(package)) {}
    ~StagingPackageRemoval() {
        std::error_code ignored;
        fs::remove_all(package_, ignored);
    }
    StagingPackageRemoval(const StagingPackageRemoval&) = delete;
    StagingPackageRemoval& operator=(const StagingPackageRemoval&) = delete;

private:
    fs::path package_;
};

// Removes a partial copy unless the copy completed.
class PartialCopyRemoval {
public:
    explicit PartialCopyRemoval(const fs::path& file) : file_(file) {}
    ~PartialCopyRemoval() {
        if (!completed_) {
            ::unlink(file_.c_str());
        }
    }
    PartialCopyRemoval(const PartialCopyRemoval&) = delete;
    PartialCopyRemoval& operator=(const PartialCopyRemoval&) = delete;
    void complete() { completed_ = true; }

private:
    const fs::path& file_;
    bool completed_ = false;
};

// A copy made, with its digest and the status its writing left it with.
struct StagedCopyWritten {
    std::string relativePath;
    std::string sha256;
    struct stat status {};
};

// Tells the shared digest cache each copy's digest once the package is in place, so that a check
// of the new package (the workspace's, an export's) finds the copies known and does not read
// them again.
void rememberStagedCopies(const fs::path& package, const std::vector<StagedCopyWritten>& copies) {
    for (const StagedCopyWritten& copy : copies) {
        support::FileDigestCache::shared().rememberWritten(package / copy.relativePath, copy.status,
                                                           "sha256:" + copy.sha256);
    }
}

}  // namespace

StagedPackageCreator::StagedPackageCreator(const ProjectLibraryLayout& layout,
                                           const ProjectLockManager& locks)
    : layout_(layout), locks_(locks) {}

fs::path StagedPackageCreator::commit(const scene::SceneDocument& document,
                                      const std::vector<StagedFile>& files, std::stop_token stop,
                                      const std::vector<StagedFile>& deferred,
                                      const std::string& deferredHolder) const {
    fs::path package;
    locks_.withProjectAdvisoryLock(document.projectID, stop, [&] {
        package = commitWhileLocked(document, files, stop, deferred, deferredHolder);
    });
    return package;
}

DeferredImportCopyJob StagedPackageCreator::deferredCopyJob(const fs::path& package,
                                                            std::string_view projectID,
                                                            std::vector<StagedFile> deferred,
                                                            std::stop_token stop) const {
    const fs::path stagingFolder = preparedStagingDirectory(layout_);
    const std::string holder = ProjectCreationSupport::newLibraryProjectID();
    DeferredImportCopyJob job;
    job.package = package;
    job.lock = locks_.lockProject(holder, stop);
    job.holder = holder;
    job.projectLock = layout_.projectLockFile(projectID);
    job.staging = stagingFolder / (holder + "-" + support::makeLowercaseUUIDString() +
                                   std::string(ProjectLibraryLayout::kPackageExtension));
    makeDirectory(job.staging);
    job.files = std::move(deferred);
    return job;
}

fs::path StagedPackageCreator::commitWhileLocked(const scene::SceneDocument& document,
                                                 const std::vector<StagedFile>& files,
                                                 std::stop_token stop,
                                                 const std::vector<StagedFile>& deferred,
                                                 const std::string& deferredHolder) const {
    const fs::path destination = layout_.packageURL(document.projectID);
    if (stagingEntryExists(destination)) {
        throw RepositoryFailures::generatedIdentityExists();
    }
    const fs::path stagingFolder = preparedStagingDirectory(layout_);
    removeAbandonedStagingPackages();

    const fs::path staging =
        stagingFolder / (document.projectID + "-" + support::makeLowercaseUUIDString() +
                         std::string(ProjectLibraryLayout::kPackageExtension));
    StagingPackageRemoval removal(staging);
    makeDirectory(staging);
    const fs::path assets = staging / ProjectLibraryLayout::kAssetsFolder;
    makeDirectory(assets);
    // Every folder created inside the package, flushed before the package is moved into place.
    std::vector<fs::path> createdFolders{staging, assets};
    std::vector<StagedCopyWritten> written;

    // The copy's path in the staging package, its folders made; unsafe paths are refused.
    const auto preparedCopyPath = [&](const StagedFile& file) {
        if (!ProjectLibraryLayout::isSafeRelativePath(file.relativeDestination)) {
            throw RepositoryFailures::unsafePackagePath();
        }
        const fs::path copy =
            ProjectLibraryLayout::standardized(staging / file.relativeDestination);
        // Copies land in "Assets" only: a package's bookkeeping (its document, journal and
        // retention records) is never taken from a source.
        if (!ProjectLibraryLayout::isDescendant(copy, staging) ||
            !ProjectLibraryLayout::isDescendant(copy, assets)) {
            throw RepositoryFailures::unsafePackagePath();
        }
        std::vector<fs::path> missing;
        for (fs::path parent = copy.parent_path(); parent != assets && !stagingEntryExists(parent);
             parent = parent.parent_path()) {
            missing.push_back(parent);
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            makeDirectory(*folder);
            createdFolders.push_back(*folder);
        }
        struct stat parentStatus {};
        if (::lstat(copy.parent_path().c_str(), &parentStatus) != 0 ||
            !S_ISDIR(parentStatus.st_mode)) {
            throw RepositoryFailures::unsafePackagePath();
        }
        if (stagingEntryExists(copy)) {
            // Two files for one destination: the second would silently replace the first.
            throw RepositoryFailures::unsafePackagePath();
        }
        return copy;
    };
    PendingImportCopies pending{deferredHolder, {}, {}};
    for (const StagedFile& file : deferred) {
        preparedCopyPath(file);
        // A source that cannot be looked at now will not be copied either: it stays missing, and
        // the record says why.
        PendingImportCopies::Reason problem = PendingImportCopies::Reason::sourceGone;
        if (auto entry =
                PendingImportCopies::describedSource(file.source, file.sourceRoot, &problem)) {
            entry->relativePath = file.relativeDestination;
            entry->sha256 = file.expectedSHA256;
            pending.entries.push_back(std::move(*entry));
        } else {
            pending.giveUp(file.relativeDestination, problem);
        }
    }
    // The package appears with the record of the copies still to be made, so that a kill before
    // they land leaves them for the next open to finish.
    if (!pending.entries.empty() || !pending.givenUp.empty()) {
        PendingImportCopies::store(staging, pending);
    }
    for (const StagedFile& file : files) {
        support::throwIfCancelled(stop);
        const fs::path copy = preparedCopyPath(file);
        StagedCopyWritten made{file.relativeDestination, {}, {}};
        bool sourceMoved = false;
        made.sha256 = copyFileCancellably(file.source, file.sourceRoot, copy, stop, &made.status,
                                          &sourceMoved);
        if (made.sha256 != file.expectedSHA256) {
            // Bytes read from a source that changed meanwhile belong to no state of it.
            if (sourceMoved) {
                throw RepositoryFailures::sourceAssetChanged();
            }
            switch (file.onMismatch) {
                case StagedFileMismatch::sourceChanged:
                    throw RepositoryFailures::sourceAssetChanged();
                case StagedFileMismatch::checksumFailed:
                    throw ProjectCreationFailures::packagedAssetChecksumFailed();
                case StagedFileMismatch::leftOut:
                    if (::unlink(copy.c_str()) != 0) {
                        throw FileOperationFailure(FileOperationStep::remove, copy, errno);
                    }
                    continue;
            }
        }
        written.push_back(std::move(made));
    }

    // Every copy the package is made with, and every one still to be made, is listed in the
    // package's copy journal: one that no document names any more (a kill between a later
    // replacement and its clean-up) is then known as ours and removed by the next sweep. A copy
    // whose name the journal cannot hold stays unlisted, and is never removed by it.
    const ProjectMediaCopyJournal copyJournal(staging);
    const auto listCopy = [&](const std::string& relativePath, std::int64_t byteCount,
                              const std::string& digest) {
        const ProjectMediaCopyJournal::Entry entry{relativePath, byteCount, "sha256:" + digest};
        if (ProjectMediaCopyJournal::isValid(entry)) {
            copyJournal.record(entry);
        }
    };
    for (const StagedCopyWritten& made : written) {
        listCopy(made.relativePath, made.status.st_size, made.sha256);
    }
    for (const PendingImportCopies::Entry& entry : pending.entries) {
        listCopy(entry.relativePath, entry.byteCount, entry.sha256);
    }
    if (fs::path journal = copyJournal.folder(); stagingEntryExists(journal)) {
        // Made by the journal: flushed with the package's own folders (the deepest first).
        createdFolders.push_back(journal.parent_path().parent_path());
        createdFolders.push_back(journal.parent_path());
        createdFolders.push_back(journal);
    }

    const scene::SceneDocumentCodec codec;
    const fs::path stagedDocument = staging / ProjectLibraryLayout::kDocumentFileName;
    support::writeFileAtomically(stagedDocument, codec.encode(document));
    std::string readBack;
    try {
        readBack = support::readFileSafely(stagedDocument, staging,
                                           scene::SceneDocumentCodec::kMaximumDocumentBytes);
    } catch (const support::SafeFileReadFailure&) {
        throw RepositoryFailures::stagedProjectUnverified();
    }
    if (codec.decode(readBack).projectID != document.projectID) {
        throw RepositoryFailures::stagedProjectUnverified();
    }
    support::throwIfCancelled(stop);

    // Deepest folders first, so that every entry is durable before the package appears.
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder) {
        support::fsyncDirectory(*folder);
    }
    try {
        support::renameNoReplace(staging, destination);
    } catch (const FileOperationFailure& failure) {
        if (failure.errorNumber() == EEXIST || failure.errorNumber() == ENOTEMPTY) {
            throw RepositoryFailures::generatedIdentityExists();
        }
        throw;
    }
    try {
        support::fsyncDirectory(layout_.rootURL());
    } catch (const FileOperationFailure&) {
        // The move is not known to be durable: take the package back out of the library so the
        // caller's failure is true. Should that fail too, the package is complete and visible,
        // and reporting it as created keeps the request's receipt consistent with the library.
        try {
            support::renameNoReplace(destination, staging);
        } catch (...) {
            rememberStagedCopies(destination, written);
            return destination;
        }
        throw;
    }
    rememberStagedCopies(destination, written);
    return destination;
}

std::string StagedPackageCreator::copyFileCancellably(const fs::path& source,
                                                      const fs::path& sourceRoot,
                                                      const fs::path& destination,
                                                      std::stop_token stop, struct stat* written,
                                                      bool* sourceMoved,
                                                      const std::function<void()>& afterBlock) {
    failIfInjected(FileOperationStep::open, destination);
    support::FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!output) {
        throw FileOperationFailure(FileOperationStep::open, destination, errno);
    }
    PartialCopyRemoval removal(destination);
    SourcePackageReader::OpenedFile input = SourcePackageReader::openSourceFile(source, sourceRoot);
    // The source's status before and after its read tells whether it changed meanwhile.
    struct stat sourceBefore {};
    if (::fstat(input.descriptor.get(), &sourceBefore) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, source, errno);
    }

    support::SHA256Hasher hasher;
    std::vector<char> block(kCopyBlockBytes);
    while (true) {
        support::throwIfCancelled(stop);
        failIfInjected(FileOperationStep::read, source);
        const ssize_t count = ::read(input.descriptor.get(), block.data(), block.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileOperationFailure(FileOperationStep::read, source, errno);
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(block.data(), static_cast<std::size_t>(count)));
        failIfInjected(FileOperationStep::write, destination);
        if (int error = writeAll(output.get(), block.data(), static_cast<std::size_t>(count))) {
            throw FileOperationFailure(FileOperationStep::write, destination, error);
        }
        if (afterBlock) {
            afterBlock();
        }
    }
    if (sourceMoved != nullptr) {
        struct stat sourceAfter {};
        if (::fstat(input.descriptor.get(), &sourceAfter) != 0) {
            throw FileOperationFailure(FileOperationStep::inspect, source, errno);
        }
        const auto same = [](const struct timespec& first, const struct timespec& second) {
            return first.tv_sec == second.tv_sec && first.tv_nsec == second.tv_nsec;
        };
        *sourceMoved = sourceAfter.st_size != sourceBefore.st_size ||
                       !same(sourceAfter.st_mtim, sourceBefore.st_mtim) ||
                       !same(sourceAfter.st_ctim, sourceBefore.st_ctim);
    }
    failIfInjected(FileOperationStep::fsync, destination);
    while (::fsync(output.get()) != 0) {
        if (errno != EINTR) {
            throw FileOperationFailure(FileOperationStep::fsync, destination, errno);
        }
    }
    if (written != nullptr && ::fstat(output.get(), written) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, destination, errno);
    }
    failIfInjected(FileOperationStep::close, destination);
    if (int error = output.closeChecked()) {
        throw FileOperationFailure(FileOperationStep::close, destination, error);
    }
    removal.complete();
    return hasher.finalizeHex();
}

void StagedPackageCreator::resumePendingCopies(const scene::SceneDocument& document,
                                               const fs::path& package,
                                               std::stop_token stop) const {
    support::ignoringFailure("repository", "finishing pending import copies", [&] {
        std::optional<PendingImportCopies> record = PendingImportCopies::load(package);
        if (!record) {
            return;
        }
        // The staging folders of jobs that were killed go before their copies are made again.
        removeAbandonedStagingPackages();
        // A job that still runs (here or in another process) holds its holder's lock.
        if (scene::SceneProjectIdentity::isValidLibraryProjectID(record->holder) &&
            !support::FileLock::tryAcquireExclusive(layout_.projectLockFile(record->holder))) {
            return;
        }
        std::set<std::string> named;
        for (const auto& asset :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            named.insert(asset.relativePath);
        }
        for (const auto& asset : scene::SceneAudioAssetProjection::validatedRecords(document)) {
            named.insert(asset.relativePath);
        }
        const auto isStillMissing = [&](const std::string& relativePath) {
            struct stat placed {};
            return named.contains(relativePath) &&
                   ::lstat((package / relativePath).c_str(), &placed) != 0;
        };
        PendingImportCopies resumed;
        resumed.holder = record->holder;
        // A copy given up earlier keeps its reason while the document names it and its file is
        // still missing; replaced, removed or put back, it has nothing to explain any more.
        std::map<std::string, PendingImportCopies::Reason> reasons;
        for (const PendingImportCopies::GivenUp& copy : record->givenUp) {
            if (isStillMissing(copy.relativePath)) {
                reasons.emplace(copy.relativePath, copy.reason);
            }
        }
        const auto giveUp = [&](const PendingImportCopies::Entry& entry,
                                PendingImportCopies::Reason reason, const char* message) {
            support::log(support::LogLevel::warning, "repository", message);
            reasons.insert_or_assign(entry.relativePath, reason);
        };
        std::vector<StagedFile> files;
        for (const PendingImportCopies::Entry& entry : record->entries) {
            if (!isStillMissing(entry.relativePath)) {
                continue;  // dropped from the project, or landed before the record was told
            }
            PendingImportCopies::Reason problem = PendingImportCopies::Reason::sourceGone;
            const auto now =
                PendingImportCopies::describedSource(entry.source, entry.sourceRoot, &problem);
            if (!now) {
                giveUp(entry, problem,
                       "an imported media copy stays missing: its source is gone or unreadable");
                continue;
            }
            if (now->byteCount != entry.byteCount ||
                now->sourceModifiedNanoseconds != entry.sourceModifiedNanoseconds) {
                giveUp(entry, PendingImportCopies::Reason::sourceChanged,
                       "an imported media copy stays missing: its source changed");
                continue;
            }
            if (!PendingImportCopies::isSourceReadable(entry.source, entry.sourceRoot, &problem)) {
                giveUp(entry, problem,
                       "an imported media copy stays missing: its source is unreadable");
                continue;
            }
            reasons.erase(entry.relativePath);
            resumed.entries.push_back(entry);
            files.push_back({entry.source, entry.sourceRoot, entry.relativePath, entry.sha256,
                             StagedFileMismatch::leftOut});
        }
        // In the order the record kept them, so that an unchanged record compares equal.
        for (const PendingImportCopies::GivenUp& copy : record->givenUp) {
            if (const auto kept = reasons.find(copy.relativePath); kept != reasons.end()) {
                resumed.givenUp.push_back({kept->first, kept->second});
                reasons.erase(kept);
            }
        }
        for (const auto& [relativePath, reason] : reasons) {
            resumed.givenUp.push_back({relativePath, reason});
        }
        if (files.empty()) {
            // A record that only keeps reasons, as it was, is not written again at each open.
            if (resumed.entries != record->entries || resumed.givenUp != record->givenUp) {
                PendingImportCopies::store(package, resumed);
            }
            return;
        }
        DeferredImportCopyJob job =
            deferredCopyJob(package, document.projectID, std::move(files), stop);
        resumed.holder = job.holder;
        try {
            PendingImportCopies::store(package, resumed);
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(job.staging, ignored);
            throw;
        }
        DeferredImportCopies::shared().start(std::move(job));
    });
}

void StagedPackageCreator::removeAbandonedStagingPackages() const {
    const fs::path staging = layout_.stagingDirectory();
    if (!support::isRealDirectoryOwnedByUser(staging)) {
        return;
    }
    constexpr std::string_view extension = ProjectLibraryLayout::kPackageExtension;
    std::error_code error;
    for (fs::directory_iterator entry(staging, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= extension.size() + support::kUUIDTextLength + 1 ||
            !name.ends_with(extension)) {
            continue;
        }
        const std::size_t separator = name.size() - extension.size() - support::kUUIDTextLength - 1;
        const std::string projectID = name.substr(0, separator);
        if (name[separator] != '-' ||
            !support::isCanonicalUUID(name.substr(separator + 1, support::kUUIDTextLength)) ||
            !scene::SceneProjectIdentity::isValidLibraryProjectID(projectID)) {
            continue;
        }
        try {
            // A running creation of that project holds its lock for as long as its staging
            // package exists.
            auto lock = support::FileLock::tryAcquireExclusive(layout_.projectLockFile(projectID));
            if (lock) {
                std::error_code ignored;
                fs::remove_all(entry->path(), ignored);
            }
        } catch (...) {
            // Left for a later creation.
        }
    }
}

}  // namespace mirel::repository
