/*
 * Keeps render job records on disk and lets one caller at a time work on them. The four public
 * operations run their bodies inside withStoreLock, which takes the instance mutex, prepares the
 * folder and then takes the file lock; loadLocked and writeLocked rely on that lock being held. A
 * change is a read, a check against the stored record and a full replacement of its file, with
 * update comparing generations to catch callers working from an old copy. File-system errors leave
 * these operations as storageUnavailable, and a record that cannot be accepted is reported instead
 * of being treated as absent.
 */
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "Mirel/Render/Jobs/RenderJobFailures.h"
#include "Mirel/Render/Jobs/RenderOutputJobRecordValidator.h"
#include "Mirel/Render/Jobs/RenderPrivateDirectory.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using support::FileDescriptor;
using support::FileOperationFailure;
using support::FileOperationStep;

constexpr std::string_view kJobIDPrefix = "job_render_";

// Accepts 1 to 128 ASCII letters, digits, '-', '_' and '.', so the name stays a single path
// component. "lib.v2" passes, while "a..b" and "a/b" do not.
bool isLibraryID(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.find("..") != std::string::npos) {
        return false;
    }
    for (const char character : name) {
        const bool allowed = (character >= 'a' && character <= 'z') ||
                             (character >= 'A' && character <= 'Z') ||
                             (character >= '0' && character <= '9') || character == '-' ||
                             character == '_' || character == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Reads a whole file opened without following a link at its last component.
std::string readFile(const std::filesystem::path& path) {
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        throw FileOperationFailure(FileOperationStep::open, path, errno);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal interrupted the call before any bytes arrived, so the same read is simply
            // repeated.
            if (errno == EINTR) {
                continue;
            }
            throw FileOperationFailure(FileOperationStep::read, path, errno);
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The limit is checked again while reading because the file can grow after loadLocked took
        // its size. The buffer exceeds the limit by at most one 64 KiB chunk before this throws.
        if (bytes.size() > FileRenderOutputJobStore::kMaximumRecordBytes) {
            throw RenderJobFailures::recordUnreadable();
        }
    }
    return bytes;
}

// A ProjectOperationFailure keeps its own code; any other standard exception from parsing or field
// decoding becomes recordUnreadable, so callers need not know the JSON failure types.
RenderOutputJobRecord decodeRecord(const std::string& bytes) {
    try {
        return RenderOutputJobRecord::fromJSON(scene::LosslessJSONValueCodec::decode(bytes));
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const std::exception&) {
        throw RenderJobFailures::recordUnreadable();
    }
}

// Creates the file and returns only once its bytes are flushed and the descriptor has closed
// without error. O_EXCL makes an existing name an error, so nothing is ever overwritten here.
void writeNewFile(const std::filesystem::path& path, const std::string& bytes) {
    FileDescriptor descriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor) {
        throw FileOperationFailure(FileOperationStep::open, path, errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(descriptor.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileOperationFailure(FileOperationStep::write, path, errno);
        }
        // write may accept fewer bytes than offered; the next round continues from this offset.
        written += static_cast<std::size_t>(count);
    }
    // The process umask can remove bits from the mode given to open, so the mode is set again
    // explicitly.
    if (::fchmod(descriptor.get(), 0600) != 0) {
        throw FileOperationFailure(FileOperationStep::setPermissions, path, errno);
    }
    if (::fsync(descriptor.get()) != 0) {
        throw FileOperationFailure(FileOperationStep::fsync, path, errno);
    }
    if (const int error = descriptor.closeChecked(); error != 0) {
        throw FileOperationFailure(FileOperationStep::close, path, error);
    }
}

}  // namespace

// The root is standardised once here so that the parent comparison in recordPath sets two paths of
// the same form against each other.
FileRenderOutputJobStore::FileRenderOutputJobStore(std::filesystem::path rootDirectory)
    : root_(RenderFileURL::standardizedPath(rootDirectory)) {}

