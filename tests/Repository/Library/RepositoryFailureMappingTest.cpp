/*
 * Checks the sentences a user reads when a file operation fails. Each test wraps a made-up error
 * in an exception_ptr and hands it to the mapping, which answers through one function for failures
 * while opening a project and another for failures while changing it. The first test runs a table
 * of errors through both; the second covers a full disk reported from deep inside a package or
 * with no path at all.
 */
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using support::FileOperationFailure;
using support::FileOperationStep;

// Whether a refused file operation was a read or a write decides what the user is told: a
// project that cannot be read, one that cannot be changed, or a read-only project.
TEST(RepositoryFailureMappingTest, RefusalsSayWhetherReadingOrWritingWasRefused) {
    // The errors are invented, but the paths are looked up for real: open with EACCES is expected
    // to count as a read for the existing path and as a write for the missing one. The temporary
    // directory must therefore exist and the second name must not.
    const fs::path existing = fs::temp_directory_path();
    const fs::path missing = existing / "mirel-no-such-file.tmp";
    // One failure with the message expected from each of the two mapping functions.
    struct Case {
        const char* name;
        FileOperationFailure error;
        std::string opening;
        std::string change;
    };
    const std::string readRefused = "Mirel does not have permission to read this project.";
    const std::string writeRefused = "Mirel does not have permission to change this project.";
    const std::string readOnly = "This project is read-only, so Mirel cannot save changes to it.";
    // A refused read during a change gets this neutral wording, because "read-only" would be
    // untrue of a project that cannot even be read.
    const std::string accessRefused = "Mirel does not have permission to access this project.";
    // The folder is named, not the file: an error on existing / "project.json" or on the missing
    // file must still yield the path of existing.
    const std::string fullDisk =
        "There is no space left on the disk that holds “" + existing.string() + "”.";
    // EROFS arises only when writing, so it counts as a refused write even on an existing path,
    // where EACCES counts as a refused read.
    const std::vector<Case> cases{
        {"reading an existing file",
         {FileOperationStep::open, existing, EACCES},
         readRefused,
         accessRefused},
        {"reading its bytes",
         {FileOperationStep::read, existing, EPERM},
         readRefused,
         accessRefused},
        {"creating a temporary file",
         {FileOperationStep::open, missing, EACCES},
         writeRefused,
         readOnly},
        {"renaming into place",
         {FileOperationStep::rename, existing, EACCES},
         writeRefused,
         readOnly},
        {"a read-only disk", {FileOperationStep::open, existing, EROFS}, writeRefused, readOnly},
        {"a full disk, naming the folder",
         {FileOperationStep::write, existing, ENOSPC},
         fullDisk,
         fullDisk},
        {"a spent quota, naming the file's folder",
         {FileOperationStep::fsync, existing / "project.json", EDQUOT},
         fullDisk,
         fullDisk},
        {"a full disk at the creation of a file",
         {FileOperationStep::open, missing, ENOSPC},
         fullDisk,
         fullDisk},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::exception_ptr error = std::make_exception_ptr(test.error);
        EXPECT_EQ(RepositoryFailureMapping::mappedOpeningFailure(error).message, test.opening);
        EXPECT_EQ(RepositoryFailureMapping::mappedFailure(error).message, test.change);
    }
}

// A full disk that no file operation names still says that the disk is full, and the failure is
// recognised as one wherever it is shown; a file inside a package names the package.
TEST(RepositoryFailureMappingTest, AFullDiskWithoutAPathIsStillSaidAsSuch) {
    // Nothing is created here. The failing file lies three levels below the package, and the
    // expected message must climb past scene-v1 and .transactions to project_full.mirel.
    const fs::path package = fs::temp_directory_path() / "project_full.mirel";
    EXPECT_EQ(RepositoryFailureMapping::mappedFailure(
                  std::make_exception_ptr(FileOperationFailure(
                      FileOperationStep::write,
                      package / ".transactions" / "scene-v1" / "pending.json", ENOSPC)))
                  .message,
              "There is no space left on the disk that holds “" + package.string() + "”.");

    const auto failure = RepositoryFailureMapping::mappedFailure(
        std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())));
    EXPECT_EQ(failure.message, "There is no space left on the disk.");
    EXPECT_EQ(failure.suggestedAction, "Free up space on that disk, then try again.");
    EXPECT_TRUE(failure.retryable);
    EXPECT_TRUE(RepositoryFailures::isNoSpaceLeft(failure));
    // The counter-check: an unrelated failure must not be taken for a full disk.
    EXPECT_FALSE(RepositoryFailures::isNoSpaceLeft(RepositoryFailures::libraryUnavailable()));
}

}  // namespace
}  // namespace mirel::repository
