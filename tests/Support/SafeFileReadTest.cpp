/*
 * Exercises readFileSafely and statFileSafely, which resolve a path against a root directory and
 * refuse to leave it or to follow a symbolic link below it. The fixture puts the root one level
 * below the temporary directory, so a real file lies just outside it. refusal() turns the thrown
 * failure into a value that tables can compare. Injected faults stand in for errors a real disk
 * doesn't give on demand, and they are cleared after each test.
 */
#include "Mirel/Support/SafeFileRead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>

#include "Mirel/Support/FileOperationFaults.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;
using Reason = SafeFileReadFailureReason;

class SafeFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "folder" / "nested");
        write(root() / "folder" / "nested" / "file.txt", "contents");
        write(root() / "top.txt", "top");
        write(outside() / "secret.txt", "secret");
    }
    void TearDown() override { FileOperationFaultInjector::clear(); }

    fs::path root() const { return directory_.path() / "root"; }
    // The parent of root(), so "../secret.txt" names a file that exists and its refusal can't be
    // mistaken for a missing file.
    fs::path outside() const { return directory_.path(); }

    static void write(const fs::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }

    // The reason readFileSafely refuses `file`, or nullopt when it reads.
    std::optional<Reason> refusal(const fs::path& file, std::uint64_t maximumBytes = 1024) {
        // An exception of another type passes through and fails the test instead of counting as a
        // refusal.
        try {
            readFileSafely(file, root(), maximumBytes);
            return std::nullopt;
        } catch (const SafeFileReadFailure& failure) {
            return failure.reason();
        }
    }

    mirel::testing::TemporaryDirectory directory_;
};

TEST_F(SafeFileReadTest, ReadsFilesInsideTheRoot) {
    // The limit is inclusive: "contents" has 8 bytes and is read with a maximum of 8, as "top" is
    // with 3 and the empty file with 0.
    EXPECT_EQ(readFileSafely(root() / "folder" / "nested" / "file.txt", root(), 8), "contents");
    // A relative path starts at the root, not at the working directory.
    EXPECT_EQ(readFileSafely("folder/nested/file.txt", root(), 100), "contents");
    // ".." is accepted as long as the path ends inside the root, and the trailing separator that
    // root() / "" adds makes no difference.
    EXPECT_EQ(readFileSafely(root() / "folder" / ".." / "top.txt", root() / "", 3), "top");
    write(root() / "empty", "");
    EXPECT_EQ(readFileSafely("empty", root(), 0), "");
}

TEST_F(SafeFileReadTest, RefusesWhatCouldRedirectOrStallTheRead) {
    fs::create_symlink(root() / "top.txt", root() / "link.txt");
    fs::create_directory_symlink(root() / "folder", root() / "linkedFolder");
    fs::create_directory_symlink(outside(), root() / "escape");
    fs::create_symlink(root() / "missing", root() / "dangling");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    // One byte more than the default limit of refusal().
    write(root() / "large.bin", std::string(1025, 'x'));

    struct Case {
        fs::path file;
        Reason reason;
    };
    // "linkedFolder/nested/file.txt" leads back into the root and is refused all the same, so a
    // link counts in the middle of a path as well as at its end. A dangling link is symbolicLink,
    // not notFound, because the link itself is judged and not its target. The root is no file
    // inside itself, whether given in full or as ".".
    const Case cases[] = {
        {"link.txt", Reason::symbolicLink},
        {"dangling", Reason::symbolicLink},
        {"linkedFolder/nested/file.txt", Reason::symbolicLink},
        {"escape/secret.txt", Reason::symbolicLink},
        {"pipe", Reason::notRegularFile},  // must not block waiting for a writer
        {"folder", Reason::notRegularFile},
        {"large.bin", Reason::tooLarge},
        {"missing.txt", Reason::notFound},
        {"folder/absent/file.txt", Reason::notFound},
        {"top.txt/below", Reason::notFound},
        {"../secret.txt", Reason::outsideRoot},
        {"folder/../../secret.txt", Reason::outsideRoot},
        {outside() / "secret.txt", Reason::outsideRoot},
        {root(), Reason::outsideRoot},
        {".", Reason::outsideRoot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.file), c.reason) << c.file;
    }
    // Location decides first: /dev/null is no regular file either, yet the reason is outsideRoot.
    EXPECT_EQ(refusal("/dev/null"), Reason::outsideRoot);
    EXPECT_EQ(refusal(root() / "top.txt", 2), Reason::tooLarge);
}

TEST_F(SafeFileReadTest, ReportsTheFaultsOfOpenAndRead) {
    FileOperationFaultInjector::failAt(FileOperationStep::read, 0, EIO);
    EXPECT_EQ(refusal("top.txt"), Reason::unreadable);
    // The root, then "folder", then "nested", then the file: the 3rd open is "nested".
    FileOperationFaultInjector::failAt(FileOperationStep::open, 2, EACCES);
    try {
        readFileSafely("folder/nested/file.txt", root(), 100);
        FAIL() << "expected a failure";
    } catch (const SafeFileReadFailure& failure) {
        EXPECT_EQ(failure.reason(), Reason::unreadable);
        // The path is opened one component at a time, so the failure names the folder that could
        // not be opened, not the file that was asked for.
        EXPECT_EQ(failure.path(), root() / "folder" / "nested");
        EXPECT_EQ(failure.errorNumber(), EACCES);
    }
}

TEST_F(SafeFileReadTest, StatusFollowsTheSameRules) {
    const auto status = statFileSafely("folder/nested/file.txt", root());
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 8u);
    struct stat expected {};
    // A plain stat of the same file is the independent reference. An inode number is unique only
    // within its device, so both are compared.
    ASSERT_EQ(::stat((root() / "folder" / "nested" / "file.txt").c_str(), &expected), 0);
    EXPECT_EQ(status->inode, expected.st_ino);
    EXPECT_EQ(status->device, expected.st_dev);
    // The reported time can carry a fraction of a second, which is cut off to match the whole
    // seconds in tv_sec.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(
                  std::chrono::time_point_cast<std::chrono::seconds>(status->modificationTime)),
              expected.st_mtim.tv_sec);

    // Absence is an ordinary answer here, an empty optional, whereas a link or a path outside the
    // root throws.
    EXPECT_FALSE(statFileSafely("missing.txt", root()).has_value());
    fs::create_symlink(root() / "top.txt", root() / "link.txt");
    EXPECT_THROW(statFileSafely("link.txt", root()), SafeFileReadFailure);
    EXPECT_THROW(statFileSafely("../secret.txt", root()), SafeFileReadFailure);
}

}  // namespace
}  // namespace mirel::support
