/*
 * Downloads the packages of a grant, unpacks and verifies them in a private staging folder, and
 * renames each finished folder to Resources/Installed/<code>/<release>. For each object install()
 * runs downloadAndUnpack, validate, writeReceipt and installExtracted in that order, so a folder
 * reaches its final place only when verified and carrying its receipt. The receipt and the
 * manifest's digest are what isInstalled and objectIsInstalled later go by. Calls in several
 * processes share the installed root and coordinate through flock: a staging or aside folder that
 * nobody holds locked counts as a leftover and is removed.
 */
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Downloads/SlotBroadcast.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/RelativePathText.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::downloads {

namespace {

using scene::ProjectOperationFailure;
namespace fs = std::filesystem;

// Also the step in which the received size is checked and progress is reported.
constexpr std::size_t kDownloadChunk = 65536;
// The most bytes asked for at once while unpacking an entry, and the size of the copy buffer when
// the archive is read from a file.
constexpr std::size_t kCopyChunk = 1048576;
// The concurrent unpacking's ring: 4 slots of 512 KiB. Small enough to stay in the processor's
// caches between the copy from the download and the three readers, which makes the readers'
// hashing and writing markedly cheaper than over a ring of several MiB.
constexpr std::size_t kBroadcastSlots = 4;
constexpr std::size_t kBroadcastSlotBytes = 524288;
// A slot is filled in whole 64 KiB chunks of the download.
static_assert(kBroadcastSlotBytes % kDownloadChunk == 0);
// Receipts count time from the start of 2001: 31 years with 8 leap days are 11323 days, times
// 86400 seconds gives 978307200.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

[[noreturn]] void throwSystemError(int error, const fs::path& path, const char* what) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Makes sure `folder` is a real directory with mode 0700, creating it and its missing parents. An
// existing folder is tightened to 0700; existing parents are left as they are. lstat is used
// throughout so that a symbolic link at `folder` is seen as a link and refused.
void preparePrivateDirectory(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throwSystemError(errno, folder, "cannot inspect folder");
        }
        // The second test ends the recursion at a root folder, whose parent path is the folder
        // itself.
        if (folder.has_parent_path() && folder.parent_path() != folder) {
            struct stat parent {};
            if (::lstat(folder.parent_path().c_str(), &parent) != 0) {
                preparePrivateDirectory(folder.parent_path());
            }
        }
        // EEXIST is accepted because another call may create the same folder between the lstat and
        // this line; what stands there is inspected next.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throwSystemError(errno, folder, "cannot create folder");
        }
        // Needed after mkdir too: the first lstat failed and left nothing in `status`, and after
        // EEXIST the entry could be a file or a link.
        if (::lstat(folder.c_str(), &status) != 0) {
            throwSystemError(errno, folder, "cannot inspect folder");
        }
    }
    if (!S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) {
        throwSystemError(EACCES, folder, "not a private folder");
    }
    // Applied to new folders as well, since the process's umask may have taken bits away from the
    // mode given to mkdir.
    if (::chmod(folder.c_str(), 0700) != 0) {
        throwSystemError(errno, folder, "cannot set folder permissions");
    }
}

// Gives the same "sha256:" plus hex form as fileDigest and wellFormedDigest, so that digests can
// be compared as plain text.
std::string digestText(support::SHA256Hasher& hasher) {
    return "sha256:" + hasher.finalizeHex();
}

std::string fileDigest(const fs::path& file) {
    return "sha256:" + support::sha256HexOfFile(file);
}

// write may take fewer bytes than offered or be interrupted by a signal, so the rest is offered
// again until nothing is left. With size 0 it does nothing.
void writeAll(int descriptor, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(errno, path, "cannot write");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t readFully(int descriptor, char* data, std::size_t size, const fs::path& path) {
    // A short read is not yet the end of the file; only a count of 0 is. Callers compare the total
    // with what they asked for to notice a file that is cut off.
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count = ::read(descriptor, data + total, size - total);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(errno, path, "cannot read");
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    return total;
}

bool allZero(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char byte) { return byte == 0; });
}

// Reads a tar header's octal number, ignoring spaces and NULs around it. "00000001750" followed by
// a NUL runs through 1, 15 and 125 to 1000. A blank field is 0; a sign without digits, a digit
// outside 0 to 7 or an overflow gives none. A minus sign is accepted here, so callers must refuse
// negative values themselves.
std::optional<std::int64_t> tarOctal(const char* field, std::size_t length) {
    std::string_view text(field, length);
    for (char character : text) {
        if (static_cast<unsigned char>(character) > 0x7F) {
            return 0;  // undecodable: the field counts as empty
        }
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return 0;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char character : text) {
        if (character < '0' || character > '7') {
            return std::nullopt;
        }
        // Checked before multiplying: a value of at most max >> 3 times 8 plus 7 still fits into
        // 64 bits, one more would not.
        if (value > (std::numeric_limits<std::int64_t>::max() >> 3)) {
            return std::nullopt;
        }
        value = value * 8 + (character - '0');
    }
    return negative ? -value : value;
}

// A name that fills its whole field has no closing NUL, so the text ends at the first NUL or at
// the field's length. Bytes that are not UTF-8 give none.
std::optional<std::string> tarString(const char* field, std::size_t length) {
    const std::size_t end = std::string_view(field, length).find('\0');
    std::string text(field, end == std::string_view::npos ? length : end);
    if (!support::isValidUTF8(text)) {
        return std::nullopt;
    }
    return text;
}

// The sum covers all 512 header bytes as unsigned values, with the 8 bytes of the sum field itself
// counted as spaces. Those alone add 8 * 32 = 256, so a blank sum field, read as 0, never matches.
bool headerSumMatches(const char* header) {
    std::int64_t sum = 0;
    for (int index = 0; index < 512; ++index) {
        sum += (index >= 148 && index < 156) ? 0x20 : static_cast<unsigned char>(header[index]);
    }
    const std::optional<std::int64_t> recorded = tarOctal(header + 148, 8);
    return recorded && *recorded == sum;
}

