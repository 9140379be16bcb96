/*
 * Keeps the user's wallpaper favourites in a small JSON file and refuses a file whose type, owner,
 * mode, size or content is not as expected. A change takes the mutex, checks its arguments,
 * prepares the folders and takes the lock file; only then does it read, merge and replace the
 * list, so two processes cannot lose each other's changes. Loading takes no file lock, because the
 * rename swaps whole files and a reader gets either the old list or the new one. Reset moves the
 * file aside under both locks. Failures carry a Kind, while cancellation travels as its own
 * exception.
 */
#include "Mirel/Catalog/Wallpapers/FileWallpaperFavoritePreferencesStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritePreferencesStoreError.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::catalog {

namespace fs = std::filesystem;
using scene::WallpaperFavoritePreferencesStoreError;
using Kind = WallpaperFavoritePreferencesStoreError::Kind;

namespace {

constexpr const char* kFileName = "wallpaper-favorites.json";
// The lock needs a file of its own: each save renames a new file over the favourites, and a lock
// on the replaced one would no longer keep out a process that opens the new one.
constexpr const char* kLockName = ".wallpaper-favorites.lock";
constexpr std::chrono::seconds kLockWait{5};
constexpr std::chrono::milliseconds kLockPoll{10};

// Being noreturn, it lets value-returning functions such as fileExists end in a failure without a
// return statement.
[[noreturn]] void fail(Kind kind) {
    throw WallpaperFavoritePreferencesStoreError(kind);
}

// Closes a descriptor on every path.
class Descriptor {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is accepted, so the
    // caller must test get() before use.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // elsewhere in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Reports whether closing worked, which the destructor cannot do. A repeated call does nothing
    // and returns true.
    bool close() {
        if (fd_ < 0) {
            return true;
        }
        const bool closed = ::close(fd_) == 0;
        // Forgotten even when close fails, since Linux has released the number by then and a retry
        // could close another file.
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

// A second hard link, which makes st_nlink 2, fails the test, as does a file of another user.
// Permissions are not part of it; callers check or set them separately.
bool isPrivateRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

// Whether `directory` is a private folder of the user: a real folder, not a symbolic link, owned
// by the effective user, permissions exactly 0700. Inspected through a descriptor opened without
// following a link; nothing is created or repaired.
bool isPrivateDirectory(const fs::path& directory) {
    const Descriptor descriptor(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // The status is read only after open and fstat have succeeded. The mask 07777 takes in the
    // setuid, setgid and sticky bits, so a folder with mode 02700 fails as well.
    return descriptor.get() >= 0 && ::fstat(descriptor.get(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == 0700;
}

// The application folder and its "Settings" folder that hold the favourites file.
bool hasPrivateFolders(const fs::path& file) {
    const fs::path settings = file.parent_path();
    return isPrivateDirectory(settings.parent_path()) && isPrivateDirectory(settings);
}

// Whatever the JSON helpers throw ends as invalidValue, so callers have one kind to handle for bad
// content.
std::vector<std::string> decodeFavorites(const std::string& bytes) {
    std::vector<std::string> ids;
    try {
        const scene::JSONValue decoded = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONRecordReader reader(decoded);
        // Another version is refused outright; the list is not read on the chance that it still
        // fits.
        if (reader.int64("formatVersion") != 1) {
            fail(Kind::invalidValue);
        }
        const scene::JSONArray& values = reader.array("wallpaperIDs");
        for (const scene::JSONValue& value : values) {
            const std::string* id = value.string();
            if (id == nullptr) {
                fail(Kind::invalidValue);
            }
            ids.push_back(*id);
        }
    } catch (const WallpaperFavoritePreferencesStoreError&) {
        throw;
    } catch (const std::exception&) {
        fail(Kind::invalidValue);
    }
    // The same rule is applied before writing, so a list accepted here is also one that writeFile
    // would take.
    if (!scene::WallpaperIdentifierRules::isValidFavoritesList(ids)) {
        fail(Kind::invalidValue);
    }
    return ids;
}

// The stored list, or none when there is no file.
std::optional<std::vector<std::string>> readFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        // Includes ELOOP: a symbolic link in place of the file is never followed.
        fail(Kind::unavailable);
    }
    Descriptor descriptor(fd);
    // The checks use the open descriptor and not the path, so the file examined is the one read,
    // even if a save renames a new file into place meanwhile.
    struct stat status {};
    // The size is bounded before it is used to allocate the buffer. Zero bytes is invalid too,
    // because even an empty list is stored as a JSON object.
    if (::fstat(fd, &status) != 0 || !isPrivateRegularFile(status) || status.st_size < 1 ||
        static_cast<std::size_t>(status.st_size) >
            FileWallpaperFavoritePreferencesStore::kMaximumFileBytes ||
        (status.st_mode & 07777) != 0600) {
        fail(Kind::invalidValue);
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // One read may deliver less than asked: 300 bytes can come as 200 and then 100. An end of file
    // before the expected size means the file shrank after fstat, and it counts as invalid.
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(Kind::unavailable);
        }
        if (count == 0) {
            fail(Kind::invalidValue);
        }
        done += static_cast<std::size_t>(count);
    }
    return decodeFavorites(bytes);
}

// Whether the file exists; an entry that is not a private regular file is invalid.
bool fileExists(const fs::path& file) {
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link is reported as invalid, and a dangling
    // one is not mistaken for an absent file.
    if (::lstat(file.c_str(), &status) == 0) {
        if (!isPrivateRegularFile(status)) {
            fail(Kind::invalidValue);
        }
        return true;
    }
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    fail(Kind::unavailable);
}

// The caller must hold the FavoritesLock. The new list is written and synced under a temporary
// name and then renamed, so a failure before the rename leaves the stored list untouched.
void writeFile(const fs::path& file, const std::vector<std::string>& ids, std::stop_token stop) {
    if (!scene::WallpaperIdentifierRules::isValidFavoritesList(ids)) {
        fail(Kind::invalidValue);
    }
    scene::JSONArray values;
    for (const std::string& id : ids) {
        values.push_back(scene::JSONValue(id));
    }
    const std::string bytes = scene::LosslessJSONValueCodec::encode(scene::JSONObject{
        {"formatVersion", scene::JSONValue::integer(1)}, {"wallpaperIDs", std::move(values)}});
    if (bytes.empty() || bytes.size() > FileWallpaperFavoritePreferencesStore::kMaximumFileBytes) {
        fail(Kind::invalidValue);
    }
    // Placed in the same folder because rename cannot move a file across file systems.
    const fs::path temporary = file.parent_path() / (".wallpaper-favorites-" +
                                                     support::makeLowercaseUUIDString() + ".tmp");
    // Removes the temporary file on each early exit. After a successful rename the name is gone
    // and the unlink simply finds nothing. Being declared before the descriptor, it runs after the
    // descriptor is closed.
    struct Cleanup {
        const fs::path& path;
        ~Cleanup() { ::unlink(path.c_str()); }
    } cleanup{temporary};
    Descriptor descriptor(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The umask can take bits away from the mode given to open, and readFile accepts exactly 0600,
    // so the mode is set again explicitly.
    if (descriptor.get() < 0 || ::fchmod(descriptor.get(), 0600) != 0) {
        fail(Kind::unavailable);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(descriptor.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero counts as failure too; otherwise the loop could spin without progress.
        if (count <= 0) {
            fail(Kind::unavailable);
        }
        done += static_cast<std::size_t>(count);
    }
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // a file with missing data.
    int synced = 0;
    do {
        synced = ::fsync(descriptor.get());
    } while (synced != 0 && errno == EINTR);
    // Closed by hand because some file systems report a write error only here, and the destructor
    // would drop it.
    if (synced != 0 || !descriptor.close()) {
        fail(Kind::unavailable);
    }
    // The last point where a stop is honoured. Once the rename is done the new list is in place,
    // and reporting it as cancelled would be false.
    support::throwIfCancelled(stop);
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        fail(Kind::unavailable);
    }
    try {
        support::fsyncDirectory(file.parent_path());
    } catch (const std::exception&) {
        // The new list is already visible at this point, but it may not survive a crash, so the
        // failure has its own kind and does not mean that nothing changed.
        fail(Kind::commitOutcomeUnknown);
    }
}

// Holds the exclusive lock of the lock file for its lifetime.
class FavoritesLock {
public:
    // Creates the lock file if needed and waits for the lock. A throw from here skips the
    // destructor of this class, but the descriptor member still closes the file.
    FavoritesLock(const fs::path& lockFile, std::stop_token stop)
        : descriptor_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        struct stat status {};
        // Type and owner are checked before fchmod, so the mode of a file that fails them is not
        // altered.
        if (descriptor_.get() < 0 || ::fstat(descriptor_.get(), &status) != 0 ||
            !isPrivateRegularFile(status) || ::fchmod(descriptor_.get(), 0600) != 0) {
            fail(Kind::unavailable);
        }
        support::throwIfCancelled(stop);
        // The steady clock keeps the limit right when the system time is changed during the wait.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        // A blocking flock could not watch the stop token or the deadline, hence the non-blocking
        // attempts with a short sleep between them.
        while (::flock(descriptor_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                fail(Kind::unavailable);
            }
            support::throwIfCancelled(stop);
            if (std::chrono::steady_clock::now() >= deadline) {
                fail(Kind::busy);
            }
            std::this_thread::sleep_for(kLockPoll);
        }
    }
    // Unlocked explicitly because a forked child shares the open file, and closing this descriptor
    // alone would then leave the lock held. The lock file itself stays, as removing it would let
    // two processes lock different files of the same name.
    ~FavoritesLock() { ::flock(descriptor_.get(), LOCK_UN); }

private:
    Descriptor descriptor_;
};

}  // namespace

fs::path FileWallpaperFavoritePreferencesStore::defaultFileURL() {
    return (support::applicationSupportDirectory() / "Settings" / kFileName).lexically_normal();
}

// The lock path is built from the member fileURL_, which must therefore stay declared before
// lockURL_. Both paths are normalised so that the later comparisons with the default location work
// on equal spellings.
FileWallpaperFavoritePreferencesStore::FileWallpaperFavoritePreferencesStore(fs::path fileURL)
    : fileURL_(fileURL.lexically_normal()),
      lockURL_((fileURL_.parent_path() / kLockName).lexically_normal()) {}

std::vector<std::string> FileWallpaperFavoritePreferencesStore::loadFavoriteWallpaperIDs(
    std::stop_token stop) {
    const std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    // Comes before the location and folder checks, so an absent file gives an empty list wherever
    // the path points.
    if (!fileExists(fileURL_)) {
        return {};
    }
    if (fileURL_ != defaultFileURL() || !hasPrivateFolders(fileURL_)) {
        fail(Kind::unavailable);
    }
    std::optional<std::vector<std::string>> stored = readFile(fileURL_);
    support::throwIfCancelled(stop);
    // The file can vanish between fileExists and readFile, for example when another process resets
    // it; that reads as empty too.
    return stored.value_or(std::vector<std::string>{});
}

// Returns the list as stored after the change. The identifier must be among the available ones
// even when it is being removed, and a bad argument is refused before anything is created on disk.
std::vector<std::string> FileWallpaperFavoritePreferencesStore::setFavoriteWallpaper(
    const std::string& id, bool isFavorite, const std::vector<std::string>& orderedAvailableIDs,
    std::stop_token stop) {
    const std::lock_guard lock(mutex_);
    if (!scene::WallpaperIdentifierRules::isValidFavoritesList(orderedAvailableIDs) ||
        std::find(orderedAvailableIDs.begin(), orderedAvailableIDs.end(), id) ==
            orderedAvailableIDs.end()) {
        fail(Kind::invalidValue);
    }
    support::throwIfCancelled(stop);
    if (fileURL_ != defaultFileURL() || lockURL_.parent_path() != fileURL_.parent_path()) {
        fail(Kind::unavailable);
    }
    try {
        // The outer folder comes first because the second one lies inside it.
        support::preparePrivateDirectory(fileURL_.parent_path().parent_path());
        support::preparePrivateDirectory(fileURL_.parent_path());
    } catch (const std::exception&) {
        fail(Kind::unavailable);
    }
    // Prepared folders are held to the same check as the read path applies.
    if (!hasPrivateFolders(fileURL_)) {
        fail(Kind::unavailable);
    }
    // Taken before the file is read: with a read outside the lock, a change saved by another
    // process in between would be overwritten.
    const FavoritesLock fileLock(lockURL_, stop);
    support::throwIfCancelled(stop);
    std::set<std::string> favorites;
    if (std::optional<std::vector<std::string>> stored = readFile(fileURL_)) {
        favorites.insert(stored->begin(), stored->end());
    }
    if (isFavorite) {
        favorites.insert(id);
    } else {
        favorites.erase(id);
    }
    // The order comes from the available list, and stored identifiers missing from it are dropped.
    // With a, b, c available and c, a, x stored, adding b gives a, b, c.
    std::vector<std::string> updated;
    for (const std::string& available : orderedAvailableIDs) {
        if (favorites.contains(available)) {
            updated.push_back(available);
        }
    }
    writeFile(fileURL_, updated, stop);
    return updated;
}

// Moves the stored file out of the way, after which loading finds no file and returns an empty
// list.
void FileWallpaperFavoritePreferencesStore::resetFavoriteWallpapers(std::stop_token stop) {
    const std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    if (fileURL_ != defaultFileURL()) {
        fail(Kind::unavailable);
    }
    struct stat status {};
    // A plain lstat without the checks of fileExists, since the file to move may be the very one
    // those checks reject. With no file there is nothing to do, and no lock file is created.
    if (::lstat(fileURL_.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return;
        }
        fail(Kind::unavailable);
    }
    const FavoritesLock fileLock(lockURL_, stop);
    // The unreadable file is kept beside the new empty list, never deleted: it may hold the only
    // copy of the user's choices.
    const std::string stamp = support::formatISO8601(std::chrono::system_clock::now());
    std::string safeStamp;
    // Colons are replaced to keep the name portable: 12:30:05 becomes 12-30-05.
    for (const char character : stamp) {
        safeStamp.push_back(character == ':' ? '-' : character);
    }
    // The eight characters from a fresh UUID keep two resets with the same time stamp apart.
    const fs::path aside =
        fileURL_.parent_path() / ("wallpaper-favorites.unreadable-" + safeStamp + "-" +
                                  support::makeLowercaseUUIDString().substr(0, 8) + ".json");
    try {
        support::renameNoReplace(fileURL_, aside);
        support::fsyncDirectory(fileURL_.parent_path());
    } catch (const std::exception&) {
        fail(Kind::unavailable);
    }
}

}  // namespace mirel::catalog
