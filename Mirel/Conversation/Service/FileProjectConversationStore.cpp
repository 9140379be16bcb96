/*
 * Keeps one JSON conversation per project as a file under a root folder and replaces it by
 * compare-and-swap on a revision number. load, compareAndSwap and remove take the mutex, run
 * inside mapped so that what fails there surfaces as a ProjectConversationFailure, and check the
 * project ID before a path is built from it. locate settles the path, then read and write do the
 * file work. Both are const yet update known_, so they rely on their caller holding the mutex. The
 * file stays the authority: its bytes are read again before a remembered decoding is used.
 */
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::conversation {

namespace fs = std::filesystem;
using Code = ProjectConversationFailure::Code;
namespace Bounds = agent::ProjectConversationBounds;

ProjectConversationFailure FileProjectConversationStore::unavailableFailure() {
    return {Code::sideStoreUnavailable, "Mirel could not access the project conversation.", true,
            true, "Check available storage and retry."};
}
ProjectConversationFailure FileProjectConversationStore::corruptFailure() {
    return {Code::sideStoreCorrupt, "The project conversation side store is invalid.", false, true,
            "Clear the project conversation before starting a new turn."};
}
ProjectConversationFailure FileProjectConversationStore::conflictFailure() {
    return {Code::sideStoreConflict, "The project conversation changed before it could be saved.",
            true, true, "Retry the conversation operation."};
}
// Carries the same code as unavailableFailure, so a caller cannot tell the two apart by code; the
// first flag and the texts differ.
ProjectConversationFailure FileProjectConversationStore::tooLargeFailure() {
    return {Code::sideStoreUnavailable, "The conversation is too large to save safely.", false,
            true, "Clear older conversation content and retry."};
}
ProjectConversationFailure FileProjectConversationStore::cancelledFailure() {
    return {Code::cancelled, "The conversation storage operation was cancelled.", true, true,
            "Retry when ready."};
}

FileProjectConversationStore::FileProjectConversationStore(fs::path root)
    : root_(root.lexically_normal()) {}

fs::path FileProjectConversationStore::conversationFile(const std::string& projectID) const {
    return (root_ / (projectID + ".conversation.json")).lexically_normal();
}

namespace {

// Runs the body of a public operation and narrows its exceptions: a ProjectConversationFailure
// passes unchanged, a cancellation becomes cancelledFailure, and anything else, such as a
// filesystem_error from create_directories, becomes unavailableFailure. A stop requested
// beforehand ends the call before the body touches a file.
template <typename Body>
auto mapped(std::stop_token stop, Body body) -> decltype(body()) {
    try {
        if (stop.stop_requested()) {
            throw support::OperationCancelled();
        }
        return body();
    } catch (const ProjectConversationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw FileProjectConversationStore::cancelledFailure();
    } catch (...) {
        throw FileProjectConversationStore::unavailableFailure();
    }
}

}  // namespace

fs::path FileProjectConversationStore::locate(const std::string& projectID, bool createRoot) const {
    if (createRoot) {
        fs::create_directories(root_);
    }
    std::error_code error;
    const fs::file_status rootStatus = fs::symlink_status(root_, error);
    // A root that does not exist passes, so loading before the first save reaches lstat and finds
    // no file. An existing root must be a real directory, as a link could lead the store
    // elsewhere.
    if (!error && fs::exists(rootStatus)) {
        if (fs::is_symlink(rootStatus) || !fs::is_directory(rootStatus)) {
            throw unavailableFailure();
        }
    }
    const fs::path file = conversationFile(projectID);
    // The file must lie directly in the root. With root "/r", the ID "a/b" gives the parent "/r/a"
    // and "../x" normalises to the parent "/", so both are refused.
    if (file.parent_path() != root_) {
        throw corruptFailure();
    }
    return file;
}

namespace {

// The file's bytes, read without following a link: one byte more than `expectedSize` is asked
// for so that a file grown meanwhile shows; nothing when it cannot be opened, is empty or is
// larger than the store accepts.
std::optional<std::string> readWholeFile(const fs::path& file, std::size_t expectedSize) {
    // O_NOFOLLOW makes the open fail if the path became a link after the caller's lstat.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::string bytes(expectedSize + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        const ssize_t count = ::read(descriptor, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
        if (total == bytes.size()) {
            break;
        }
    }
    ::close(descriptor);
    // A file of exactly 4194304 bytes passes; if it grew after the size was taken, the extra byte
    // brings total to 4194305 and it is refused.
    if (total == 0 || total > FileProjectConversationStore::kMaximumFileBytes) {
        return std::nullopt;
    }
    bytes.resize(total);
    return bytes;
}

}  // namespace