// A folder path joined with a relative path stays inside the folder.
bool staysInside(const fs::path& folder, const fs::path& joined) {
    // Compares text only and resolves no links. The '/' test tells "/a/b/c" from the sibling
    // "/a/bc", and the size test refuses the folder itself. `folder` must come without a trailing
    // slash, which normalising keeps and which would make every comparison fail.
    const std::string base = folder.lexically_normal().string();
    const std::string target = joined.lexically_normal().string();
    return target.size() > base.size() + 1 && target.compare(0, base.size(), base) == 0 &&
           target[base.size()] == '/';
}

constexpr std::string_view kStagingPrefix = ".staging-";

// A call's staging folder, held under an exclusive lock for as long as the call runs, so that a
// later call can tell it from the leftover of a process that stopped in the middle of one.
struct LockedStagingFolder {
    fs::path path;
    // Closing this descriptor gives up the lock, so it has to live as long as the folder is in
    // use.
    support::FileDescriptor lock;
};

// Creates a staging folder with a fresh name and returns it locked. The lock can only be taken
// once the folder exists, hence the check afterwards and the loop.
LockedStagingFolder makeLockedStagingFolder(const fs::path& root) {
    while (true) {
        const fs::path path =
            root / (std::string(kStagingPrefix) + support::makeLowercaseUUIDString());
        preparePrivateDirectory(path);
        support::FileDescriptor lock(
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock) {
            throwSystemError(errno, path, "cannot open the staging folder");
        }
        // Waits if a clean-up holds the folder at this moment; a wait broken off by a signal is
        // started again.
        while (::flock(lock.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                throwSystemError(errno, path, "cannot lock the staging folder");
            }
        }
        // Another call's clean-up may have taken the folder for a leftover between its creation
        // and the lock; then it is gone (or another folder stands there), and a new one is made.
        struct stat named {};
        // The path and the open descriptor must show the same device and inode; otherwise the lock
        // is held on a folder that no longer has this name.
        struct stat locked {};
        if (::lstat(path.c_str(), &named) == 0 && ::fstat(lock.get(), &locked) == 0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            return {path, std::move(lock)};
        }
    }
}

// The folders directly in `folder` whose names start with `prefix`.
std::vector<fs::path> foldersNamed(const fs::path& folder, std::string_view prefix) {
    // Goes by names alone and does not check that an entry is a folder; removeUnlockedFolders
    // opens with O_DIRECTORY and so passes over the others. An error ends the search with what was
    // found so far. Results are collected first, so nothing is deleted while the iterator runs.
    std::error_code error;
    std::vector<fs::path> found;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix)) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Removes each of `leftovers` that nobody holds locked: a running call locks its folders, so
// what is free was left by a process killed while installing. Errors are ignored; a leftover
// that cannot go now is tried again next time.
void removeUnlockedFolders(const std::vector<fs::path>& leftovers) {
    for (const fs::path& leftover : leftovers) {
        support::FileDescriptor lock(
            ::open(leftover.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // LOCK_NB makes a held folder be skipped rather than waited for, so a long install
        // elsewhere does not hold up this one.
        if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        std::error_code ignored;
        // Runs while the lock is still held, so a second clean-up skips this folder instead of
        // deleting it at the same time.
        fs::remove_all(leftover, ignored);
    }
}

// Removes staging folders that no running call holds.
void removeAbandonedStagingFolders(const fs::path& root) {
    removeUnlockedFolders(foldersNamed(root, kStagingPrefix));
}

constexpr std::string_view kAsidePrefix = ".invalid-";

// Removes the copies an install moved aside (".invalid-…" in a resource's folder) that no running
// install holds locked: what a process killed while swapping copies left behind. Linear in the
// resource folders' entries.
void removeAbandonedAsideFolders(const fs::path& root) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (auto it = fs::directory_iterator(root, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code kind;
        // Dot names at this level include the staging folders, which have their own clean-up;
        // links are passed over so that the search stays below the root.
        if (it->path().filename().string().starts_with(".") || !it->is_directory(kind) ||
            it->is_symlink(kind)) {
            continue;
        }
        for (fs::path& aside : foldersNamed(it->path(), kAsidePrefix)) {
            leftovers.push_back(std::move(aside));
        }
    }
    removeUnlockedFolders(leftovers);
}

// The part of an installation receipt that is compared later. The installation time must be
// present in the file but is not kept here.
struct Receipt {
    std::int64_t schemaVersion = 0;
    std::string resourceCode;
    std::string releaseVersion;
    std::string packageChecksum;
    std::string manifestChecksum;
};

// Answers none for a receipt that is absent, too large, not a regular file, unreadable or
// incomplete; callers then treat the resource as not installed.
std::optional<Receipt> readReceipt(const fs::path& file) {
    try {
        struct stat status {};
        // The size limit comes before the buffer is allocated, so an oversized file costs no
        // memory.
        if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size > 65536) {
            return std::nullopt;
        }
        // O_NOFOLLOW repeats the link check at the moment of opening, as the entry could have been
        // replaced since the lstat.
        support::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor) {
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        // If the file became shorter after the lstat, the unused zero bytes at the end are cut off
        // before decoding.
        bytes.resize(readFully(descriptor.get(), bytes.data(), bytes.size(), file));
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONObject* object = value.object();
        if (object == nullptr) {
            return std::nullopt;
        }
        auto text = [object](const char* key) -> std::optional<std::string> {
            const scene::JSONValue* member = object->find(key);
            return member && member->string() ? std::optional(*member->string()) : std::nullopt;
        };
        const scene::JSONValue* version = object->find("schemaVersion");
        const scene::JSONValue* installedAt = object->find("installedAt");
        // A member of the wrong type counts as missing, so one wrong field voids the whole
        // receipt. The values are dereferenced below only after passing here.
        if (!version || !version->int64Value() || !installedAt || !installedAt->doubleValue() ||
            !text("resourceCode") || !text("releaseVersion") || !text("packageChecksum") ||
            !text("manifestChecksum")) {
            return std::nullopt;
        }
        return Receipt{*version->int64Value(), *text("resourceCode"), *text("releaseVersion"),
                       *text("packageChecksum"), *text("manifestChecksum")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

MirelResourcePackageInstaller::MirelResourcePackageInstaller(
    std::shared_ptr<account::HTTPTransporting> transport, fs::path mirelFolder, Unpacking unpacking,
    DownloadTimeouts timeouts)
    : transport_(std::move(transport)),
      mirelFolder_(std::move(mirelFolder)),
      unpacking_(unpacking),
      timeouts_(timeouts) {}

// Stands for contents that contradict the grant or the package format: sizes, digests, names,
// archive structure or manifest.
ProjectOperationFailure MirelResourcePackageInstaller::integrityFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceAccessDenied,
                                   "The resource package failed integrity verification.", true,
                                   true, std::nullopt, "Refresh resource access and retry.");
}

// Stands for an answer that cannot be taken as the package at all: a status other than 200,
// another media type, a second head, or a body without a head.
ProjectOperationFailure MirelResourcePackageInstaller::accessNotVerifiedFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceAccessDenied,
                                   "Mirel could not verify resource access.", true, true,
                                   std::nullopt, "Try again later.");
}

