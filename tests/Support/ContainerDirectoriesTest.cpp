#include "Mirel/Support/ContainerDirectories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the previous values back afterwards.
class EnvironmentGuard {
public:
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* previous = std::getenv(name);
            saved_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class ContainerDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.set("MIREL_HOME_OVERRIDE", nullptr); }
    void TearDown() override {
        setContainerRootOverrideForTesting(std::nullopt);
        FileOperationFaultInjector::clear();
    }

    EnvironmentGuard environment_;
    mirel::testing::TemporaryDirectory directory_;
};

TEST_F(ContainerDirectoriesTest, FollowsTheXDGVariables) {
    environment_.set("HOME", "/home/someone");
    environment_.set("XDG_DATA_HOME", "/data");
    environment_.set("XDG_CACHE_HOME", "/caches");
    environment_.set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(applicationSupportDirectory(), fs::path("/data/Mirel"));
    EXPECT_EQ(cachesDirectory(), fs::path("/caches/Mirel"));
    EXPECT_EQ(runtimeDirectory(), fs::path("/run/user/1000/mirel"));

    // Unset or relative values fall back to the defaults.
    environment_.set("XDG_DATA_HOME", "relative/data");
    environment_.set("XDG_CACHE_HOME", nullptr);
    environment_.set("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(applicationSupportDirectory(), fs::path("/home/someone/.local/share/Mirel"));
    EXPECT_EQ(cachesDirectory(), fs::path("/home/someone/.cache/Mirel"));
    EXPECT_EQ(runtimeDirectory(),
              fs::temp_directory_path() / ("mirel-runtime-" + std::to_string(::geteuid())));
}

TEST_F(ContainerDirectoriesTest, AnOverridePutsEverythingUnderOneRoot) {
    environment_.set("XDG_DATA_HOME", "/data");
    environment_.set("MIREL_HOME_OVERRIDE", "/override");
    EXPECT_EQ(applicationSupportDirectory(), fs::path("/override/data/Mirel"));
    EXPECT_EQ(cachesDirectory(), fs::path("/override/cache/Mirel"));
    EXPECT_EQ(runtimeDirectory(), fs::path("/override/runtime/mirel"));

    // The in-process override wins over the environment.
    setContainerRootOverrideForTesting(directory_.path());
    EXPECT_EQ(applicationSupportDirectory(), directory_.path() / "data" / "Mirel");
    EXPECT_EQ(containerRootOverride(), directory_.path());
    setContainerRootOverrideForTesting(std::nullopt);
    EXPECT_EQ(containerRootOverride(), fs::path("/override"));
}

TEST_F(ContainerDirectoriesTest, PreparesPrivateFolders) {
    const fs::path created = directory_.path() / "a" / "b" / "private";
    preparePrivateDirectory(created);
    EXPECT_TRUE(fs::is_directory(created));
    EXPECT_EQ(fs::status(created).permissions(), fs::perms(0700));
    // The missing parents made on the way are private too.
    EXPECT_EQ(fs::status(directory_.path() / "a").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(directory_.path() / "a" / "b").permissions(), fs::perms(0700));

    const fs::path loose = directory_.path() / "loose";
    fs::create_directory(loose);
    fs::permissions(loose, fs::perms(0755));
    preparePrivateDirectory(loose);
    EXPECT_EQ(fs::status(loose).permissions(), fs::perms(0700));
    preparePrivateDirectory(loose);
}

TEST_F(ContainerDirectoriesTest, RefusesWhatIsNotARealFolderOfTheUser) {
    const fs::path real = directory_.path() / "real";
    fs::create_directory(real);
    fs::permissions(real, fs::perms(0755));
    fs::create_directory_symlink(real, directory_.path() / "link");
    std::ofstream(directory_.path() / "file").put('x');

    // A symbolic link is named as one (the start-up alert says so), a file as not a folder.
    for (const auto& [name, errorNumber] : {std::pair{"link", ELOOP}, std::pair{"file", ENOTDIR}}) {
        try {
            preparePrivateDirectory(directory_.path() / name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const FileOperationFailure& failure) {
            EXPECT_EQ(failure.errorNumber(), errorNumber) << name;
            EXPECT_EQ(failure.path(), directory_.path() / name);
        }
        EXPECT_FALSE(isRealDirectoryOwnedByUser(directory_.path() / name)) << name;
    }
    EXPECT_TRUE(isRealDirectoryOwnedByUser(real));
    EXPECT_FALSE(isRealDirectoryOwnedByUser(directory_.path() / "missing"));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0755));

    const fs::path foreign = directory_.path() / "foreign";
    fs::create_directory(foreign);
    if (::chown(foreign.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0) {
        EXPECT_THROW(preparePrivateDirectory(foreign), FileOperationFailure);
        EXPECT_FALSE(isRealDirectoryOwnedByUser(foreign));
    }
}

TEST_F(ContainerDirectoriesTest, ReportsAFailedCreation) {
    FileOperationFaultInjector::failAt(FileOperationStep::createDirectory, 0, EACCES);
    try {
        preparePrivateDirectory(directory_.path() / "new");
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::createDirectory);
        EXPECT_EQ(failure.errorNumber(), EACCES);
    }
    EXPECT_FALSE(fs::exists(directory_.path() / "new"));
}

