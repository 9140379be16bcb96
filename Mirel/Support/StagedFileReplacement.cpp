#include "Mirel/Support/StagedFileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/FileSystemCalls.h"
#include "Mirel/Support/OwnedFileRemoval.h"
#include "Mirel/Support/UUID.h"

namespace mirel::support {

namespace {

// Keeps the temporary name within the usual 255-byte limit of a file name.
constexpr std::size_t kMaximumNameStemBytes = 200;
// How many fresh names are tried when a sweep takes each new file before its lock.
constexpr int kMaximumCreationAttempts = 8;

bool isDirectoryEntry(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

}  // namespace

StagedFileReplacement StagedFileReplacement::stage(const std::filesystem::path& destination,
                                                   std::string_view bytes, mode_t mode,
                                                   TemporaryName name) {
    return stage(destination, bytes, mode, name, LatePatch{});
}

StagedFileReplacement StagedFileReplacement::stage(const std::filesystem::path& destination,
                                                   std::string_view bytes, mode_t mode,
                                                   TemporaryName name, const LatePatch& patch) {
    StagedFileReplacement staged;
    staged.destination_ = destination;
    staged.destinationName_ = destination.filename().string();
    if (staged.destinationName_.empty() || staged.destinationName_ == "." ||
        staged.destinationName_ == "..") {
        throw FileOperationFailure(FileOperationStep::open, destination, EINVAL,
                                   "the destination names no file");
    }
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    detail::throwIfFaultInjected(FileOperationStep::open, folder);
    staged.directory_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!staged.directory_) {
        throw FileOperationFailure(FileOperationStep::open, folder, errno);
    }