// Decides whether a code or release may become a single folder name. "pack-1.2" passes; "a/b",
// "1..2" and a text of 129 characters do not.
bool MirelResourcePackageInstaller::safeComponent(std::string_view text) {
    // A lone "." would name the parent folder itself: refused like "..".
    const std::optional<std::size_t> length = support::wellFormedGraphemeClusterCount(text);
    return !text.empty() && text != "." && length && *length <= 128 &&
           text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.");
}

// Like safeComponent but for a path of several parts: '/' is allowed except at the front, and the
// limit is 512 Unicode scalars for the whole text.
bool MirelResourcePackageInstaller::safeRelativePath(std::string_view text) {
    if (text.empty() || text.front() == '/' || support::unicodeScalarCount(text) > 512 ||
        !support::consistsOfAlphanumericsOr(text, "-_./")) {
        return false;
    }
    return support::hasOnlyProperPathComponents(text);
}

std::optional<std::string> MirelResourcePackageInstaller::wellFormedDigest(
    std::string_view digest) {
    // "sha256:" has 7 characters and a SHA-256 digest 64 hex digits, 71 together. Uppercase digits
    // are refused, which lets the rest of the code compare digests as text.
    if (digest.size() != 71 || !digest.starts_with("sha256:")) {
        return std::nullopt;
    }
    for (std::size_t index = 7; index < digest.size(); ++index) {
        const char character = digest[index];
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return std::nullopt;
        }
    }
    return std::string(digest);
}

fs::path MirelResourcePackageInstaller::installedRoot() const {
    return mirelFolder_ / "Resources" / "Installed";
}

// Prepares the three levels from the top down, so that each gets mode 0700 and is checked for
// links, also when it existed before.
fs::path MirelResourcePackageInstaller::preparedRoot() const {
    preparePrivateDirectory(mirelFolder_);
    preparePrivateDirectory(mirelFolder_ / "Resources");
    preparePrivateDirectory(installedRoot());
    return installedRoot();
}

// Quick check by code and release: the receipt must name both, and manifest.json must still have
// the digest the receipt recorded. The other installed files are not read. As it goes through
// preparedRoot, asking may create the folders; any failure answers false.
bool MirelResourcePackageInstaller::isInstalled(const std::string& resourceCode,
                                                const std::string& releaseVersion,
                                                const std::optional<std::string>&) const {
    // Must come first, because both texts are joined into a path below.
    if (!safeComponent(resourceCode) || !safeComponent(releaseVersion)) {
        return false;
    }
    try {
        const fs::path folder = preparedRoot() / resourceCode / releaseVersion;
        const std::optional<Receipt> receipt = readReceipt(folder / ".mirel-installation.json");
        if (!receipt || receipt->schemaVersion != 1 || receipt->resourceCode != resourceCode ||
            receipt->releaseVersion != releaseVersion) {
            return false;
        }
        return fileDigest(folder / "manifest.json") ==
               wellFormedDigest(receipt->manifestChecksum).value_or("");
    } catch (const std::exception&) {
        return false;
    }
}

// Stricter than isInstalled: the receipt must also carry the package and manifest digests of this
// very object, so a package reissued under the same release is installed again. The object's names
// are used as path parts, so install calls this only after checking them.
bool MirelResourcePackageInstaller::objectIsInstalled(const ResourceDownloadObject& object) const {
    try {
        const fs::path folder = preparedRoot() / object.resourceCode / object.releaseVersion;
        const std::optional<Receipt> receipt = readReceipt(folder / ".mirel-installation.json");
        if (!receipt || receipt->schemaVersion != 1 ||
            receipt->resourceCode != object.resourceCode ||
            receipt->releaseVersion != object.releaseVersion ||
            receipt->packageChecksum != object.checksum ||
            receipt->manifestChecksum != object.manifestChecksum) {
            return false;
        }
        // A malformed digest in the object gives none here, which never equals a text, so the
        // answer is false.
        return fileDigest(folder / "manifest.json") == wellFormedDigest(object.manifestChecksum);
    } catch (const std::exception&) {
        return false;
    }
}

