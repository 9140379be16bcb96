/*
 * Exercises the favourites store against real files below a temporary container root. Some tests
 * go through the store alone; others first plant a file, a link, a folder mode or a lock and then
 * check which kind of error comes back. Loading and changing are checked separately because they
 * can answer the same fault differently: a folder with mode 0755 fails a load, while a change
 * repairs it. After a refusal, several tests read the list again or look at the folder to show
 * that nothing was altered.
 */
#include "Mirel/Catalog/Wallpapers/FileWallpaperFavoritePreferencesStore.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <functional>

#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritePreferencesStoreError.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog {
namespace {

namespace fs = std::filesystem;
using Kind = scene::WallpaperFavoritePreferencesStoreError::Kind;
using IDs = std::vector<std::string>;

const IDs kCatalog{"w.a", "w.b", "w.c", "w.d"};

// Gives nullopt when the call succeeds. Only the store's own error type is caught, so a
// cancellation passes through and has to be tested with EXPECT_THROW.
std::optional<Kind> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const scene::WallpaperFavoritePreferencesStoreError& error) {
        return error.kind;
    }
    return std::nullopt;
}

// Points the per-user folders into a temporary folder for its lifetime.
struct ContainerOverride {
    explicit ContainerOverride(const fs::path& root) {
        support::setContainerRootOverrideForTesting(root);
    }
    // Clears the override instead of restoring an earlier one, so two of these must not be nested.
    ~ContainerOverride() { support::setContainerRootOverrideForTesting(std::nullopt); }
};

class FileWallpaperFavoritePreferencesStoreTest : public ::testing::Test {
public:
    // Plants a file without going through the store. The folders are made private from the outside
    // in, so that a later error stems from the file and not from them. The mode is set last,
    // because the umask affects a new file and an existing one keeps its old mode; the stream is a
    // temporary, so the bytes are already written by then.
    void writeStored(const std::string& bytes, mode_t mode = 0600) const {
        support::preparePrivateDirectory(file().parent_path().parent_path());
        support::preparePrivateDirectory(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
        ::chmod(file().c_str(), mode);
    }
    static fs::path file() { return FileWallpaperFavoritePreferencesStore::defaultFileURL(); }

    // The order of these members matters: the folder must exist before the override points into
    // it, and the override must be in force before the store is built. Destruction runs in
    // reverse, so the override is gone before the folder object is.
    mirel::testing::TemporaryDirectory temporary;
    ContainerOverride containerOverride{temporary.path()};
    FileWallpaperFavoritePreferencesStore store;
};

TEST_F(FileWallpaperFavoritePreferencesStoreTest, KeepsFavoritesInCatalogOrder) {
    EXPECT_TRUE(store.loadFavoriteWallpaperIDs().empty());
    EXPECT_EQ(store.setFavoriteWallpaper("w.c", true, kCatalog), IDs{"w.c"});
    // Marked after w.c but listed before it: the order comes from the catalog passed in, not from
    // the time of marking.
    EXPECT_EQ(store.setFavoriteWallpaper("w.a", true, kCatalog), (IDs{"w.a", "w.c"}));
    EXPECT_EQ(store.loadFavoriteWallpaperIDs(), (IDs{"w.a", "w.c"}));
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A favourite the catalog dropped disappears at the next change, even of another wallpaper;
    // unmarking a non-favourite still rewrites the list.
    EXPECT_EQ(store.setFavoriteWallpaper("w.d", false, IDs{"w.c", "w.d"}), IDs{"w.c"});
    EXPECT_EQ(store.loadFavoriteWallpaperIDs(), IDs{"w.c"});
}

TEST_F(FileWallpaperFavoritePreferencesStoreTest, RefusesArgumentsWithoutTouchingTheFile) {
    EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.z", true, kCatalog); }),
              Kind::invalidValue);
    IDs tooMany;
    // Makes w.0 to w.180, one more than the 180 a catalog may hold. The call below marks w.1,
    // which is in the list, so only the length can be at fault.
    for (int index = 0; index < 181; ++index) {
        tooMany.push_back("w." + std::to_string(index));
    }
    EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.1", true, tooMany); }),
              Kind::invalidValue);
    // Not even the folder exists, so the arguments are checked before any folder is prepared.
    EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(FileWallpaperFavoritePreferencesStoreTest, UnreadableFilesFailUntilReset) {
    // In turn: another format version, an empty file, a valid list readable by others, a repeated
    // identifier, and text that is not JSON.
    const std::vector<std::pair<std::string, mode_t>> unreadable{
        {R"({"formatVersion":2,"wallpaperIDs":[]})", 0600},
        {"", 0600},
        {R"({"formatVersion":1,"wallpaperIDs":["w.a"]})", 0644},
        {R"({"formatVersion":1,"wallpaperIDs":["w.a","w.a"]})", 0600},
        {"not json", 0600},
    };
    for (const auto& [bytes, mode] : unreadable) {
        writeStored(bytes, mode);
        EXPECT_EQ(errorOf([&] { store.loadFavoriteWallpaperIDs(); }), Kind::invalidValue) << bytes;
        // A change must fail too, since starting from an empty list would overwrite what the file
        // holds.
        EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.a", true, kCatalog); }),
                  Kind::invalidValue)
            << bytes;

        store.resetFavoriteWallpapers();
        EXPECT_TRUE(store.loadFavoriteWallpaperIDs().empty());
        EXPECT_EQ(store.setFavoriteWallpaper("w.b", true, kCatalog), IDs{"w.b"});
        // Removes the new list holding w.b, not the file set aside by the reset, so the next round
        // starts without a list.
        fs::remove(file());
    }
    // Every unreadable file was kept beside the list, never deleted.
    std::size_t kept = 0;
    // Adds 1 for each matching name. Reaching the full count also shows that resets in quick
    // succession chose different names and replaced no earlier file.
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        kept += entry.path().filename().string().starts_with("wallpaper-favorites.unreadable-");
    }
    EXPECT_EQ(kept, unreadable.size());
}