    // Created with its lock taken (see createHeldFile), so that no sweep of temporary files
    // removes it while this object lives; a name a sweep took in between is given up for another.
    FileDescriptor file;
    int error = 0;
    for (int attempt = 0; attempt < kMaximumCreationAttempts && !file; ++attempt) {
        staged.temporaryName_ =
            name.prefix.empty()
                ? "." + staged.destinationName_.substr(0, kMaximumNameStemBytes) + "." +
                      makeLowercaseUUIDString() + ".tmp"
                : std::string(name.prefix) + makeLowercaseUUIDString() + std::string(name.suffix);
        staged.temporaryPath_ = folder / staged.temporaryName_;
        if (attempt == 0) {
            detail::throwIfFaultInjected(FileOperationStep::open, staged.temporaryPath_);
        }
        file = createHeldFile(staged.directory_.get(), staged.temporaryName_.c_str(), 0600);
        error = file ? 0 : errno;
        if (error != 0 && error != EAGAIN) {
            break;
        }
    }
    if (!file) {
        throw FileOperationFailure(FileOperationStep::open, staged.temporaryPath_, error);
    }
    // The lock stays with this duplicate once the file is closed below.
    staged.hold_.reset(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    // From here the destructor removes the temporary file on every failure.
    staged.pending_ = true;

    detail::throwIfFaultInjected(FileOperationStep::write, staged.temporaryPath_);
    if (const int error = detail::writeAll(file.get(), bytes)) {
        throw FileOperationFailure(FileOperationStep::write, staged.temporaryPath_, error);
    }
    if (patch.provide) {
        const std::string_view late = patch.provide();
        if (patch.offset > bytes.size() || late.size() > bytes.size() - patch.offset) {
            throw std::logic_error("a late patch outside the staged content");
        }
        detail::throwIfFaultInjected(FileOperationStep::write, staged.temporaryPath_);
        if (const int error =
                detail::writeAllAt(file.get(), late, static_cast<off_t>(patch.offset))) {
            throw FileOperationFailure(FileOperationStep::write, staged.temporaryPath_, error);
        }
    }
    detail::throwIfFaultInjected(FileOperationStep::setPermissions, staged.temporaryPath_);
    if (::fchmod(file.get(), mode & 07777) != 0) {
        throw FileOperationFailure(FileOperationStep::setPermissions, staged.temporaryPath_, errno);
    }
    detail::throwIfFaultInjected(FileOperationStep::fsync, staged.temporaryPath_);
    if (const int error = detail::fsyncRetrying(file.get())) {
        throw FileOperationFailure(FileOperationStep::fsync, staged.temporaryPath_, error);
    }
    detail::throwIfFaultInjected(FileOperationStep::close, staged.temporaryPath_);
    if (const int error = file.closeChecked()) {
        throw FileOperationFailure(FileOperationStep::close, staged.temporaryPath_, error);
    }
    return staged;
}

StagedFileReplacement::~StagedFileReplacement() {
    discard();
}

StagedFileReplacement::StagedFileReplacement(StagedFileReplacement&& other) noexcept
    : directory_(std::move(other.directory_)),
      hold_(std::move(other.hold_)),
      displacedHold_(std::move(other.displacedHold_)),
      destination_(std::move(other.destination_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      destinationName_(std::move(other.destinationName_)),
      temporaryName_(std::move(other.temporaryName_)),
      pending_(std::exchange(other.pending_, false)),
      committed_(std::exchange(other.committed_, false)) {}

StagedFileReplacement& StagedFileReplacement::operator=(StagedFileReplacement&& other) noexcept {
    if (this != &other) {
        discard();
        directory_ = std::move(other.directory_);
        hold_ = std::move(other.hold_);
        displacedHold_ = std::move(other.displacedHold_);
        destination_ = std::move(other.destination_);
        temporaryPath_ = std::move(other.temporaryPath_);
        destinationName_ = std::move(other.destinationName_);
        temporaryName_ = std::move(other.temporaryName_);
        pending_ = std::exchange(other.pending_, false);
        committed_ = std::exchange(other.committed_, false);
    }
    return *this;
}

void StagedFileReplacement::discard() noexcept {
    if (pending_) {
        pending_ = false;
        ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
    }
    // Released once the temporary name is gone, never before.
    hold_.reset();
    displacedHold_.reset();
}

void StagedFileReplacement::commit() {
    commitKeepingPrevious();
    discard();
}

void StagedFileReplacement::commitKeepingPrevious() {
    if (!pending_ || committed_) {
        throw std::logic_error("commit of a staged file that is no longer pending");
    }
    const int directory = directory_.get();
    const char* temporary = temporaryName_.c_str();
    const char* target = destinationName_.c_str();

    detail::throwIfFaultInjected(FileOperationStep::rename, destination_);
    if (isDirectoryEntry(directory, destinationName_)) {
        throw FileOperationFailure(FileOperationStep::rename, destination_, EISDIR);
    }

    // The file about to be displaced to the temporary name is held as well, so that no sweep
    // removes it while this replacement may still need it (to put it back). Not waited for: a
    // file held elsewhere, or one that cannot be locked, is left unheld.
    displacedHold_.reset(
        ::openat(directory, target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (displacedHold_ && ::flock(displacedHold_.get(), LOCK_EX | LOCK_NB) != 0) {
        displacedHold_.reset();
    }

    // Exchanging the two names keeps the previous file reachable under the temporary name, so
    // that a failing folder flush can put it back.
    enum class Installed { exchanged, created, replacedWithoutUndo } installed;
    if (::renameat2(directory, temporary, directory, target, RENAME_EXCHANGE) == 0) {
        installed = Installed::exchanged;
        if (isDirectoryEntry(directory, temporaryName_)) {
            // A folder appeared at the destination meanwhile: swap back and refuse.
            ::renameat2(directory, temporary, directory, target, RENAME_EXCHANGE);
            throw FileOperationFailure(FileOperationStep::rename, destination_, EISDIR);
        }
    } else {
        const int exchangeError = errno;
        if (exchangeError == ENOENT &&
            ::renameat2(directory, temporary, directory, target, RENAME_NOREPLACE) == 0) {
            installed = Installed::created;
        } else if (exchangeError != ENOENT && exchangeError != EINVAL && exchangeError != ENOSYS &&
                   exchangeError != EOPNOTSUPP) {
            throw FileOperationFailure(FileOperationStep::rename, destination_, exchangeError);
        } else if (::renameat(directory, temporary, directory, target) == 0) {
            // The file system cannot exchange names (or the destination appeared meanwhile).
            installed = Installed::replacedWithoutUndo;
        } else {
            throw FileOperationFailure(FileOperationStep::rename, destination_, errno);
        }
    }

    int flushError = FileOperationFaultInjector::consult(FileOperationStep::fsyncDirectory);
    if (flushError == 0) {
        flushError = detail::fsyncRetrying(directory);
    }
    if (flushError != 0) {
        switch (installed) {
            case Installed::exchanged:
                // The new content now sits under the temporary name and is removed by discard().
                ::renameat2(directory, temporary, directory, target, RENAME_EXCHANGE);
                break;
            case Installed::created:
                ::renameat2(directory, target, directory, temporary, RENAME_NOREPLACE);
                break;
            case Installed::replacedWithoutUndo:
                pending_ = false;
                throw FileOperationFailure(FileOperationStep::fsyncDirectory, destination_,
                                           flushError,
                                           "the new content is in place but may not be durable");
        }
        discard();
        throw FileOperationFailure(FileOperationStep::fsyncDirectory, destination_, flushError);
    }
    // After an exchange the temporary name holds the previous content, which discard() removes.
    if (installed != Installed::exchanged) {
        pending_ = false;
    }
    committed_ = true;
}

}  // namespace mirel::support