// A caches folder that cannot be prepared moves to the runtime folder and turns the driver's disk
// cache off; a nearly full one keeps its place but turns the driver's cache off; a usable one
// changes nothing.
TEST_F(ContainerDirectoriesTest, SettlingTheCachesFolderFallsBackWhenItCannotTakeWrites) {
    const fs::path blocker = directory_.path() / "blocker";
    std::ofstream(blocker) << "a file where the caches folder's parent should be";
    const fs::path usable = directory_.path() / "usable";
    const fs::path runtime = directory_.path() / "runtime";
    struct Case {
        fs::path cacheHome;
        std::uintmax_t minimumFreeBytes;
        fs::path expectedCacheHome;
        bool driverCacheOff;
    };
    const Case cases[] = {
        {blocker, 0, runtime / "mirel" / "cache", true},
        {usable, UINTMAX_MAX, usable, true},
        {usable, 0, usable, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.cacheHome.string() + " " + std::to_string(entry.minimumFreeBytes));
        environment_.set("XDG_CACHE_HOME", entry.cacheHome.c_str());
        environment_.set("XDG_RUNTIME_DIR", runtime.c_str());
        environment_.set("MESA_SHADER_CACHE_DISABLE", nullptr);
        environment_.set("MESA_SHADER_CACHE_DIR", nullptr);
        settleCachesDirectory(entry.minimumFreeBytes);
        EXPECT_EQ(fs::path(std::getenv("XDG_CACHE_HOME")), entry.expectedCacheHome);
        EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE") != nullptr, entry.driverCacheOff);
        EXPECT_TRUE(fs::is_directory(cachesDirectory()));
        // The write probe leaves nothing behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(cachesDirectory()), {}), 0);
    }
}

// The driver's cache settings as the tests use them: its own folder apart from the caches, on,
// in its default layout.
class DriverCacheTest : public ContainerDirectoriesTest {
protected:
    void SetUp() override {
        ContainerDirectoriesTest::SetUp();
        environment_.set("XDG_CACHE_HOME", (directory_.path() / "caches").c_str());
        environment_.set("MESA_SHADER_CACHE_DIR", driverBase().c_str());
        for (const char* name :
             {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR",
              "MESA_DISK_CACHE_SINGLE_FILE", "MESA_DISK_CACHE_DATABASE"}) {
            environment_.set(name, nullptr);
        }
    }
    fs::path driverBase() const { return directory_.path() / "driver"; }
    fs::path index() const { return driverBase() / "mesa_shader_cache" / "index"; }
    static bool driverCacheOff() { return std::getenv("MESA_SHADER_CACHE_DISABLE") != nullptr; }
};

