#include "Mirel/Support/FileDigestCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Mirel/Support/SHA256.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

const std::string kBytes = "the imported picture";

std::string digestOf(const std::string& bytes) {
    return "sha256:" + sha256Hex(bytes);
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Each way a copy can stop being the imported one, and the verdict it gets.
TEST(FileDigestCacheTest, JudgesACopyAgainstItsRecordedSizeAndDigest) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& copy)> change;
        FileDigestState expected;
    };
    const std::vector<Case> cases{
        {"untouched", [](const fs::path&) {}, FileDigestState::matches},
        {"other bytes of the same size",
         [](const fs::path& copy) { write(copy, std::string(kBytes.size(), 'x')); },
         FileDigestState::changed},
        {"shorter", [](const fs::path& copy) { write(copy, "the"); }, FileDigestState::changed},
        {"longer", [](const fs::path& copy) { write(copy, kBytes + "!"); },
         FileDigestState::changed},
        {"deleted", [](const fs::path& copy) { fs::remove(copy); }, FileDigestState::missing},
        {"a directory",
         [](const fs::path& copy) {
             fs::remove(copy);
             fs::create_directory(copy);
         },
         FileDigestState::missing},
        {"a symbolic link to the same bytes",
         [](const fs::path& copy) {
             const fs::path target = copy.parent_path() / "elsewhere";
             write(target, kBytes);
             fs::remove(copy);
             fs::create_symlink(target, copy);
         },
         FileDigestState::missing},
    };
    for (const Case& test : cases) {
        testing::TemporaryDirectory folder;
        const fs::path copy = folder.path() / "copy.png";
        write(copy, kBytes);
        FileDigestCache cache;
        ASSERT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches)
            << test.name;
        test.change(copy);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), test.expected) << test.name;
    }
}

TEST(FileDigestCacheTest, AFileThatCannotBeReadIsUnreadable) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads a file of mode 000";
    }
    testing::TemporaryDirectory folder;
    const fs::path copy = folder.path() / "copy.png";
    write(copy, kBytes);
    FileDigestCache cache;
    ASSERT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    // Remembered as matching, the copy is still opened at each look: a mode change shows.
    ::chmod(copy.c_str(), 0);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::unreadable);
}

// An unchanged file is opened but not read again; rewriting it (a new modification time, or a
// new file in its place) is read again, and so is a file modified a moment ago.
TEST(FileDigestCacheTest, AnUnchangedFileIsNotHashedAgain) {
    testing::TemporaryDirectory folder;
    const fs::path copy = folder.path() / "copy.png";
    write(copy, kBytes);
    {
        FileDigestCache cache;
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.hashedFileCount(), 2U);
    }

    const auto anHourAgo = [](const fs::path& file) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    anHourAgo(copy);
    FileDigestCache cache;
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 1U);

    const std::string other(kBytes.size(), 'y');
    const fs::path replacement = folder.path() / "replacement";
    write(replacement, other);
    anHourAgo(replacement);
    fs::rename(replacement, copy);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::changed);
    EXPECT_EQ(cache.hashedFileCount(), 2U);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(other)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 2U);

    // A hard link (how a library snapshot holds the copy) is the same file: not read again.
    const fs::path link = folder.path() / "snapshot.png";
    fs::create_hard_link(copy, link);
    EXPECT_EQ(cache.check(link, kBytes.size(), digestOf(other)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 2U);
}

// A copy is looked for only inside its package, below real folders.
TEST(FileDigestCacheTest, ACopyOutsideItsPackageOrBehindALinkedFolderIsMissing) {
    testing::TemporaryDirectory folder;
    const fs::path package = folder.path() / "project.mirel";
    fs::create_directories(package / "Assets/Backgrounds");
    fs::create_directories(folder.path() / "outside");
    write(package / "Assets/Backgrounds/copy.png", kBytes);
    write(folder.path() / "outside/copy.png", kBytes);
    fs::create_directory_symlink(folder.path() / "outside", package / "Linked");
    FileDigestCache cache;
    const auto state = [&](const std::string& relativePath) {
        return cache.checkInside(package, relativePath, kBytes.size(), digestOf(kBytes));
    };
    EXPECT_EQ(state("Assets/Backgrounds/copy.png"), FileDigestState::matches);
    EXPECT_EQ(state("../outside/copy.png"), FileDigestState::missing);
    EXPECT_EQ(state("/" + (folder.path() / "outside/copy.png").relative_path().string()),
              FileDigestState::missing);
    EXPECT_EQ(state("Linked/copy.png"), FileDigestState::missing);
    EXPECT_EQ(state("Assets/Backgrounds/"), FileDigestState::missing);
}

}  // namespace
}  // namespace mirel::support
