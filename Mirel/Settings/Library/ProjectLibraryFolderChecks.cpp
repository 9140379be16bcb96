/*
 * Decides whether a folder can hold the project library, and builds the bookmarks and fingerprints
 * by which a chosen folder is recognised later. A stored location goes through resolve, which
 * decodes its bookmark, compares device, inode and birth time with what stands at the path now,
 * and hands the folder to accessState. That runs probeDirectory, which first applies the path
 * rules of validateSafeLibraryRoot, then writes and removes a real file, and turns each thrown
 * failure into a state. The only state kept between calls is the managed folder's path, so a
 * result describes the disk at the moment of the call and may be outdated right after.
 */
#include "Mirel/Settings/Library/ProjectLibraryFolderChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace mirel::settings {

namespace {

using Failure = ProjectLibraryLocationFailure;

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // the bytes of a UTF-8 path can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An absolute path yields its root as the first part, and a trailing slash yields an empty part
// that is dropped: "/srv/films/" gives "/", "srv", "films". The depth and prefix tests in
// validateSafeLibraryRoot count on this.
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        if (!part.empty()) {
            parts.push_back(part.string());
        }
    }
    return parts;
}

// A write interrupted by a signal is repeated. On a failed write errno is left as write set it,
// because probeDirectory reads it straight after the call.
bool writeOneByte(int descriptor) {
    const unsigned char byte = 0xA5;
    for (;;) {
        const ssize_t count = ::write(descriptor, &byte, 1);
        if (count == 1) {
            return true;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

// No space left on the disk, or the user's quota spent: the folder itself is usable.
bool isNoSpaceError(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

// Like writeOneByte, repeats only after an interruption and leaves errno for the caller to
// examine.
bool fsyncRetrying(int descriptor) {
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// What the file system says about a folder right now. The birth time is empty where it is not
// reported, so comparisons must work without it.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birthTime;
};

// Uses lstat, so a symbolic link yields nothing even when it points to a folder.
std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    FolderIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino), std::nullopt};
    struct statx extended {};
    // A successful statx does not mean the birth time was filled in; the returned mask tells.
    // Seconds and nanoseconds are joined into one integer, so 5 s and 7 ns become 5000000007.
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        identity.birthTime = static_cast<std::int64_t>(extended.stx_btime.tv_sec) * 1'000'000'000 +
                             extended.stx_btime.tv_nsec;
    }
    return identity;
}

}  // namespace

std::optional<ProjectLibraryBookmark> ProjectLibraryBookmark::make(
    const std::filesystem::path& folder) {
    const std::optional<FolderIdentity> identity = folderIdentity(folder);
    if (!identity) {
        return std::nullopt;
    }
    return ProjectLibraryBookmark{folder, identity->device, identity->inode, identity->birthTime};
}

bool ProjectLibraryBookmark::identifies(const std::filesystem::path& folder) const {
    const std::optional<FolderIdentity> identity = folderIdentity(folder);
    if (!identity || identity->device != device || identity->inode != inode) {
        return false;
    }
    // Birth time can only rule a folder out. If either side lacks it, the matching device and
    // inode decide alone.
    return !birthTime || !identity->birthTime || *birthTime == *identity->birthTime;
}