// A small btrfs volume mounted on `folder` for the life of the object, where the machine allows
// it (the superuser, mkfs.btrfs and a loop device).
class BtrfsVolume {
public:
    BtrfsVolume(const fs::path& image, const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        if (::geteuid() != 0) {
            return;
        }
        const std::string command = "truncate -s 128M '" + image.string() +
                                    "' && mkfs.btrfs -q -f '" + image.string() +
                                    "' >/dev/null 2>&1 && mount -o loop '" + image.string() +
                                    "' '" + folder.string() + "' 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~BtrfsVolume() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// The driver writes its index through a shared mapping of a file it only sizes with ftruncate:
// on a disk that fills later, a write into a hole kills the process with SIGBUS. Settling gives
// the index every block at the driver's size, keeping the entries it holds, in the driver's own
// folder even when that is not the caches folder.
TEST_F(DriverCacheTest, TheIndexGetsEveryBlockAndKeepsItsEntries) {
    const std::string entry(20, '\xab');
    const std::string total("\x10\x00\x00\x00\x00\x00\x00\x00", 8);
    struct Case {
        const char* name;
        off_t startSize;  // -1: no index yet
    };
    const Case cases[] = {
        {"no index", -1},
        {"a sparse index of the driver's size", static_cast<off_t>(kDriverCacheIndexBytes)},
        {"a longer sparse index", static_cast<off_t>(kDriverCacheIndexBytes) * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driverBase());
        if (c.startSize >= 0) {
            fs::create_directories(index().parent_path());
            const int descriptor = ::open(index().c_str(), O_RDWR | O_CREAT, 0644);
            ASSERT_GE(descriptor, 0);
            ASSERT_EQ(::ftruncate(descriptor, c.startSize), 0);
            ASSERT_EQ(::pwrite(descriptor, total.data(), total.size(), 0), 8);
            ASSERT_EQ(::pwrite(descriptor, entry.data(), entry.size(), 8 + 3000 * 20), 20);
            ::close(descriptor);
        }
        settleCachesDirectory(0);
        EXPECT_FALSE(driverCacheOff());
        struct stat status {};
        ASSERT_EQ(::stat(index().c_str(), &status), 0);
        EXPECT_EQ(static_cast<std::uintmax_t>(status.st_size), kDriverCacheIndexBytes);
        EXPECT_GE(static_cast<std::uintmax_t>(status.st_blocks) * 512, kDriverCacheIndexBytes);
        std::ifstream in(index(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string expected(kDriverCacheIndexBytes, '\0');
        if (c.startSize >= 0) {
            expected.replace(0, 8, total);
            expected.replace(8 + 3000 * 20, 20, entry);
        }
        EXPECT_TRUE(bytes == expected);
    }
}

// Where the index cannot be made whole, or the driver's disk is nearly full, the driver's cache
// is off; a layout that maps nothing, or a cache already off, gets no index made.
TEST_F(DriverCacheTest, TheCacheIsOffWhereTheIndexCannotBeMadeWhole) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::uintmax_t minimumFreeBytes;
        bool off;
        bool indexMade;
    };
    const Case cases[] = {
        {"the index is a folder", [&] { fs::create_directories(index()); }, 0, true, false},
        {"the driver's folder is a file", [&] { std::ofstream(driverBase()) << "in the way"; }, 0,
         true, false},
        {"no room to allocate the index",
         [] { FileOperationFaultInjector::failAt(FileOperationStep::write, 0, ENOSPC); }, 0, true,
         false},
        // The driver's own index (another process may have it mapped) stays where it is.
        {"no room to allocate the driver's index",
         [&] {
             fs::create_directories(index().parent_path());
             std::ofstream(index()) << "entries";
             FileOperationFaultInjector::failAt(FileOperationStep::write, 0, ENOSPC);
         },
         0, true, true},
        {"the driver's disk nearly full", [] {}, UINTMAX_MAX, true, false},
        {"the single-file layout", [&] { environment_.set("MESA_DISK_CACHE_SINGLE_FILE", "true"); },
         0, false, false},
        {"the cache already off", [&] { environment_.set("MESA_GLSL_CACHE_DISABLE", "yes"); }, 0,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driverBase());
        environment_.set("MESA_SHADER_CACHE_DISABLE", nullptr);
        environment_.set("MESA_DISK_CACHE_SINGLE_FILE", nullptr);
        environment_.set("MESA_GLSL_CACHE_DISABLE", nullptr);
        c.arrange();
        settleGraphicsDriverCache(c.minimumFreeBytes);
        FileOperationFaultInjector::clear();
        EXPECT_EQ(driverCacheOff(), c.off);
        EXPECT_EQ(fs::is_regular_file(index()), c.indexMade);
    }
}

// On btrfs every write through the driver's mapping takes new space, even into an index that has
// all its blocks, so a disk that fills still kills the process: there the driver's cache is off.
TEST_F(DriverCacheTest, TheCacheIsOffOnACopyOnWriteFilesystem) {
    BtrfsVolume volume(directory_.path() / "volume.img", driverBase());
    if (!volume.mounted()) {
        GTEST_SKIP() << "no btrfs volume can be mounted here (it takes the superuser, "
                        "mkfs.btrfs and a loop device)";
    }
    settleGraphicsDriverCache(0);
    EXPECT_TRUE(driverCacheOff());
}

}  // namespace
}  // namespace mirel::support