std::optional<ProjectConversationSnapshot> FileProjectConversationStore::read(
    const std::string& projectID, bool createRoot) const {
    const fs::path file = locate(projectID, createRoot);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        // No file, or no root folder, means that nothing was saved yet, which is an empty result
        // and not a failure.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw unavailableFailure();
    }
    if (S_ISLNK(status.st_mode)) {
        // A link counts as no file when its target is missing, and is refused otherwise.
        struct stat target {};
        if (::stat(file.c_str(), &target) != 0) {
            return std::nullopt;
        }
        throw corruptFailure();
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 1 ||
        static_cast<std::uintmax_t>(status.st_size) > kMaximumFileBytes) {
        throw corruptFailure();
    }
    const auto bytes = readWholeFile(file, static_cast<std::size_t>(status.st_size));
    if (!bytes) {
        throw corruptFailure();
    }
    // Equal bytes were decoded and checked before, so the decoding and the checks below can be
    // skipped. A file changed from outside differs in its bytes and is decoded afresh.
    if (const auto found = known_.find(projectID);
        found != known_.end() && found->second.bytes == *bytes) {
        return found->second.snapshot;
    }
    ProjectConversationSnapshot snapshot;
    try {
        snapshot = decodeConversationSnapshotText(*bytes);
    } catch (...) {
        throw corruptFailure();
    }
    // A file copied or renamed from another project is refused here, since its content still names
    // its own project.
    if (snapshot.projectID != projectID) {
        throw corruptFailure();
    }
    Bounds::validateSnapshot(snapshot);
    // Stored after every check has passed, which is what lets a later match skip them.
    known_[projectID] = {*bytes, snapshot};
    return snapshot;
}

ProjectConversationSnapshot FileProjectConversationStore::write(
    const ProjectConversationSnapshot& snapshot, std::stop_token stop) const {
    Bounds::validateSnapshot(snapshot);
    const fs::path file = locate(snapshot.projectID, true);
    struct stat status {};
    // A failing lstat is let through, as the first save has no file yet; a link or a directory at
    // the path is refused.
    if (::lstat(file.c_str(), &status) == 0 &&
        (S_ISLNK(status.st_mode) || !S_ISREG(status.st_mode))) {
        throw corruptFailure();
    }
    const std::string bytes = encodeConversationSnapshotText(snapshot);
    if (bytes.empty() || bytes.size() > kMaximumFileBytes) {
        throw tooLargeFailure();
    }
    // Last check before the stored state changes; the token is also handed on to the atomic write.
    if (stop.stop_requested()) {
        throw support::OperationCancelled();
    }
    // Dropped before the write, so that if the write throws no entry remains and the next read
    // decodes whatever the file then holds.
    known_.erase(snapshot.projectID);
    support::writeFileAtomically(file, bytes, 0600, stop);
    // What a reader will see: dates in whole seconds.
    ProjectConversationSnapshot written = decodeConversationSnapshotText(bytes);
    known_[snapshot.projectID] = {bytes, written};
    return written;
}

std::optional<ProjectConversationSnapshot> FileProjectConversationStore::load(
    const std::string& projectID, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    return mapped(stop, [&] {
        Bounds::validateProjectID(projectID);
        return read(projectID, false);
    });
}

// Reads, compares and writes under one lock, so no other call on this store can slip between the
// comparison and the write. The returned snapshot carries the new revision, which the caller needs
// as the expected one next time.
ProjectConversationSnapshot FileProjectConversationStore::compareAndSwap(
    const ProjectConversationSnapshot& snapshot, std::uint64_t expectedStorageRevision,
    std::stop_token stop) {
    std::lock_guard lock(mutex_);
    return mapped(stop, [&] {
        Bounds::validateProjectID(snapshot.projectID);
        const auto current = read(snapshot.projectID, true);
        // A missing file and a snapshot without a revision both count as revision 0, so a first
        // save expects 0 and stores 1.
        const std::uint64_t stored = current ? current->storageRevision.value_or(0) : 0;
        // The stored revision, the expected one and the snapshot's own must agree: with 7 stored,
        // a snapshot at 6 conflicts even if 7 is expected. The largest value is refused because
        // adding one would wrap to 0, the revision of an unsaved conversation.
        if (stored != expectedStorageRevision ||
            snapshot.storageRevision.value_or(0) != expectedStorageRevision ||
            expectedStorageRevision == std::numeric_limits<std::uint64_t>::max()) {
            throw conflictFailure();
        }
        ProjectConversationSnapshot next = snapshot;
        next.schemaVersion = kCurrentConversationSchema;
        next.storageRevision = expectedStorageRevision + 1;
        return write(next, stop);
    });
}

// Deletes without reading, so a conversation that read refuses as corrupt can still be cleared. A
// missing file gives false, not a failure, and a link is removed itself while its target stays.
// The empty stop token means that this call cannot be cancelled.
bool FileProjectConversationStore::remove(const std::string& projectID) {
    std::lock_guard lock(mutex_);
    return mapped({}, [&] {
        Bounds::validateProjectID(projectID);
        const fs::path file = locate(projectID, false);
        known_.erase(projectID);
        std::error_code error;
        const bool removed = fs::remove(file, error);
        if (error) {
            throw unavailableFailure();
        }
        return removed;
    });
}

}  // namespace mirel::conversation
