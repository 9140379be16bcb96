#include "Mirel/Support/FileDigestCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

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

// An unchanged file is opened but not read again; a new file in its place is read again, and so
// is a file changed a moment ago.
TEST(FileDigestCacheTest, AnUnchangedFileIsNotHashedAgain) {
    testing::TemporaryDirectory folder;
    const fs::path copy = folder.path() / "copy.png";
    write(copy, kBytes);
    {
        // A volume whose clock could give two changes in one tick the same status time.
        FileDigestCache cache;
        cache.judgeStatusTimesForTesting([](const fs::path&) { return false; });
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.hashedFileCount(), 2U);
    }

    FileDigestCache cache({}, std::chrono::nanoseconds(0));
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 1U);

    const std::string other(kBytes.size(), 'y');
    const fs::path replacement = folder.path() / "replacement";
    write(replacement, other);
    fs::rename(replacement, copy);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::changed);
    EXPECT_EQ(cache.hashedFileCount(), 2U);
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(other)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 2U);

    // A hard link (how a library snapshot holds the copy) is the same file: made and removed
    // through the cache, it is not read again, though the link moves its status-change time.
    const fs::path link = folder.path() / "snapshot.png";
    cache.keepingDigestAcrossLinkChange(copy, [&] { fs::create_hard_link(copy, link); });
    EXPECT_EQ(cache.check(link, kBytes.size(), digestOf(other)), FileDigestState::matches);
    cache.keepingDigestAcrossLinkChange(link, [&] { fs::remove(link); });
    EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(other)), FileDigestState::matches);
    EXPECT_EQ(cache.hashedFileCount(), 2U);
}

// The key holds every status a change of the file moves: a rewrite in the file's own inode that
// puts its size and modification time back, and a change of its mode, are read again; an
// untouched file is served from memory, and from the store file by a cache of a later start.
TEST(FileDigestCacheTest, AChangedFileIsNeverTakenAsKnown) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& copy)> change;
        FileDigestState expected;
        std::size_t hashes;  // after the first look
    };
    const std::string blue(kBytes.size(), 'b');
    const std::vector<Case> cases{
        {"untouched", [](const fs::path&) {}, FileDigestState::matches, 1},
        {"rewritten in place, size and modification time put back",
         [&blue](const fs::path& copy) {
             struct stat status {};
             ASSERT_EQ(::stat(copy.c_str(), &status), 0);
             {
                 std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
                 file.write(blue.data(), static_cast<std::streamsize>(blue.size()));
             }
             const struct timespec times[2] = {status.st_atim, status.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
         },
         FileDigestState::changed, 2},
        {"mode changed",
         [](const fs::path& copy) {
             fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
         },
         FileDigestState::matches, 2},
    };
    for (const Case& test : cases) {
        testing::TemporaryDirectory folder;
        const fs::path copy = folder.path() / "copy.png";
        const fs::path store = folder.path() / "cache" / FileDigestCache::kStoreFileName;
        write(copy, kBytes);
        fs::permissions(copy,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        {
            FileDigestCache cache(store, std::chrono::nanoseconds(0));
            ASSERT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches)
                << test.name;
            test.change(copy);
            EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), test.expected)
                << test.name;
            EXPECT_EQ(cache.hashedFileCount(), test.hashes) << test.name;
        }
        // A later start reads the store file and knows the file as the last look left it.
        FileDigestCache later(store, std::chrono::nanoseconds(0));
        EXPECT_EQ(later.check(copy, kBytes.size(), digestOf(kBytes)), test.expected) << test.name;
        EXPECT_EQ(later.hashedFileCount(), 0U) << test.name;
    }
}