// Installs the grant's objects one after another, skipping those already present. It is not one
// transaction: when a later object fails, the earlier ones stay installed, and a repeated call
// finds them through objectIsInstalled.
void MirelResourcePackageInstaller::install(const ResourceDownloadGrant& grant,
                                            const ResourceInstallationProgressHandler& progress,
                                            std::stop_token stop) const {
    if (!safeComponent(grant.resourceCode) || !safeComponent(grant.releaseVersion) ||
        grant.objects.empty() || grant.objects.size() > 100) {
        throw integrityFailure();
    }
    std::set<std::string> codes;
    bool ownObject = false;
    for (const ResourceDownloadObject& object : grant.objects) {
        // Two objects with one code are refused even for different releases, because the names
        // used in the staging folder are built from the code alone.
        if (!codes.insert(object.resourceCode).second) {
            throw integrityFailure();
        }
        // The grant must contain the very resource and release it was issued for; the other
        // objects come along with it.
        ownObject = ownObject || (object.resourceCode == grant.resourceCode &&
                                  object.releaseVersion == grant.releaseVersion);
    }
    if (!ownObject) {
        throw integrityFailure();
    }

    const fs::path root = preparedRoot();
    // Leftovers go before this call makes its own staging folder, which frees their space for the
    // download.
    removeAbandonedStagingFolders(root);
    removeAbandonedAsideFolders(root);
    // Removes the staging folder on every way out, exceptions included. The destructor's body runs
    // before the members are destroyed, so the files are deleted while the lock is still held and
    // no other call mistakes the folder for a leftover.
    struct RemoveStaging {
        LockedStagingFolder folder;
        ~RemoveStaging() {
            std::error_code ignored;
            fs::remove_all(folder.path, ignored);
        }
    } removeStaging{makeLockedStagingFolder(root)};
    const fs::path& staging = removeStaging.folder.path;

    std::int64_t total = 0;
    for (const ResourceDownloadObject& object : grant.objects) {
        // The sum runs over sizes not yet checked one by one. An overflow is turned into the
        // largest value, which the test below refuses.
        if (__builtin_add_overflow(total, object.byteCount, &total)) {
            total = std::numeric_limits<std::int64_t>::max();
            break;
        }
    }
    if (total < 1 || total > std::numeric_limits<std::int64_t>::max() - 1) {
        throw integrityFailure();
    }
    auto report = [&progress](const std::string& code, std::int64_t received, std::int64_t all) {
        if (progress) {
            progress({code, received, all});
        }
    };
    // An opening report of 0, so that a listener knows the total before the first download
    // answers.
    report(grant.resourceCode, 0, total);

    std::int64_t completed = 0;
    for (const ResourceDownloadObject& object : grant.objects) {
        support::throwIfCancelled(stop);
        // Checked before the object is used for anything: its names become paths and its size
        // limits the download.
        if (!safeComponent(object.resourceCode) || !safeComponent(object.releaseVersion) ||
            object.byteCount < 1 || object.byteCount > kMaximumPackageBytes ||
            object.mediaType != kPackageMediaType || !wellFormedDigest(object.checksum) ||
            !wellFormedDigest(object.manifestChecksum)) {
            throw integrityFailure();
        }
        // A skipped object counts with its full size, so that progress still ends at the total.
        if (objectIsInstalled(object)) {
            completed += object.byteCount;
            report(object.resourceCode, completed, total);
            continue;
        }
        const fs::path package = staging / (object.resourceCode + ".mirelresource");
        const fs::path payload = staging / (object.resourceCode + ".payload");
        // The download's walker writes into this folder, so it has to exist before the transfer
        // starts.
        preparePrivateDirectory(payload);
        const ExtractedPackage extracted =
            downloadAndUnpack(object, package, payload, completed, total, progress, stop);
        // Must run before writeReceipt: it demands that the folder hold exactly the manifest and
        // the files it lists, and a receipt would already be one file too many.
        validate(extracted, payload, object);
        writeReceipt(object, payload);
        installExtracted(payload, object, root);
        completed += object.byteCount;
        // Brings progress to the object's exact end; during the download only whole 64 KiB chunks
        // are reported. For 100000 bytes the last report from there says 65536.
        report(object.resourceCode, completed, total);
    }
}