TEST_F(FileWallpaperFavoritePreferencesStoreTest, ASymbolicLinkIsNeverFollowed) {
    fs::create_directories(file().parent_path());
    const fs::path target = temporary.path() / "elsewhere.json";
    std::ofstream(target) << R"({"formatVersion":1,"wallpaperIDs":["w.a"]})";
    fs::create_symlink(target, file());
    EXPECT_EQ(errorOf([&] { store.loadFavoriteWallpaperIDs(); }), Kind::invalidValue);
    EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.a", true, kCatalog); }),
              Kind::unavailable);
}

TEST_F(FileWallpaperFavoritePreferencesStoreTest, FoldersMustBePrivateOnLoadAndChange) {
    const std::string stored = R"({"formatVersion":1,"wallpaperIDs":["w.a"]})";
    enum class Fault { mode0755, symbolicLink };
    struct Case {
        const char* name;
        bool applicationFolder;  // the application's folder, else its "Settings" folder
        Fault fault;
    };
    // Both faults are tried on both folders, as a private inner folder does not make up for an
    // open or linked outer one.
    for (const Case& c : {Case{"settings 0755", false, Fault::mode0755},
                          Case{"settings link", false, Fault::symbolicLink},
                          Case{"application 0755", true, Fault::mode0755},
                          Case{"application link", true, Fault::symbolicLink}}) {
        SCOPED_TRACE(c.name);
        writeStored(stored);
        const fs::path folder =
            c.applicationFolder ? file().parent_path().parent_path() : file().parent_path();
        if (c.fault == Fault::mode0755) {
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            EXPECT_EQ(errorOf([&] { store.loadFavoriteWallpaperIDs(); }), Kind::unavailable);
            // A change prepares its folders: the user's own folder is made private again.
            EXPECT_EQ(store.setFavoriteWallpaper("w.b", true, kCatalog), (IDs{"w.a", "w.b"}));
            EXPECT_EQ(store.loadFavoriteWallpaperIDs(), (IDs{"w.a", "w.b"}));
        } else {
            // The same private folder, reached through a symbolic link in its place.
            const fs::path real = temporary.path() / "real";
            // Renaming keeps the folder's mode and contents, so the link in its place is the only
            // difference the store can meet.
            fs::rename(folder, real);
            fs::create_directory_symlink(real, folder);
            EXPECT_EQ(errorOf([&] { store.loadFavoriteWallpaperIDs(); }), Kind::unavailable);
            EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.b", true, kCatalog); }),
                      Kind::unavailable);
            // Removes the link alone, not the folder it leads to. Once that is moved back, the
            // list still holds just w.a, so the refused change wrote nothing.
            fs::remove(folder);
            fs::rename(real, folder);
            EXPECT_EQ(store.loadFavoriteWallpaperIDs(), IDs{"w.a"});
        }
        // Drops the application's folder with everything in it, so the next case builds both
        // folders afresh.
        fs::remove_all(file().parent_path().parent_path());
    }
}

TEST_F(FileWallpaperFavoritePreferencesStoreTest, AHeldLockMakesTheChangeBusy) {
    // This first change also brings the lock file into being; the open below has no O_CREAT and
    // would fail without it.
    store.setFavoriteWallpaper("w.a", true, kCatalog);
    const fs::path lockFile = file().parent_path() / ".wallpaper-favorites.lock";
    // flock locks belong to the open file description, so a second open conflicts.
    const int holder = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::stop_source cancel;
    cancel.request_stop();
    // With the lock held and the stop already requested, the cancellation must win over the busy
    // error.
    EXPECT_THROW(store.setFavoriteWallpaper("w.b", true, kCatalog, cancel.get_token()),
                 support::OperationCancelled);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { store.setFavoriteWallpaper("w.b", true, kCatalog); }), Kind::busy);
    // The store keeps trying for at least five seconds before it reports busy, so this test takes
    // that long. The steady clock is immune to changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ::close(holder);
    // Closing the only descriptor released the lock. The list shows w.a kept and w.b added once
    // the change could run.
    EXPECT_EQ(store.setFavoriteWallpaper("w.b", true, kCatalog), (IDs{"w.a", "w.b"}));
}

}  // namespace
}  // namespace mirel::catalog