// The whole store is written when the digests not written yet stand for more bytes of their
// files than it holds, and as the cache ends: many small copies do not write it once a copy, and
// a later start knows every digest all the same.
TEST(FileDigestCacheTest, TheStoreIsWrittenOnceItsDigestsOutweighIt) {
    testing::TemporaryDirectory folder;
    const fs::path store = folder.path() / "cache" / FileDigestCache::kStoreFileName;
    const fs::path small = folder.path() / "small.png";
    const fs::path large = folder.path() / "large.mov";
    const std::string largeBytes(64 * 1024, 'l');
    write(small, kBytes);
    write(large, largeBytes);
    {
        FileDigestCache cache(store, std::chrono::nanoseconds(0));
        ASSERT_EQ(cache.check(small, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_FALSE(fs::exists(store));
        ASSERT_EQ(cache.check(large, largeBytes.size(), digestOf(largeBytes)),
                  FileDigestState::matches);
        EXPECT_TRUE(fs::exists(store));
        ASSERT_EQ(cache.check(small, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        const fs::path other = folder.path() / "other.png";
        write(other, "another small picture");
        ASSERT_EQ(cache.check(other, 21, digestOf("another small picture")),
                  FileDigestState::matches);
        FileDigestCache meanwhile(store, std::chrono::nanoseconds(0));
        EXPECT_EQ(meanwhile.check(large, largeBytes.size(), digestOf(largeBytes)),
                  FileDigestState::matches);
        EXPECT_EQ(meanwhile.check(small, kBytes.size(), digestOf(kBytes)),
                  FileDigestState::matches);
        EXPECT_EQ(meanwhile.hashedFileCount(), 0U);
    }
    // The last small digest was written as its cache ended.
    FileDigestCache later(store, std::chrono::nanoseconds(0));
    EXPECT_EQ(later.check(folder.path() / "other.png", 21, digestOf("another small picture")),
              FileDigestState::matches);
    EXPECT_EQ(later.hashedFileCount(), 0U);
}

// A store file that does not parse in full is ignored as a whole; the copy is read again and
// judged by its bytes.
TEST(FileDigestCacheTest, ADamagedStoreFileIsIgnored) {
    testing::TemporaryDirectory folder;
    const fs::path copy = folder.path() / "copy.png";
    const fs::path store = folder.path() / FileDigestCache::kStoreFileName;
    write(copy, kBytes);
    {
        FileDigestCache cache(store, std::chrono::nanoseconds(0));
        ASSERT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
    }
    std::string valid;
    {
        std::ifstream file(store, std::ios::binary);
        valid.assign(std::istreambuf_iterator<char>(file), {});
    }
    ASSERT_NE(valid.find('\n'), std::string::npos);
    // Each holds the valid file's entry, which a reader that takes what parses would serve.
    const std::string line = valid.substr(valid.find('\n') + 1);
    const std::vector<std::pair<const char*, std::string>> damaged{
        {"a line cut short", valid + line.substr(0, line.size() / 2)},
        {"a field that is no number", valid + "x" + line},
        {"a digest that is not one", valid + line.substr(0, line.size() - 2) + "Z\n"},
        {"another header", "mirel-file-digests 9\n" + line},
        {"no text at all", std::string("\0\1\2", 3) + valid},
        {"too large", valid + std::string(FileDigestCache::kMaximumStoreBytes, '#')},
    };
    for (const auto& [name, text] : damaged) {
        write(store, text);
        FileDigestCache cache(store, std::chrono::nanoseconds(0));
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches)
            << name;
        EXPECT_EQ(cache.hashedFileCount(), 1U) << name;
    }
}

// Waits until the file system's clock has moved past `file`'s status-change time, so that a
// change of its status made now shows in that time.
void waitForStatusClockAfter(const fs::path& file) {
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    const fs::path probe = file.parent_path() / "clock-probe";
    for (;;) {
        write(probe, "");
        struct stat now {};
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (std::make_pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) >
            std::make_pair(status.st_ctim.tv_sec, status.st_ctim.tv_nsec)) {
            break;
        }
        std::this_thread::yield();
    }
    fs::remove(probe);
}

// A library snapshot's link made while a look reads the copy moves only its status-change time:
// the look keeps its verdict, and looks through the new name, at once or later, read nothing
// again. Any other change of status meanwhile (its mode set again, which moves that time alone
// too) leaves the read belonging to no state of the file.
TEST(FileDigestCacheTest, ALinkMadeWhileACopyIsReadKeepsItsVerdict) {
    struct Case {
        const char* name;
        bool throughTheCache;
        FileDigestState expected;
    };
    for (const Case& test : {Case{"a snapshot's link", true, FileDigestState::matches},
                             Case{"its mode set again", false, FileDigestState::changed}}) {
        SCOPED_TRACE(test.name);
        testing::TemporaryDirectory folder;
        const fs::path copy = folder.path() / "copy.mov";
        const fs::path link = folder.path() / "snapshot.mov";
        const std::string bytes(3 << 20, 'v');  // three blocks of a read
        write(copy, bytes);
        waitForStatusClockAfter(copy);
        FileDigestCache cache({}, std::chrono::nanoseconds(0));
        std::thread alongside;
        FileDigestState throughLink = FileDigestState::unreadable;
        std::atomic<bool> changedOnce = false;
        cache.observeBlocksForTesting([&] {
            if (changedOnce.exchange(true)) {
                return;
            }
            if (!test.throughTheCache) {
                ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
                return;
            }
            cache.keepingDigestAcrossLinkChange(copy, [&] { fs::create_hard_link(copy, link); });
            alongside = std::thread(
                [&] { throughLink = cache.check(link, bytes.size(), digestOf(bytes)); });
        });
        EXPECT_EQ(cache.check(copy, bytes.size(), digestOf(bytes)), test.expected);
        if (alongside.joinable()) {
            alongside.join();
        }
        if (test.throughTheCache) {
            EXPECT_EQ(throughLink, FileDigestState::matches);
            EXPECT_EQ(cache.check(link, bytes.size(), digestOf(bytes)), FileDigestState::matches);
            cache.keepingDigestAcrossLinkChange(link, [&] { fs::remove(link); });
            EXPECT_EQ(cache.check(copy, bytes.size(), digestOf(bytes)), FileDigestState::matches);
            EXPECT_EQ(cache.hashedFileCount(), 1U);
        }
    }
}

// Writes `bytes` to a new `file` as a copier does and gives the status its descriptor shows
// after the flush.
struct stat writtenByThisProcess(const fs::path& file, const std::string& bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::fsync(descriptor), 0);
    struct stat status {};
    EXPECT_EQ(::fstat(descriptor, &status), 0);
    ::close(descriptor);
    return status;
}

// A copy this process just wrote is known at once, though it changed within the recent-change
// window, and only while it is still the file as written; a store of a later start keeps it.
TEST(FileDigestCacheTest, ACopyThisProcessWroteIsKnownUntilItChanges) {
    testing::TemporaryDirectory folder;
    const fs::path store = folder.path() / "cache" / FileDigestCache::kStoreFileName;
    const fs::path copy = folder.path() / "copy.png";
    if (!givesEveryChangeAfterALookANewStatusTime(folder.path())) {
        GTEST_SKIP() << "the word is not taken on this kernel or volume";
    }
    {
        FileDigestCache cache(store);
        cache.rememberWritten(copy, writtenByThisProcess(copy, kBytes), digestOf(kBytes));
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf("other")), FileDigestState::changed);
        EXPECT_EQ(cache.hashedFileCount(), 0U);
    }
    {
        FileDigestCache later(store);
        EXPECT_EQ(later.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(later.hashedFileCount(), 0U);
        // Other bytes of the same size written right after: read again, and found changed.
        write(copy, std::string(kBytes.size(), 'x'));
        EXPECT_EQ(later.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::changed);
        EXPECT_EQ(later.hashedFileCount(), 1U);
    }

    // The writer's word is not taken for a file that is no longer the one it wrote.
    struct Case {
        const char* name;
        std::function<void(const fs::path& copy)> change;
        std::string digest = digestOf(kBytes);
    };
    const std::vector<Case> cases{
        {"rewritten after the writer's status",
         [](const fs::path& copy) { write(copy, std::string(kBytes.size(), 'y')); }},
        {"its mode changed",
         [](const fs::path& copy) { fs::permissions(copy, fs::perms::owner_read); }},
        {"linked elsewhere too",
         [](const fs::path& copy) { fs::create_hard_link(copy, copy.string() + ".link"); }},
        {"no digest", [](const fs::path&) {}, "sha256:00"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::TemporaryDirectory place;
        const fs::path written = place.path() / "copy.png";
        const struct stat status = writtenByThisProcess(written, kBytes);
        test.change(written);
        FileDigestCache cache;
        cache.rememberWritten(written, status, test.digest);
        cache.check(written, kBytes.size(), digestOf(kBytes));
        EXPECT_EQ(cache.hashedFileCount(), 1U);
    }
}

// Puts other bytes of the same size into `file` at once, as another process could, and sets its
// access and modification times back to what they were.
void rewriteKeepingTimes(const fs::path& file, const std::string& bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(descriptor, &before), 0);
    EXPECT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(::futimens(descriptor, times), 0);
    ::close(descriptor);
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A copy changed by anyone right after its writer's last look, its size and times put back, is
// read again: whether the change comes before the word is taken, after it, or between it and a
// later start that reads the store.
TEST(FileDigestCacheTest, ACopyChangedRightAfterItsWriterLookedIsReadAgain) {
    const std::string other(kBytes.size(), 'z');
    enum class When { beforeTheWord, afterTheWord, beforeALaterStart };
    struct Case {
        const char* name;
        When when;
        std::function<void(const fs::path& copy)> change;
        FileDigestState expected;
    };
    const auto rewrite = [&](const fs::path& copy) { rewriteKeepingTimes(copy, other); };
    const auto link = [](const fs::path& copy) {
        fs::create_hard_link(copy, copy.string() + ".link");
    };
    const std::vector<Case> cases{
        {"rewritten before the word", When::beforeTheWord, rewrite, FileDigestState::changed},
        {"rewritten after the word", When::afterTheWord, rewrite, FileDigestState::changed},
        {"rewritten before a later start", When::beforeALaterStart, rewrite,
         FileDigestState::changed},
        {"linked after the word", When::afterTheWord, link, FileDigestState::matches},
        {"linked before a later start", When::beforeALaterStart, link, FileDigestState::matches},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::TemporaryDirectory place;
        const fs::path store = place.path() / "cache" / FileDigestCache::kStoreFileName;
        const fs::path written = place.path() / "copy.png";
        const struct stat status = writtenByThisProcess(written, kBytes);
        {
            FileDigestCache cache(store);
            if (test.when == When::beforeTheWord) {
                test.change(written);
            }
            cache.rememberWritten(written, status, digestOf(kBytes));
            if (test.when != When::beforeALaterStart) {
                if (test.when == When::afterTheWord) {
                    test.change(written);
                }
                EXPECT_EQ(cache.check(written, kBytes.size(), digestOf(kBytes)), test.expected);
                EXPECT_EQ(cache.hashedFileCount(), 1U);
                continue;
            }
        }
        test.change(written);
        FileDigestCache later(store);
        EXPECT_EQ(later.check(written, kBytes.size(), digestOf(kBytes)), test.expected);
        EXPECT_EQ(later.hashedFileCount(), 1U);
    }
}

// A copy written just before its first look (a package copied in right before the application
// starts) is remembered, and kept for a later start, where every change after a look moves the
// status-change time; a change right after the read, its size and times put back, is still read
// again and found changed.
TEST(FileDigestCacheTest, ACopyChangedJustBeforeItsLookIsRememberedWhereChangesMoveTheStatus) {
    testing::TemporaryDirectory folder;
    if (!givesEveryChangeAfterALookANewStatusTime(folder.path())) {
        GTEST_SKIP() << "every change within a clock tick may keep the status time here";
    }
    const fs::path store = folder.path() / "cache" / FileDigestCache::kStoreFileName;
    const fs::path copy = folder.path() / "copy.mov";
    write(copy, kBytes);
    {
        FileDigestCache cache(store);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(cache.hashedFileCount(), 1U);
    }
    {
        FileDigestCache later(store);
        EXPECT_EQ(later.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::matches);
        EXPECT_EQ(later.hashedFileCount(), 0U);
        rewriteKeepingTimes(copy, std::string(kBytes.size(), 'w'));
        EXPECT_EQ(later.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::changed);
        EXPECT_EQ(later.hashedFileCount(), 1U);
    }
    // The store knows the file by its new status and new bytes only.
    FileDigestCache last(store);
    EXPECT_EQ(last.check(copy, kBytes.size(), digestOf(kBytes)), FileDigestState::changed);
    EXPECT_EQ(last.hashedFileCount(), 0U);
}

// A writer's word is taken only where the kernel and the volume's own type give every change
// after a look a new status-change time; the type is that of the mount of the file's device.
TEST(FileDigestCacheTest, AWritersWordIsTakenOnlyWhereEveryChangeMovesTheStatusTime) {
    struct Case {
        const char* release;
        unsigned long magic;
        const char* mountType;
        bool takes;
        long statusTimeNanoseconds = 1;
    };
    const Case cases[] = {
        {"6.13.0-1-amd64", EXT4_SUPER_MAGIC, "ext4", true},
        {"7.3.0-fc", XFS_SUPER_MAGIC, "", true},
        {"6.14", BTRFS_SUPER_MAGIC, "", true},
        {"10.0.1", TMPFS_MAGIC, "", true},
        {"6.12.9", EXT4_SUPER_MAGIC, "ext4", false},
        {"5.19.0", TMPFS_MAGIC, "", false},
        {"6.13.0", EXT4_SUPER_MAGIC, "ext3", false},
        {"6.13.0", EXT4_SUPER_MAGIC, "ext2", false},
        {"6.13.0", EXT4_SUPER_MAGIC, "", false},
        {"6.13.0", NFS_SUPER_MAGIC, "nfs", false},
        // Whole seconds (small inodes): two changes within a second share a time.
        {"6.13.0", EXT4_SUPER_MAGIC, "ext4", false, 0},
        {"7.3.0", TMPFS_MAGIC, "", true, 999999999},
        {"6", TMPFS_MAGIC, "", false},
        {"", TMPFS_MAGIC, "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.release) + " " + test.mountType);
        EXPECT_EQ(givesEveryChangeAfterALookANewStatusTime(test.release, test.magic, test.mountType,
                                                           test.statusTimeNanoseconds),
                  test.takes);
    }

    const std::string mountInfo =
        "22 1 259:1 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p1 rw\n"
        "36 22 8:17 / /media/stick rw,nosuid - ext3 /dev/sdb1 rw,errors=continue\n"
        "37 22 8:18 / /media/other\\040disk rw shared:5 master:2 - ext2 /dev/sdb2 rw\n"
        "38 22 0:45 / /tmp rw - tmpfs tmpfs rw";
    EXPECT_EQ(mountTypeIn(mountInfo, 259, 1), "ext4");
    EXPECT_EQ(mountTypeIn(mountInfo, 8, 17), "ext3");
    EXPECT_EQ(mountTypeIn(mountInfo, 8, 18), "ext2");
    EXPECT_EQ(mountTypeIn(mountInfo, 0, 45), "tmpfs");
    EXPECT_EQ(mountTypeIn(mountInfo, 8, 1), "");
    EXPECT_EQ(mountTypeIn("22 1 259:1 / / rw - \n", 259, 1), "");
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