// The length must be exactly 11 + 64 = 75 characters. Upper-case digits are refused, so two
// accepted identifiers never differ only in case and cannot share a file on a case-insensitive
// volume.
bool FileRenderOutputJobStore::isValidJobID(const std::string& jobID) {
    if (jobID.size() != kJobIDPrefix.size() + 64 ||
        jobID.compare(0, kJobIDPrefix.size(), kJobIDPrefix) != 0) {
        return false;
    }
    for (std::size_t index = kJobIDPrefix.size(); index < jobID.size(); ++index) {
        const char character = jobID[index];
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::filesystem::path FileRenderOutputJobStore::recordPath(const std::string& jobID) const {
    if (!isValidJobID(jobID)) {
        throw RenderJobFailures::jobNotFound();
    }
    const std::filesystem::path path = RenderFileURL::standardizedPath(root_ / (jobID + ".json"));
    // A second guard behind the identifier check: after standardising, the file must still lie
    // directly in the root.
    if (path.parent_path() != root_) {
        throw RenderJobFailures::jobNotFound();
    }
    return path;
}

// Refuses a root of the wrong shape before touching the disk. ".../RenderJobs" and
// ".../RenderJobs/lib-1" pass, ".../Other/lib-1" and relative paths fail with storageUnavailable.
void FileRenderOutputJobStore::prepareRoot() const {
    const std::string name = root_.filename().string();
    const std::filesystem::path parent = root_.parent_path();
    const bool shaped =
        name == kFolderName || (parent.filename() == kFolderName && isLibraryID(name));
    if (!shaped || !root_.is_absolute()) {
        throw RenderJobFailures::storageUnavailable();
    }
    // The parent is handled first because the root lies inside it.
    RenderPrivateDirectory::prepare(parent, true);
    RenderPrivateDirectory::prepare(root_, false);
}

// Runs the body with both locks held. The mutex orders threads that share this instance, the file
// lock orders other instances and processes. The mutex is not recursive, so a body must call only
// the Locked helpers and never a public operation that takes the lock again. On the way out the
// file lock is released before the mutex.
template <typename Body>
auto FileRenderOutputJobStore::withStoreLock(Body&& body) {
    const std::lock_guard guard(mutex_);
    try {
        // The lock file lives in the root, so the folder has to be ready before the lock can be
        // taken.
        prepareRoot();
    } catch (const FileOperationFailure&) {
        throw RenderJobFailures::storageUnavailable();
    }
    support::FileLock lock;
    try {
        lock = support::FileLock::acquireExclusive(root_ / kLockFileName);
    } catch (const FileOperationFailure&) {
        throw RenderJobFailures::storageUnavailable();
    }
    try {
        return body();
    } catch (const FileOperationFailure&) {
        // File-system errors of reading and writing records reach callers as the store's own
        // failure, so that every caller handles one failure type.
        throw RenderJobFailures::storageUnavailable();
    }
}

// Returns nullopt only when no record exists under this identifier; an entry that is present but
// unusable throws. The store lock must be held.
std::optional<RenderOutputJobRecord> FileRenderOutputJobStore::loadLocked(
    const std::string& jobID) const {
    const std::filesystem::path path = recordPath(jobID);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw FileOperationFailure(FileOperationStep::inspect, path, errno);
    }
    // A link that leads to something is refused even if its target would be a valid record.
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0 && errno == ENOENT) {
            return std::nullopt;  // a dangling link names no record
        }
        throw RenderJobFailures::recordUnreadable();
    }
    // Empty files and files above the limit are turned away before any bytes are read; a file of
    // exactly 4,194,304 bytes is still accepted.
    if (!S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uintmax_t>(status.st_size) > kMaximumRecordBytes) {
        throw RenderJobFailures::recordUnreadable();
    }
    RenderOutputJobRecord record = decodeRecord(readFile(path));
    // The identifier inside the record must match the file name, so a file copied or renamed to
    // another job's name is not taken for that job.
    if (record.recordSchemaVersion != RenderOutputJobRecord::kRecordSchemaVersion ||
        record.status.recordSchemaVersion != RenderOutputJobStatusV2::kRecordSchemaVersion ||
        record.status.jobID != jobID) {
        throw RenderJobFailures::recordUnreadable();
    }
    RenderOutputJobRecordValidator::validate(record);
    return record;
}