// Exceptions from parsing or reading fields end here as an empty result, so callers need to handle
// just one kind of failure. A relative path is refused too, since its meaning would depend on the
// working directory.
std::optional<ProjectLibraryBookmark> ProjectLibraryBookmark::decode(std::string_view bytes) {
    try {
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONRecordReader reader(value);
        ProjectLibraryBookmark bookmark{
            reader.string("path"), static_cast<std::uint64_t>(reader.int64("device")),
            static_cast<std::uint64_t>(reader.int64("inode")), reader.optionalInt64("birthTime")};
        if (!bookmark.path.is_absolute()) {
            return std::nullopt;
        }
        return bookmark;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ProjectLibraryBookmark::encode() const {
    // Device and inode are unsigned but are written as signed 64-bit integers. decode casts them
    // back, so a value with the top bit set is stored as a negative number and returns unchanged.
    scene::JSONObject object{{"device", scene::jsonInteger(static_cast<std::int64_t>(device))},
                             {"inode", scene::jsonInteger(static_cast<std::int64_t>(inode))},
                             {"path", path.string()}};
    if (birthTime) {
        object.set("birthTime", scene::jsonInteger(*birthTime));
    }
    return scene::LosslessJSONValueCodec::encode(object);
}

// The flag is ignored and ownsScope() stays false whichever value is passed.
ProjectLibrarySecurityScopeLease::ProjectLibrarySecurityScopeLease(std::filesystem::path directory,
                                                                   bool)
    : directory_(standardizedDirectory(directory)) {}

ProjectLibraryFolderChecks::ProjectLibraryFolderChecks(std::filesystem::path managedDefault)
    : managedDefault_(standardizedDirectory(managedDefault)) {}

ProjectLibraryLocation ProjectLibraryFolderChecks::managedLocation() const {
    return {std::string(kManagedLibraryID), ProjectLibraryLocationSource::managedDefault,
            std::nullopt, managedDefault_.string()};
}

ResolvedProjectLibraryLocation ProjectLibraryFolderChecks::resolve(
    const ProjectLibraryLocation& location) const {
    if (location.source == ProjectLibraryLocationSource::managedDefault) {
        // The stored path of a managed location is not consulted: the folder given to the
        // constructor is the one probed. A stored record that differs from it in any field is
        // returned corrected in refreshed, even when the folder is not accessible.
        const ProjectLibraryAccessState state = accessState(managedDefault_);
        ResolvedProjectLibraryLocation resolved;
        resolved.accessState = state;
        if (state == ProjectLibraryAccessState::accessible) {
            resolved.directory = managedDefault_;
        }
        if (location != managedLocation()) {
            resolved.refreshed = managedLocation();
        }
        return resolved;
    }
    if (!location.bookmark || location.bookmark->empty() ||
        location.bookmark->size() > kMaximumBookmarkBytes) {
        return {std::nullopt, ProjectLibraryAccessState::invalid, std::nullopt};
    }
    const std::optional<ProjectLibraryBookmark> bookmark =
        ProjectLibraryBookmark::decode(*location.bookmark);
    if (!bookmark) {
        return {std::nullopt, ProjectLibraryAccessState::permissionRequired, std::nullopt};
    }
    const std::filesystem::path folder = standardizedDirectory(bookmark->path);
    struct stat status {};
    // The identity is compared only if something exists at the path. An absent folder passes on to
    // accessState and is reported as missing, not as needing permission.
    if (::lstat(folder.c_str(), &status) == 0 && !bookmark->identifies(folder)) {
        // Something else now stands at the chosen path: the bookmark no longer resolves.
        return {std::nullopt, ProjectLibraryAccessState::permissionRequired, std::nullopt};
    }
    // Unlike the managed case, directory is set here whatever the state is, so a caller must look
    // at accessState before using the folder.
    return {folder, accessState(folder), std::nullopt};
}

// Not a passive query: it runs the full probe, which creates and deletes a file in the folder. An
// unsafe directory falls under the default case and becomes invalid.
ProjectLibraryAccessState ProjectLibraryFolderChecks::accessState(
    const std::filesystem::path& folder) const {
    try {
        probeDirectory(folder);
        return ProjectLibraryAccessState::accessible;
    } catch (const Failure& failure) {
        switch (failure.code) {
            case Failure::Code::directoryUnavailable:
                return ProjectLibraryAccessState::missing;
            case Failure::Code::permissionDenied:
                return ProjectLibraryAccessState::permissionRequired;
            default:
                return ProjectLibraryAccessState::invalid;
        }
    } catch (...) {
        return ProjectLibraryAccessState::invalid;
    }
}

void ProjectLibraryFolderChecks::probeDirectory(const std::filesystem::path& input) const {
    const std::filesystem::path folder = standardizedDirectory(input);
    validateSafeLibraryRoot(folder);
    struct stat before {};
    if (::lstat(folder.c_str(), &before) != 0) {
        throw errno == ENOENT ? Failure::directoryUnavailable() : Failure::permissionDenied();
    }
    if (!S_ISDIR(before.st_mode)) {
        throw Failure::unsafeDirectory();
    }
    // O_NOFOLLOW guards only the last component; validateSafeLibraryRoot has already walked the
    // earlier ones. Comparing device and inode after opening detects a folder swapped between
    // lstat and open.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        throw Failure::permissionDenied();
    }
    // Closes the folder on every way out, including the throws below.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{directory};
    struct stat opened {};
    if (::fstat(directory, &opened) != 0 || !S_ISDIR(opened.st_mode) ||
        opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        throw Failure::unsafeDirectory();
    }
    const std::string name = ".mirel-access-probe-" + support::makeLowercaseUUIDString();
    // Created relative to the open descriptor, so the probe lands in the folder just examined even
    // if its path is renamed meanwhile. O_EXCL makes sure an existing file is never opened or
    // overwritten.
    const int probe = ::openat(directory, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A full disk is not a folder that cannot be read and written: the folder stays in use and
    // each write that finds no room says so, naming the folder.
    if (probe < 0) {
        if (isNoSpaceError(errno)) {
            return;
        }
        throw Failure::permissionDenied();
    }
    struct stat probeStatus {};
    const bool plainFile = ::fstat(probe, &probeStatus) == 0 && S_ISREG(probeStatus.st_mode) &&
                           probeStatus.st_nlink == 1;
    bool noSpace = false;
    const bool wrote = writeOneByte(probe);
    // errno must be read before the next system call can replace it, hence a check after each step
    // instead of one at the end. Later steps still run after a failure so that the probe is closed
    // and removed.
    noSpace = noSpace || (!wrote && isNoSpaceError(errno));
    const bool flushed = fsyncRetrying(probe);
    noSpace = noSpace || (!flushed && isNoSpaceError(errno));
    const bool closed = ::close(probe) == 0;
    noSpace = noSpace || (!closed && isNoSpaceError(errno));
    bool removed = ::unlinkat(directory, name.c_str(), 0) == 0;
    if (!removed) {
        removed = ::unlinkat(directory, name.c_str(), 0) == 0;
    }
    // Lack of space excuses a failed write, flush or close, but not a probe that is no plain file
    // or cannot be removed. For example, a write ending in ENOSPC followed by a good removal
    // passes, while the same write ending in EIO throws.
    if (!plainFile || !removed || ((!wrote || !flushed || !closed) && !noSpace)) {
        throw Failure::permissionDenied();
    }
}

// Writes nothing, and reports every failure as false instead of throwing.
bool ProjectLibraryFolderChecks::isViewable(const std::filesystem::path& input) const {
    const std::filesystem::path folder = standardizedDirectory(input);
    try {
        validateSafeLibraryRoot(folder);
    } catch (...) {
        return false;
    }
    struct stat before {};
    if (::lstat(folder.c_str(), &before) != 0 || !S_ISDIR(before.st_mode)) {
        return false;
    }
    const int directory = ::open(folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    struct stat opened {};
    const bool same = ::fstat(directory, &opened) == 0 && opened.st_dev == before.st_dev &&
                      opened.st_ino == before.st_ino;
    // Listing needs read permission and reaching the entries needs search permission, so for an
    // ordinary user mode 0555 passes and 0444 does not. AT_EACCESS tests the effective user, the
    // one that later opens files.
    const bool listable = ::faccessat(directory, ".", R_OK | X_OK, AT_EACCESS) == 0;
    ::close(directory);
    return same && listable;
}

// Two managed locations are equal whatever path they stored. Two chosen ones are both resolved,
// which probes each folder on disk; only if one yields no directory are the bookmark bytes
// compared.
bool ProjectLibraryFolderChecks::sameLocation(const ProjectLibraryLocation& lhs,
                                              const ProjectLibraryLocation& rhs) const {
    if (lhs.source != rhs.source) {
        return false;
    }
    if (lhs.source == ProjectLibraryLocationSource::managedDefault) {
        return true;
    }
    const ResolvedProjectLibraryLocation left = resolve(lhs);
    const ResolvedProjectLibraryLocation right = resolve(rhs);
    if (left.directory && right.directory) {
        return sameFileIdentity(*left.directory, *right.directory);
    }
    return lhs.bookmark == rhs.bookmark;
}

bool ProjectLibraryFolderChecks::sameFileIdentity(const std::filesystem::path& lhs,
                                                  const std::filesystem::path& rhs) {
    struct stat left {};
    struct stat right {};
    if (::lstat(lhs.c_str(), &left) == 0 && ::lstat(rhs.c_str(), &right) == 0) {
        return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
    }
    // Reached when at least one path cannot be examined, for example because it is missing. The
    // paths are then compared as text after resolving whatever part of them exists.
    std::error_code error;
    const auto resolvedLeft = std::filesystem::weakly_canonical(lhs, error);
    const auto resolvedRight = std::filesystem::weakly_canonical(rhs, error);
    return standardizedDirectory(resolvedLeft) == standardizedDirectory(resolvedRight);
}

// Identifies what was asked for, by path text alone, whereas selectionFingerprint identifies the
// folder found on disk.
std::string ProjectLibraryFolderChecks::requestFingerprint(
    const ProjectLibraryLocationSelection& selection) {
    if (const std::filesystem::path* directory = selection.userDirectory()) {
        return support::sha256Hex("user_selected|" + standardizedDirectory(*directory).string());
    }
    return support::sha256Hex("managed_default");
}

std::string ProjectLibraryFolderChecks::selectionFingerprint(
    ProjectLibraryLocationSource source, const std::optional<std::filesystem::path>& folder) {
    std::string text = std::string(toString(source)) + "|";
    if (!folder) {
        text += "unresolved";
    } else {
        struct stat status {};
        if (::lstat(folder->c_str(), &status) == 0) {
            // With device 2049 and inode 77 the text ends in "device:2049:inode:77", so a folder
            // renamed within its file system keeps its fingerprint. Changing this format changes
            // the hashes, and fingerprints kept from before would stop matching.
            text += "device:" + std::to_string(static_cast<std::int32_t>(status.st_dev)) +
                    ":inode:" + std::to_string(static_cast<std::uint64_t>(status.st_ino));
        } else {
            std::error_code error;
            text +=
                "path:" +
                standardizedDirectory(std::filesystem::weakly_canonical(*folder, error)).string();
        }
    }
    return support::sha256Hex(text);
}

void ProjectLibraryFolderChecks::validateSafeLibraryRoot(const std::filesystem::path& input) const {
    const std::filesystem::path folder = standardizedDirectory(input);
    const std::vector<std::string> parts = components(folder);
    // The root counts as a part, so "/" and "/srv" are refused and "/srv/films" is the shallowest
    // depth accepted.
    if (!folder.is_absolute() || parts.size() <= 2) {
        throw Failure::unsafeDirectory();
    }
    // Every component is tested, not just the last, so a folder inside "Film.MIREL" is refused as
    // well.
    for (const std::string& part : parts) {
        const std::string lower = lowercased(part);
        if (lower.size() >= 6 && lower.ends_with(".mirel")) {
            throw Failure::unsafeDirectory();
        }
    }
    if (canonicalPathWithoutSymbolicLinks(folder) != folder) {
        throw Failure::unsafeDirectory();
    }
    // The managed folder is exempt from the reserved roots below, but it must still pass the
    // depth, name and symbolic link rules above.
    if (sameFileIdentity(folder, managedDefault_)) {
        return;
    }
    std::vector<std::string> lowered;
    for (const std::string& part : parts) {
        lowered.push_back(lowercased(part));
    }
    for (const std::filesystem::path& reserved : reservedRoots()) {
        std::vector<std::string> root;
        for (const std::string& part : components(reserved)) {
            root.push_back(lowercased(part));
        }
        // Whole components are compared, ignoring case: a reserved "/home/a/data" covers
        // "/home/a/Data/x" but not "/home/a/database". The size test comes first because
        // std::equal would otherwise read past the end of the shorter path.
        if (root.size() <= lowered.size() &&
            std::equal(root.begin(), root.end(), lowered.begin())) {
            throw Failure::unsafeDirectory();
        }
    }
}

std::filesystem::path ProjectLibraryFolderChecks::canonicalPathWithoutSymbolicLinks(
    const std::filesystem::path& folder) {
    std::filesystem::path rebuilt = "/";
    bool first = true;
    // Walks down from the root and examines each prefix in turn, so a link anywhere in the path is
    // found. The first part is skipped because rebuilt already starts as "/".
    for (const auto& part : standardizedDirectory(folder)) {
        if (first) {
            first = false;
            continue;
        }
        if (part.empty()) {
            continue;
        }
        rebuilt /= part;
        struct stat status {};
        if (::lstat(rebuilt.c_str(), &status) != 0) {
            throw errno == ENOENT ? Failure::directoryUnavailable() : Failure::permissionDenied();
        }
        if (S_ISLNK(status.st_mode)) {
            throw Failure::unsafeDirectory();
        }
    }
    return standardizedDirectory(rebuilt);
}

std::vector<std::filesystem::path> ProjectLibraryFolderChecks::reservedRoots() {
    const std::filesystem::path data =
        standardizedDirectory(support::applicationSupportDirectory());
    const std::filesystem::path caches = standardizedDirectory(support::cachesDirectory());
    // validateSafeLibraryRoot matches by prefix, so the data and caches entries each cover
    // everything beneath them.
    return {data,
            caches,
            data / "Settings",
            data / "Conversations",
            data / "Runtime",
            data / "RenderOutputs",
            data / "ExternalAssets",
            data / "Pasteboard"};
}

}  // namespace mirel::settings