// Unpacking concurrently, three readers take every slot of the download as it arrives: the
// package digest, the walker that takes the entries' digests and the walker that writes them into
// `folder`; the package itself is never written, as nothing would read it again. Nothing leaves
// the private staging folder until the package's size and digest and the manifest are verified,
// so unpacking early changes only when work happens. Sequentially, the download goes to the
// package `file` while hashed and is unpacked from it afterwards. Answers the unpacked package.
MirelResourcePackageInstaller::ExtractedPackage MirelResourcePackageInstaller::downloadAndUnpack(
    const ResourceDownloadObject& object, const fs::path& file, const fs::path& folder,
    std::int64_t completed, std::int64_t total, const ResourceInstallationProgressHandler& progress,
    std::stop_token stop) const {
    // Both a total limit and a stall limit are set, so a transfer that hangs ends sooner than the
    // total time would allow.
    account::HTTPRequest request;
    request.method = "GET";
    request.url = object.downloadURL;
    request.timeoutSeconds = timeouts_.totalSeconds;
    request.connectTimeoutSeconds = timeouts_.connectSeconds;
    request.lowSpeedBytesPerSecond = timeouts_.stalledBytesPerSecond;
    request.lowSpeedSeconds = timeouts_.stalledSeconds;
    // The package may be exactly as long as its grant says; anything longer fails as soon as it
    // passes that size.
    request.maximumResponseBytes = object.byteCount;

    const bool concurrent = unpacking_ == Unpacking::whileDownloading;
    bool answered = false;
    support::FileDescriptor descriptor;
    support::SHA256Hasher hasher;  // the package digest when unpacking afterwards
    std::string buffer;
    std::int64_t written = 0;

    // Readers of the concurrent unpacking; declared before their threads, which join first.
    enum Reader : std::size_t { packageDigest, entryDigests, unpacking, readerCount };
    // Stays empty until an acceptable head has arrived; a refused answer therefore starts no
    // threads, and endReaders has to test it.
    std::optional<SlotBroadcast> broadcast;
    // One place per reader, written by that reader alone and read only after the threads are
    // joined, so no lock is needed.
    std::array<std::exception_ptr, readerCount> failures;
    std::string packageDigestText;
    ExtractedPackage digests;
    std::vector<std::jthread> readers;
    // Runs `work` on its own thread and reports its end to the broadcast in every case. An
    // exception must not leave the thread, as that would end the process, so it is stored for the
    // downloading thread to rethrow.
    const auto runReader = [&](Reader reader, std::function<void()> work) {
        readers.emplace_back([&broadcast, &failures, reader, work = std::move(work)] {
            try {
                work();
                // A walker may get here before the download ends, since it stops at the archive's
                // end marker; that is a normal finish.
                broadcast->finish(reader, false);
            } catch (const DownloadAbandoned&) {
                // The reader was only told to stop, so it is not recorded as a cause; the failure
                // that led to this is kept elsewhere.
                broadcast->finish(reader, false);
            } catch (...) {
                failures[reader] = std::current_exception();
                broadcast->finish(reader, true);
            }
        });
    };
    // With several failures the first in the order of Reader wins, not the first in time.
    const auto readerFailure = [&]() -> std::exception_ptr {
        for (const std::exception_ptr& failure : failures) {
            if (failure) {
                return failure;
            }
        }
        return nullptr;
    };
    // Concurrently the body is copied straight into the slot being filled; sequentially into
    // `buffer`. `pending` counts the bytes of the current 64 KiB chunk.
    char* slot = nullptr;
    std::size_t slotFill = 0;
    std::size_t pending = 0;
    // Hands over the slot being filled, full or not, and forgets the pointer, as the readers use
    // that memory from now on. Without a current slot it does nothing.
    const auto publishSlot = [&] {
        if (slot != nullptr) {
            broadcast->publish(slotFill);
            slot = nullptr;
            slotFill = 0;
        }
    };
    // Closes the current chunk, which may be short only at the end of the download. Concurrently
    // the bytes already lie in the slot and only the count moves; sequentially they are written
    // and hashed here.
    auto flush = [&] {
        written += static_cast<std::int64_t>(pending);
        pending = 0;
        if (concurrent) {
            // A slot is full after 524288 / 65536 = 8 chunks.
            if (slotFill == broadcast->slotBytes()) {
                publishSlot();
            }
        } else {
            writeAll(descriptor.get(), buffer.data(), buffer.size(), file);
            hasher.update(buffer);
            buffer.clear();
        }
    };

    account::HTTPStreamReceiver receiver;
    receiver.head = [&](long status, const account::HTTPHeaders& headers) {
        std::optional<std::string> contentType;
        // Header names are compared without regard to case; if the type appears more than once,
        // the last value counts.
        for (const auto& [name, value] : headers) {
            if (account::AccountTextRules::lowercased(name) == "content-type") {
                contentType = value;
            }
        }
        std::string mediaType;
        if (contentType) {
            // Parameters are cut off at the first ';' and the rest is trimmed and lowercased, so
            // "Text/Plain; charset=utf-8" is compared as "text/plain".
            mediaType =
                account::AccountTextRules::lowercased(support::trimmingWhitespaceAndNewlines(
                    std::string_view(*contentType).substr(0, contentType->find(';'))));
        }
        // One answer only: a second head would restart a download whose readers already run.
        if (answered || status != 200 || mediaType.empty() || mediaType != object.mediaType) {
            throw accessNotVerifiedFailure();
        }
        answered = true;
        if (!concurrent) {
            ::unlink(file.c_str());
            // The old entry is unlinked first, and O_NOFOLLOW refuses a link put in its place, so
            // the bytes go to a new private file.
            descriptor = support::FileDescriptor(
                ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!descriptor) {
                throwSystemError(errno, file, "cannot create the package file");
            }
            buffer.reserve(kDownloadChunk);
            return;
        }
        broadcast.emplace(readerCount, kBroadcastSlots, kBroadcastSlotBytes);
        // Hashes the raw stream to its very end, including bytes after the archive's end marker
        // that the walkers do not read. An empty view marks the end.
        runReader(packageDigest, [&] {
            support::SHA256Hasher packageHasher;
            while (true) {
                const std::string_view bytes = broadcast->next(packageDigest);
                if (bytes.empty()) {
                    break;
                }
                packageHasher.update(bytes);
            }
            packageDigestText = digestText(packageHasher);
        });
        // This walker gets no folder and takes the digests; its result is the one returned.
        runReader(entryDigests, [&] {
            BroadcastSource source(*broadcast, entryDigests);
            digests =
                walkTar([&](char* data, std::size_t size) { return source.read(data, size); },
                        [&](std::size_t size) { return source.view(size); }, nullptr, true, stop);
        });
        // This walker writes the files and takes no digests, so its result is dropped. Splitting
        // the two lets disk writes and hashing run side by side.
        runReader(unpacking, [&] {
            BroadcastSource source(*broadcast, unpacking);
            walkTar([&](char* data, std::size_t size) { return source.read(data, size); },
                    [&](std::size_t size) { return source.view(size); }, &folder, false, stop);
        });
    };
    receiver.body = [&](std::string_view chunk) {
        if (!answered) {
            throw accessNotVerifiedFailure();
        }
        while (!chunk.empty()) {
            support::throwIfCancelled(stop);
            // Cuts the transport's pieces at 64 KiB limits: 100000 bytes arriving at once give
            // takes of 65536 and 34464. As a slot is a whole number of such chunks, a take never
            // runs past its end.
            const std::size_t take = std::min(kDownloadChunk - pending, chunk.size());
            if (concurrent) {
                if (slot == nullptr) {
                    slot = broadcast->slotToFill();
                }
                std::memcpy(slot + slotFill, chunk.data(), take);
                slotFill += take;
            } else {
                buffer.append(chunk.substr(0, take));
            }
            pending += take;
            chunk.remove_prefix(take);
            if (pending == kDownloadChunk) {
                flush();
                // A second guard beside the request's own limit. It looks only at whole chunks; a
                // wrong size in the last one shows in the comparison after the download.
                if (written > object.byteCount) {
                    throw integrityFailure();
                }
                if (progress) {
                    progress({object.resourceCode, completed + written, total});
                }
            }
        }
    };
    // Ends the readers: they see the end of the download, or are abandoned when it failed.
    const auto endReaders = [&](bool failed) {
        if (broadcast) {
            if (failed) {
                broadcast->abandon();
            } else {
                broadcast->close();
            }
        }
        // From here on the failures, the digest text and the unpacked digests may be read, because
        // joining makes the threads' writes visible.
        readers.clear();  // joins
    };
    try {
        try {
            transport_->stream(request, receiver, stop);
        } catch (const account::HTTPTransportFailure& failure) {
            // The transport's own report of a cancelled transfer becomes the exception that the
            // rest of the code uses for cancelling.
            if (failure.kind == account::HTTPTransportFailure::Kind::cancelled) {
                throw support::OperationCancelled();
            }
            if (failure.kind == account::HTTPTransportFailure::Kind::responseTooLarge) {
                throw integrityFailure();
            }
            throw;
        }
        if (!answered) {
            throw accessNotVerifiedFailure();
        }
        // Counts the last, shorter chunk. After a download of an exact multiple of 64 KiB nothing
        // is pending and this adds 0.
        flush();
        if (concurrent) {
            publishSlot();
        }
    } catch (const DownloadAbandoned&) {
        // A reader failed first: its failure is the one that counts.
        endReaders(true);
        std::rethrow_exception(readerFailure());
    } catch (...) {
        endReaders(true);
        throw;
    }
    // Closing lets the readers work through the slots still waiting; the join then makes their
    // results complete before they are compared.
    endReaders(false);
    // The package lives only in this call's private staging folder and is removed when the
    // call ends, so it is not forced to storage; the installed copy is what must survive.
    if (written != object.byteCount || (concurrent ? packageDigestText : digestText(hasher)) !=
                                           wellFormedDigest(object.checksum)) {
        throw integrityFailure();
    }
    // Sequentially nothing is unpacked until the package's size and digest have matched.
    if (!concurrent) {
        return extractTar(file, folder, stop);
    }
    if (const std::exception_ptr failure = readerFailure()) {
        std::rethrow_exception(failure);
    }
    return digests;
}