// Replaces the job's file as a whole. The store lock must be held, and checking the record against
// the stored one is left to registerJob and update.
void FileRenderOutputJobStore::writeLocked(const RenderOutputJobRecord& record) const {
    const std::string& jobID = record.status.jobID;
    const std::filesystem::path path = recordPath(jobID);
    // The staging file sits in the same folder so that the rename stays within one file system.
    // Its ".tmp" ending keeps leftovers out of the scan in jobMayStillUseReference, and the UUID
    // avoids a clash with a leftover from an earlier run.
    const std::filesystem::path staging =
        root_ / ("." + jobID + "-" + support::makeLowercaseUUIDString() + ".tmp");
    const std::string bytes = scene::LosslessJSONValueCodec::encode(record.toJSON());
    if (bytes.size() > kMaximumRecordBytes) {
        throw RenderJobFailures::recordUnreadable();
    }
    // Removes the staging file on each way out, including exceptions. After a successful rename
    // the name is gone and the unlink has no effect.
    struct StagingRemoval {
        const std::filesystem::path& path;
        ~StagingRemoval() { ::unlink(path.c_str()); }
    } removal{staging};
    writeNewFile(staging, bytes);
    // The decoded copy must equal the record in memory, so a field that does not survive encoding
    // and decoding makes every write that uses it fail here, before the old file is replaced.
    if (!(decodeRecord(readFile(staging)) == record)) {
        throw RenderJobFailures::recordUnreadable();
    }
    // The rename swaps the file in one step, so a reader finds either the old record or the new
    // one.
    if (::rename(staging.c_str(), path.c_str()) != 0) {
        throw RenderJobFailures::storageUnavailable();
    }
    try {
        // Without this flush the rename itself could be lost in a power failure. If it throws, the
        // new record is already in place under its final name.
        support::fsyncDirectory(root_);
    } catch (const FileOperationFailure&) {
        throw RenderJobFailures::storageUnavailable();
    }
}

// Registering the same job twice is harmless: an equal fingerprint and request return the stored
// record, with its current state, and false. A different request under the same identifier throws
// requestIDReused, and a first registration returns true.
RenderOutputJobRegistration FileRenderOutputJobStore::registerJob(
    const RenderOutputJobRecord& record) {
    return withStoreLock([&]() -> RenderOutputJobRegistration {
        if (auto stored = loadLocked(record.status.jobID)) {
            if (stored->fingerprint == record.fingerprint && stored->request == record.request) {
                return {std::move(*stored), false};
            }
            throw RenderJobFailures::requestIDReused();
        }
        RenderOutputJobRecordValidator::validateNew(record);
        writeLocked(record);
        return {record, true};
    });
}

std::optional<RenderOutputJobRecord> FileRenderOutputJobStore::load(const std::string& jobID) {
    return withStoreLock([&] { return loadLocked(jobID); });
}

// Writes only if the stored generation is the one the caller read. A caller that read generation 7
// passes 7; if another writer has since stored 8, it gets storeStateConflict and nothing is
// written.
RenderOutputJobRecord FileRenderOutputJobStore::update(const RenderOutputJobRecord& record,
                                                       std::int64_t expectedGeneration) {
    return withStoreLock([&] {
        const auto stored = loadLocked(record.status.jobID);
        if (!stored) {
            throw RenderJobFailures::jobNotFound();
        }
        if (stored->generation != expectedGeneration) {
            throw RenderJobFailures::storeStateConflict();
        }
        RenderOutputJobRecordValidator::validateTransition(*stored, record);
        writeLocked(record);
        return record;
    });
}

// Answers true whenever in doubt, since a wrong false could let a reference go that a job still
// needs. An unreadable folder or a single unreadable record is enough for true.
bool FileRenderOutputJobStore::jobMayStillUseReference(const std::string& referenceID) {
    return withStoreLock([&] {
        std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(root_.c_str()), &::closedir);
        if (!directory) {
            return true;
        }
        // Failed jobs naming the reference that may be retried, and the jobs that are retries.
        std::set<std::string> retryable;
        std::set<std::string> retried;
        while (const dirent* entry = ::readdir(directory.get())) {
            std::string name = entry->d_name;
            // The size test guarantees at least one character before ".json" and keeps the
            // subtraction from wrapping around on short names.
            if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) {
                continue;
            }
            name.resize(name.size() - 5);
            if (!isValidJobID(name)) {
                continue;
            }
            try {
                const auto record = loadLocked(name);
                if (!record) {
                    continue;
                }
                // Noted before the reference is compared, because a retry counts even if it names
                // another reference or none.
                if (record->status.retryOfJobID) {
                    retried.insert(*record->status.retryOfJobID);
                }
                const auto& reference = record->request.destination.authorizedFileReference;
                if (!reference || reference->id != referenceID) {
                    continue;
                }
                if (!isTerminal(record->status.state)) {
                    return true;
                }
                if (record->status.state == RenderOutputJobStateV2::failed &&
                    record->status.retryEligible) {
                    retryable.insert(name);
                }
            } catch (const std::exception&) {
                return true;
            }
        }
        // Decided only after the whole scan, as readdir gives no useful order and a retry may come
        // after the job it repeats. If failed job A was retried by B and B succeeded, A no longer
        // counts and the answer is false; if B failed and may be retried with the same reference,
        // B itself makes it true.
        return std::any_of(retryable.begin(), retryable.end(),
                           [&](const std::string& jobID) { return !retried.contains(jobID); });
    });
}

}  // namespace mirel::render