MirelResourcePackageInstaller::ExtractedPackage MirelResourcePackageInstaller::extractTar(
    const fs::path& package, const fs::path& folder, std::stop_token stop) {
    // Reads the package back from the staging folder; O_NOFOLLOW refuses a link in its place.
    support::FileDescriptor input(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input) {
        throwSystemError(errno, package, "cannot open the package");
    }
    // With no viewer, walkTar copies through its own buffer, and this single walker both writes
    // the files and takes the digests.
    return walkTar(
        [&](char* data, std::size_t size) { return readFully(input.get(), data, size, package); },
        nullptr, &folder, true, stop);
}

// Reads the archive's entries: with a folder, writes each file below it; with `hashes`, takes
// each file's digest and keeps the manifest. Both read the same checks, so two walkers over one
// stream (one writing, one hashing) refuse exactly the same archives.
MirelResourcePackageInstaller::ExtractedPackage MirelResourcePackageInstaller::walkTar(
    const ByteReader& read, const ByteViewer& view, const fs::path* folder, bool hashes,
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    // The hashing walker writes nothing; its lexical checks use a stand-in folder.
    const fs::path base = folder != nullptr ? *folder : fs::path("/unpacked");
    ExtractedPackage extracted;
    bool haveManifest = false;
    int entries = 0;
    std::array<char, 512> header{};
    // Copied data only when the bytes cannot be read in place.
    std::string data(view ? 0 : kCopyChunk, '\0');
    // Folders made for earlier entries: only files are ever created below `folder`, so a folder
    // prepared once stays a private folder for the rest of the walk.
    std::set<fs::path> preparedFolders;
    // Paths of the entries so far and of the folders above them: a name used both as a file and
    // as a folder is a malformed package, refused the same way by the writing and the hashing
    // walker before anything touches the disk.
    std::set<std::string, std::less<>> filePaths;
    std::set<std::string, std::less<>> folderPaths;

    // Tar headers come in blocks of 512 bytes; an archive that stops before its end marker fails
    // here.
    auto readBlock = [&](std::array<char, 512>& block) {
        if (read(block.data(), block.size()) != block.size()) {
            throw integrityFailure();
        }
    };

    while (true) {
        readBlock(header);
        // The archive ends with two zero blocks. After a single one the next block is taken as an
        // ordinary header and checked below.
        if (allZero(header.data(), header.size())) {
            support::throwIfCancelled(stop);
            readBlock(header);
            if (allZero(header.data(), header.size())) {
                // The manifest may stand anywhere in the archive, so its absence is known only at
                // the end.
                if (!haveManifest) {
                    throw integrityFailure();
                }
                return extracted;
            }
        }
        // A type flag of NUL or '0' means a regular file. Links, directory entries, devices and
        // extension headers are refused, so folders arise only from the paths of files.
        if (!headerSumMatches(header.data()) || !(header[156] == '\0' || header[156] == '0')) {
            throw integrityFailure();
        }
        // Positions of the ustar layout: the size at 124, the name at 0 and the name's prefix at
        // 345.
        const std::optional<std::int64_t> size = tarOctal(header.data() + 124, 12);
        const std::optional<std::string> name = tarString(header.data(), 100);
        const std::optional<std::string> prefix = tarString(header.data() + 345, 155);
        if (!size || *size < 0 || *size > kMaximumEntryBytes || !name || !prefix || name->empty()) {
            throw integrityFailure();
        }
        // Long paths are split over two fields: prefix "a/b" and name "c.txt" give "a/b/c.txt".
        const std::string path = prefix->empty() ? *name : *prefix + "/" + *name;
        const fs::path destination = base / path;
        // The last test catches a file whose name an earlier entry already used as a folder; the
        // loop below catches the opposite order.
        if (!safeRelativePath(path) || entries >= kMaximumEntries ||
            !staysInside(base, destination) || folderPaths.contains(path)) {
            throw integrityFailure();
        }
        // Visits every folder above the file: for "a/b/c.txt" these are "a" and "a/b". None of
        // them may be an earlier file.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string_view parent = std::string_view(path).substr(0, slash);
            if (filePaths.contains(parent)) {
                throw integrityFailure();
            }
            folderPaths.emplace(parent);
        }
        // A path that comes again is not refused here: the later entry replaces the earlier one
        // both on disk and in the digests.
        filePaths.insert(path);
        support::FileDescriptor output;
        if (folder != nullptr) {
            if (!preparedFolders.contains(destination.parent_path())) {
                preparePrivateDirectory(destination.parent_path());
                preparedFolders.insert(destination.parent_path());
            }
            ::unlink(destination.c_str());
            output = support::FileDescriptor(::open(
                destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!output) {
                throwSystemError(errno, destination, "cannot create an unpacked file");
            }
        }
        // Only the hashing walker keeps the manifest's bytes. The reservation below relies on the
        // size having been limited above.
        const bool isManifest = hashes && path == "manifest.json";
        std::string manifest;
        if (isManifest) {
            manifest.reserve(static_cast<std::size_t>(*size));
        }
        support::SHA256Hasher hasher;
        std::int64_t remaining = *size;
        while (remaining > 0) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(remaining, kCopyChunk));
            std::string_view bytes;
            if (view) {
                // A view may be shorter than asked for, for instance where a slot ends, so the
                // loop subtracts what came. An empty one means that the stream ended inside the
                // entry.
                bytes = view(want);
                if (bytes.empty()) {
                    throw integrityFailure();
                }
            } else {
                // Unlike a view, a copied read has to deliver everything asked for; less means
                // that the archive is cut off.
                if (read(data.data(), want) != want) {
                    throw integrityFailure();
                }
                bytes = std::string_view(data.data(), want);
            }
            if (folder != nullptr) {
                writeAll(output.get(), bytes.data(), bytes.size(), destination);
            }
            if (hashes) {
                hasher.update(bytes);
            }
            if (isManifest) {
                manifest.append(bytes);
            }
            remaining -= static_cast<std::int64_t>(bytes.size());
        }
        // Closed by hand because a write error may be reported only at this point, where the
        // descriptor's destructor could not pass it on. release() keeps it from being closed
        // twice.
        if (folder != nullptr && ::close(output.release()) != 0) {
            throwSystemError(errno, destination, "cannot close an unpacked file");
        }
        // Both walkers note that the manifest was there, so both refuse an archive without one; in
        // the writing walker the text stays empty.
        if (path == "manifest.json") {
            extracted.manifest = std::move(manifest);
            haveManifest = true;
        }
        if (hashes) {
            extracted.files[path] = {digestText(hasher), *size};
        }
        // Contents are filled up to a whole block: 1000 bytes leave 1000 % 512 = 488, so 24 bytes
        // follow; 1024 bytes need none, which the outer % 512 turns from 512 into 0.
        const std::size_t padding = static_cast<std::size_t>((512 - *size % 512) % 512);
        if (padding > 0) {
            // The header buffer can be reused, since path and size were copied out of it. The
            // filling must be zeros.
            if (read(header.data(), padding) != padding || !allZero(header.data(), padding)) {
                throw integrityFailure();
            }
        }
        ++entries;
        support::throwIfCancelled(stop);
    }
}

// Checks the unpacked folder from the grant downwards: the grant's digest vouches for the
// manifest, and the manifest for each file's path, size and digest. It returns normally only if
// the folder holds just these files.
void MirelResourcePackageInstaller::validate(const ExtractedPackage& extracted,
                                             const fs::path& folder,
                                             const ResourceDownloadObject& object) const {
    const std::optional<std::string> manifestChecksum = wellFormedDigest(object.manifestChecksum);
    support::SHA256Hasher manifestHasher;
    manifestHasher.update(extracted.manifest);
    // Compared before the text is decoded, so that only a manifest with the granted digest is ever
    // parsed.
    if (digestText(manifestHasher) != manifestChecksum) {
        throw integrityFailure();
    }
    // The manifest on disk is what the receipt vouches for later: it must be these bytes.
    if (fileDigest(folder / "manifest.json") != manifestChecksum) {
        throw integrityFailure();
    }
    // A manifest that is not the expected JSON shape is a decoding failure, passed on as it is.
    const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(extracted.manifest);
    const scene::JSONRecordReader manifest(value);
    const scene::JSONRecordReader schema = manifest.object("schemaVersion");
    const std::int64_t major = schema.int64("major");
    const std::int64_t minor = schema.int64("minor");
    const std::string code = manifest.string("resourceCode");
    const std::string release = manifest.string("releaseVersion");
    const scene::JSONArray& files = manifest.array("files");
    struct Listed {
        std::string path;
        std::string checksum;
        std::int64_t byteCount;
    };
    std::vector<Listed> listed;
    // The reservation is limited because the number of entries is checked only after they have
    // been read.
    listed.reserve(std::min<std::size_t>(files.size(), 512));
    for (std::size_t index = 0; index < files.size(); ++index) {
        scene::JSONCodingPath path = manifest.pathFor("files");
        path.push_back(std::to_string(index));
        const scene::JSONRecordReader file(files[index], std::move(path));
        listed.push_back({file.string("path"), file.string("checksum"), file.int64("byteCount")});
    }
    // Only schema 1.0 is accepted. With the manifest itself, 511 listed files make at most 512 in
    // the folder.
    if (major != 1 || minor != 0 || code != object.resourceCode ||
        release != object.releaseVersion || listed.empty() || listed.size() > 511) {
        throw integrityFailure();
    }
    // The manifest is entered first, so a list that names manifest.json itself fails as a
    // duplicate, just like a path listed twice.
    std::set<std::string> expected{"manifest.json"};
    for (const Listed& file : listed) {
        if (!expected.insert(file.path).second) {
            throw integrityFailure();
        }
    }

    std::set<std::string> found;
    std::error_code error;
    // Hidden names are walked like any other: every file that ends up installed, whatever its
    // name, must be one the manifest lists.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // symlink_status does not follow links, so a link is refused instead of being judged by
        // its target.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            throw integrityFailure();
        }
        if (fs::is_regular_file(status)) {
            // Relative to the folder, so that the name has the same form as in the manifest, such
            // as "a/b.txt".
            found.insert(it->path().lexically_relative(folder).string());
        }
    }
    // The sets must be equal: a listed file that is absent and an unlisted one that is present
    // both fail. An error while walking could hide a file and is treated the same way.
    if (error || found != expected) {
        throw integrityFailure();
    }
    for (const Listed& file : listed) {
        const auto written = extracted.files.find(file.path);
        // Listed files need at least one byte, so an empty file, which the walkers would accept,
        // makes the package fail here.
        if (!safeRelativePath(file.path) || file.byteCount < 1 ||
            !staysInside(folder, folder / file.path) || written == extracted.files.end()) {
            throw integrityFailure();
        }
        // The size is taken from the disk too, so that a file shorter or longer than the hashed
        // bytes is noticed.
        struct stat status {};
        if (::lstat((folder / file.path).c_str(), &status) != 0) {
            throwSystemError(errno, folder / file.path, "cannot inspect an unpacked file");
        }
        // The digest was taken of the bytes as they were written to this private folder.
        if (status.st_size != file.byteCount || written->second.second != file.byteCount ||
            written->second.first != wellFormedDigest(file.checksum)) {
            throw integrityFailure();
        }
    }
}

// Written into the staging copy, so that the rename in installExtracted brings files and receipt
// into place together. The digests are those of the granted object, which objectIsInstalled
// compares later.
void MirelResourcePackageInstaller::writeReceipt(const ResourceDownloadObject& object,
                                                 const fs::path& folder) const {
    const double installedAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
        kSecondsFrom1970To2001;
    const scene::JSONValue receipt(scene::JSONObject{
        {"schemaVersion", scene::JSONValue::integer(1)},
        {"resourceCode", scene::JSONValue(object.resourceCode)},
        {"releaseVersion", scene::JSONValue(object.releaseVersion)},
        {"packageChecksum", scene::JSONValue(object.checksum)},
        {"manifestChecksum", scene::JSONValue(object.manifestChecksum)},
        {"installedAt", scene::JSONValue(installedAt)},
    });
    // readReceipt looks for this name and refuses receipts above 65536 bytes.
    support::writeFileAtomically(folder / ".mirel-installation.json",
                                 scene::LosslessJSONValueCodec::encode(receipt), 0600);
}

// Swaps the verified folder in by renaming. A copy already installed is first moved aside and
// deleted only after the new one is in place, so a failed rename can put it back.
void MirelResourcePackageInstaller::installExtracted(const fs::path& folder,
                                                     const ResourceDownloadObject& object,
                                                     const fs::path& root) const {
    const fs::path resourceFolder = root / object.resourceCode;
    preparePrivateDirectory(resourceFolder);
    const fs::path destination = resourceFolder / object.releaseVersion;
    // Lies beside the destination, in the resource's own folder, where removeAbandonedAsideFolders
    // looks for it. The random part keeps it apart from earlier leftovers.
    const fs::path aside =
        resourceFolder / (std::string(kAsidePrefix) + support::makeLowercaseUUIDString());
    struct stat status {};
    bool movedAside = false;
    // The installed copy is locked before it is moved aside, and the lock goes with it: a later
    // install removes an aside copy only once nobody holds it, that is after a killed swap.
    support::FileDescriptor asideLock;
    // Nothing at the destination means a first installation: there is no copy to lock, move or
    // restore.
    if (::lstat(destination.c_str(), &status) == 0) {
        asideLock.reset(
            ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Repeats only when a signal broke off the wait.
        while (asideLock && ::flock(asideLock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // A rename keeps the folder's inode, so the lock taken under the old name also covers the
        // aside name.
        if (::rename(destination.c_str(), aside.c_str()) != 0) {
            throwSystemError(errno, destination, "cannot move the installed copy aside");
        }
        movedAside = true;
    }
    if (::rename(folder.c_str(), destination.c_str()) != 0) {
        // Saved at once, because the lstat and the rename that restores the old copy may overwrite
        // errno.
        const int error = errno;
        // The old copy goes back only if the place is still empty; another install may have put
        // its own copy there in the meantime.
        if (movedAside && ::lstat(destination.c_str(), &status) != 0) {
            ::rename(aside.c_str(), destination.c_str());
        }
        throwSystemError(error, destination, "cannot move the package into place");
    }
    if (movedAside) {
        // The new copy is already in place, so a failure to delete the old one does not fail the
        // install; what remains is removed by a later install. The lock lasts until this method
        // returns.
        std::error_code ignored;
        fs::remove_all(aside, ignored);
    }
}

}  // namespace mirel::downloads
