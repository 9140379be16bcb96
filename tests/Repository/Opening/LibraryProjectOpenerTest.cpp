/*
 * Opens projects in real library folders on disk and checks either the document that comes back or
 * the code and message of the failure thrown. The table-driven tests build a fresh library for
 * each case, let the case damage it, and construct the repository only afterwards, so that the
 * repository meets the damage as it would at a start. Other tests look past the returned value: at
 * the document left on disk, at the count of hashed bytes, or at what a forked child running as
 * another user was told. Small helpers turn a throw into a value, give a file tree to a user and
 * carry text back from that child.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Migrations/LibraryProjectMigrating.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::OpenLibraryProjectRequest;
using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;
using testing::RepositoryTestLibrary;

// Many kinds of damage end in this one message, so a case that expects it proves the refusal but
// not which check made it.
constexpr const char* kNotValidated = "The selected Mirel project could not be validated.";

// Turns the expected throw into a value whose fields the caller can compare. ADD_FAILURE records
// an unexpected success without ending the test, and the internalError returned then matches
// nothing that the callers accept. Exceptions of another type pass through to the test.
ProjectOperationFailure openFailure(FileProjectRepository& repository,
                                    const OpenLibraryProjectRequest& request) {
    try {
        repository.openLibraryProject(request, {});
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the project opened";
    return ProjectOperationFailure(Code::internalError, "opened", false, true);
}

TEST(LibraryProjectOpenerTest, OpensAValidPackage) {
    RepositoryTestLibrary library;
    const auto document = RepositoryTestLibrary::document("project_valid", 7, "Valid");
    const fs::path package = library.addPackage(document);
    FileProjectRepository repository(library.root());

    // The second member of the request is the revision the caller expects; 7 is the one just
    // written.
    const auto result = repository.openLibraryProject({"project_valid", 7}, {});
    EXPECT_EQ(result.document, document);
    EXPECT_EQ(result.summary.id, "project_valid");
    EXPECT_EQ(result.summary.name, "Valid");
    EXPECT_EQ(result.summary.revision, 7);
    EXPECT_EQ(result.summary.canvasWidth, 1600);
    EXPECT_EQ(result.summary.canvasHeight, 900);
    // The expected URL is built from the canonical path, with links resolved, and ends in a slash
    // because it names a folder.
    EXPECT_EQ(result.projectURL, "file://" + fs::canonical(package).string() + "/");
    // Without an expected revision the open accepts whichever revision is on disk.
    EXPECT_EQ(repository.openLibraryProject({"project_valid", std::nullopt}, {}).document,
              document);
}

TEST(LibraryProjectOpenerTest, RefusesBrokenPackagesWithTheirFailures) {
    struct Case {
        const char* name;
        std::function<void(const RepositoryTestLibrary&)> prepare;
        OpenLibraryProjectRequest request;
        Code code;
        // An empty message asks only for some refusal, see the loop below.
        std::string message;
        std::optional<std::int64_t> currentRevision;
    };
    // Builds a case's prepare step: a valid package first, then its project.json replaced by the
    // text, so that the document is the only thing wrong. The pointer is captured as it is, which
    // holds for string literals because they live as long as the program.
    auto withDocumentText = [](const char* text) {
        return [text](const RepositoryTestLibrary& library) {
            library.addPackage("project_x");
            RepositoryTestLibrary::writeText(library.packagePath("project_x") / "project.json",
                                             text);
        };
    };
    const std::vector<Case> cases = {
        {"negative expected revision",
         [](const RepositoryTestLibrary&) {},
         {"project_x", -1},
         Code::revisionConflict,
         "The selected project revision is invalid.",
         std::nullopt},
        {"missing package",
         [](const RepositoryTestLibrary&) {},
         {"project_x", std::nullopt},
         Code::projectNotFound,
         "The selected project no longer exists.",
         std::nullopt},
        {"malformed JSON",
         withDocumentText("{\"projectID\":"),
         {"project_x", std::nullopt},
         Code::projectUnreadable,
         kNotValidated,
         std::nullopt},
        {"empty document",
         withDocumentText(""),
         {"project_x", std::nullopt},
         Code::projectUnreadable,
         kNotValidated,
         std::nullopt},
        {"missing document",
         [](const RepositoryTestLibrary& library) {
             // The package folder exists but is empty, which is reported as unreadable and not as
             // a missing project.
             fs::create_directories(library.packagePath("project_x"));
         },
         {"project_x", std::nullopt},
         Code::projectUnreadable,
         kNotValidated,
         std::nullopt},
        {"document of another project in the package",
         [](const RepositoryTestLibrary& library) {
             // The package is valid under its own name. After the rename the folder says project_x
             // while the document inside still says project_y.
             library.addPackage("project_y");
             fs::rename(library.packagePath("project_y"), library.packagePath("project_x"));
         },
         {"project_x", std::nullopt},
         Code::projectUnreadable,
         "The project package identity does not match its document.",
         std::nullopt},
        {"stale expected revision",
         [](const RepositoryTestLibrary& library) { library.addPackage("project_x", 7); },
         {"project_x", 5},
         Code::revisionConflict,
         "The project changed after the Dashboard was loaded.",
         7},
        {"unsafe identifier",
         [](const RepositoryTestLibrary&) {},
         {"project_../x", std::nullopt},
         Code::projectUnreadable,
         "",
         std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new library for each case keeps the damage of one from reaching the next.
        RepositoryTestLibrary library;
        testCase.prepare(library);
        FileProjectRepository repository(library.root());
        const auto failure = openFailure(repository, testCase.request);
        // Here the row's code is not compared. Any failure will do except internalError, which is
        // also what openFailure returns when the project opened.
        if (testCase.message.empty()) {
            EXPECT_NE(failure.code, Code::internalError);
            continue;
        }
        EXPECT_EQ(failure.code, testCase.code);
        EXPECT_EQ(failure.message, testCase.message);
        // Set in the stale case alone: the package holds revision 7, the request expects 5, and
        // the failure carries 7 so that the caller learns where the project stands. A negative
        // expected revision has no such value, even though it shares the revisionConflict code.
        EXPECT_EQ(failure.currentRevision, testCase.currentRevision);
    }
}

// Links, special files and oversize files are refused, and nothing outside the library is read.
TEST(LibraryProjectOpenerTest, RefusesUnsafePathsInsideAndAroundThePackage) {
    // No request here: every case opens project_x without an expected revision, so the revision
    // cannot be the cause of a refusal.
    struct Case {
        const char* name;
        std::function<void(const RepositoryTestLibrary&)> prepare;
        Code code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"project.json is a symbolic link",
         [](const RepositoryTestLibrary& library) {
             library.addPackage("project_x");
             // The real document is moved out and linked back from its old place. Its content
             // stays valid and reachable, so it is the link itself that must be refused.
             const fs::path target = library.outside() / "project.json";
             fs::rename(library.packagePath("project_x") / "project.json", target);
             fs::create_symlink(target, library.packagePath("project_x") / "project.json");
         },
         Code::projectUnreadable, kNotValidated},
        {"package is a symbolic link to a package outside the library",
         [](const RepositoryTestLibrary& library) {
             library.addPackage("project_x");
             // The same move for the whole package: following the link would lead to a complete,
             // valid project.
             const fs::path target = library.outside() / "project_x.mirel";
             fs::rename(library.packagePath("project_x"), target);
             fs::create_directory_symlink(target, library.packagePath("project_x"));
         },
         Code::projectUnreadable, kNotValidated},
        {"package is a dangling symbolic link",
         [](const RepositoryTestLibrary& library) {
             // The target is never created. The result is projectNotFound, as for a package that
             // does not exist, while a link to something real gives projectUnreadable.
             fs::create_directory_symlink(library.outside() / "gone",
                                          library.packagePath("project_x"));
         },
         Code::projectNotFound, "The selected project no longer exists."},
        {"package is a regular file",
         [](const RepositoryTestLibrary& library) {
             RepositoryTestLibrary::writeText(library.packagePath("project_x"), "x");
         },
         Code::projectUnreadable, kNotValidated},
        {"project.json is a FIFO",
         [](const RepositoryTestLibrary& library) {
             fs::create_directories(library.packagePath("project_x"));
             // Nobody ever writes to this FIFO. A plain blocking open for reading would wait for a
             // writer for good, so an opener that did this would hang the test instead of failing
             // it. The ASSERT leaves only this lambda, not the test around it.
             ASSERT_EQ(::mkfifo((library.packagePath("project_x") / "project.json").c_str(), 0600),
                       0);
         },
         Code::projectUnreadable, kNotValidated},
        {"project.json is a folder",
         [](const RepositoryTestLibrary& library) {
             // Creates the package and, inside it, a folder under the document's name.
             fs::create_directories(library.packagePath("project_x") / "project.json");
         },
         Code::projectUnreadable, kNotValidated},
        {"project.json is larger than 64 MiB",
         [](const RepositoryTestLibrary& library) {
             library.addPackage("project_x");
             // 64 * 1024 * 1024 is 67108864, so this is the smallest size above 64 MiB. Growing
             // the file fills the new part with zero bytes and needs no large buffer in the test.
             fs::resize_file(library.packagePath("project_x") / "project.json", 67108865);
         },
         Code::projectUnreadable, kNotValidated},
        {"lock file is a symbolic link",
         [](const RepositoryTestLibrary& library) {
             library.addPackage("project_x");
             // No repository has run on this library yet, so the lock folder has to be made by
             // hand before a link can be placed in it.
             fs::create_directories(library.root() / ".locks");
             // The link's target exists and is a regular file, and the package is valid too, which
             // leaves the link at the lock's path as the reason for the failure.
             RepositoryTestLibrary::writeText(library.outside() / "x.lock", "");
             fs::create_symlink(library.outside() / "x.lock",
                                library.root() / ".locks/project_x.lock");
         },
         Code::projectLibraryUnavailable, "Mirel could not lock this project for editing."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RepositoryTestLibrary library;
        testCase.prepare(library);
        FileProjectRepository repository(library.root());
        const auto failure = openFailure(repository, {"project_x", std::nullopt});
        EXPECT_EQ(failure.code, testCase.code);
        EXPECT_EQ(failure.message, testCase.message);
    }
}

// Gives the entry at `path`, and everything below it, to `uid`, folders with `folderMode`.
void giveTree(const fs::path& path, uid_t uid, mode_t folderMode) {
    // lchown changes a link itself and not what it names. The uid serves as the group id as well.
    // The ASSERT macros need a function that returns void, and a failure ends only the current
    // level of the recursion.
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
    // symlink_status does not follow links, so a link to a folder is not walked and the recursion
    // stays inside the tree.
    if (fs::is_directory(fs::symlink_status(path))) {
        ASSERT_EQ(::chmod(path.c_str(), folderMode), 0);
        for (const auto& entry : fs::directory_iterator(path)) {
            giveTree(entry.path(), uid, folderMode);
        }
    } else {
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
}

// What `work` returns when run in a child process as the user `uid` (no groups).
std::string asUser(uid_t uid, const std::function<std::string()>& work) {
    // The child writes its text into channel[1] and the parent reads it from channel[0]; each side
    // closes the end it does not use.
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Sent back unchanged when a step of the user change fails, so the caller's comparison
        // shows the cause and `work` never runs with root's rights.
        std::string said = "could not change user";
        // The order matters: once setuid has given up root, the process may no longer drop its
        // groups or change its group id.
        if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0) {
            said = work();
        }
        // The child leaves through _exit, which runs no destructors and no exit handlers. A normal
        // return would let it carry on with the rest of the tests and clean up the library that
        // the parent still uses. A short or failed write becomes exit status 1.
        const ssize_t written = ::write(channel[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its own write end by now. If it were still open, read would never
    // report the end of the data and the loop would not finish.
    std::string said;
    char buffer[512];
    // Text longer than the buffer arrives in pieces; 0 means the child's end is closed, and an
    // error ends the loop too.
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The text counts only if the child exited by itself with 0. After a signal or an incomplete
    // write the prefix makes the comparison fail and still shows what arrived.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed: " + said;
}

// A package that another user owns and only that user can write opens for viewing, and a change
// to it is refused as one to a read-only project; a journal folder that others can write is still
// refused. Handing files to other users needs root.
TEST(LibraryProjectOpenerTest, OpensAPackageOfAnotherUserForViewing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the package to another user";
    }
    // Plain numeric ids are enough, since the kernel needs no account behind them. The first runs
    // the repository, the second owns the package.
    constexpr uid_t kUser = 12345;
    constexpr uid_t kOwner = 12346;
    // The outcome joins two results with "; ": what the open said, then what the import said.
    struct Case {
        const char* name;
        mode_t journalMode;
        std::string outcome;
    };
    const Case cases[] = {
        {"journal only its owner can write", 0755,
         "opened; This project is read-only, so Mirel cannot save changes to it."},
        {"journal others can write", 0777,
         "The scene transaction store is unsafe.; "
         "This project is read-only, so Mirel cannot save changes to it."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RepositoryTestLibrary library;
        const auto document = RepositoryTestLibrary::document("project_x", 3);
        const fs::path package = library.addPackage(document);
        // The journal has to exist beforehand so that it can be given to the owner and get its
        // mode below.
        fs::create_directories(package / ".transactions/scene-v1/committed");
        const fs::path image = library.outside() / "image.png";
        mirel::testing::media::writeBytes(image, mirel::testing::media::encodeImage(8, 8, "PNG"));
        // The package is handed over second, so that its owner wins wherever the two trees
        // overlap.
        giveTree(library.outside().parent_path(), kUser, 0700);
        giveTree(package, kOwner, 0755);
        // Has to follow giveTree, which has just set every folder of the package to 0755.
        ASSERT_EQ(::chmod((package / ".transactions/scene-v1").c_str(), testCase.journalMode), 0);

        // The repository is constructed inside the child, so everything it does has kUser's
        // rights. Results return as text because a gtest failure recorded in the child would not
        // reach the parent's results.
        const std::string outcome = asUser(kUser, [&] {
            FileProjectRepository repository(library.root());
            std::string said;
            try {
                said = repository.openLibraryProject({"project_x", 3}, {}).document == document
                           ? "opened"
                           : "another document";
            } catch (const ProjectOperationFailure& failure) {
                said = failure.message;
            }
            try {
                // Tried even after a refused open. With mode 0755 the text is "opened; " and the
                // read-only message; with 0777 it is the unsafe store message, "; " and the same
                // read-only message.
                testing::importBackgroundImage(repository, "project_x", 3, image,
                                               "asset_read_only");
                return said + "; imported";
            } catch (const ProjectOperationFailure& failure) {
                return said + "; " + failure.message;
            }
        });
        EXPECT_EQ(outcome, testCase.outcome);
    }
}

// A library whose root cannot hold its lock folder (something else stands at ".locks") opens its
// projects for viewing, without the lock and writing nothing; no change can be saved there, and
// the project opens normally once the lock folder can be made.
TEST(LibraryProjectOpenerTest, ALibraryThatCannotHoldItsLocksOpensProjectsForViewing) {
    struct Case {
        const char* name;
        // Receives the path of .locks and puts something there that cannot serve as the lock
        // folder.
        std::function<void(const fs::path&)> block;
    };
    // The link leads to its own parent, the library root, which is a real folder. Reaching a
    // usable folder through it is still not accepted as a lock folder.
    const std::vector<Case> cases{
        {"a file at .locks",
         [](const fs::path& locks) { RepositoryTestLibrary::writeText(locks, "x"); }},
        {"a link at .locks",
         [](const fs::path& locks) { fs::create_directory_symlink(locks.parent_path(), locks); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RepositoryTestLibrary library;
        const auto document = RepositoryTestLibrary::document("project_x", 3);
        library.addPackage(document);
        // Placed before the repository is constructed, so that it cannot make the folder first.
        test.block(library.root() / ".locks");
        EXPECT_FALSE(ProjectLockManager::canHoldLockFiles(library.root()));
        FileProjectRepository repository(library.root());
        EXPECT_EQ(repository.openLibraryProject({"project_x", 3}, {}).document, document);
        // The workspace's first request, its history lease, says why nothing can be changed.
        try {
            repository.retainSceneHistoryAssets("project_x", {document}, {});
            ADD_FAILURE() << "a lease was taken";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message,
                      "This project is read-only, so Mirel cannot save changes to it.");
        }
        const auto image = library.outside() / "image.png";
        mirel::testing::media::writeBytes(image, mirel::testing::media::encodeImage(8, 8, "PNG"));
        // Only the type is checked here; the comparison with the document on disk below shows that
        // the attempt changed nothing in it.
        EXPECT_THROW(testing::importBackgroundImage(repository, "project_x", 3, image, "asset_x"),
                     ProjectOperationFailure);
        EXPECT_EQ(library.documentOnDisk("project_x"), document);

        // Removes the link itself, not the library root it points to. The same repository object
        // then opens the project again.
        fs::remove(library.root() / ".locks");
        EXPECT_TRUE(ProjectLockManager::canHoldLockFiles(library.root()));
        EXPECT_EQ(repository.openLibraryProject({"project_x", 3}, {}).document, document);
    }
}

// The opening looks at each media copy's presence, size and type but reads none of its bytes:
// a copy of a few gigabytes would hold the person back for seconds, and the workspace's check
// judges the copy in the background.
TEST(LibraryProjectOpenerTest, OpeningReadsNoMediaCopy) {
    RepositoryTestLibrary library;
    library.addPackage("project_x", 3);
    FileProjectRepository repository(library.root());
    const fs::path image = library.outside() / "image.png";
    mirel::testing::media::writeBytes(image, mirel::testing::media::noisePNG(64, 7));
    // The import returns the document after its change, so the requests below use its revision and
    // not the 3 that the package started with.
    const auto imported =
        testing::importBackgroundImage(repository, "project_x", 3, image, "asset_opened");
    support::FileDigestCache& digests = support::FileDigestCache::shared();

    // The cache is shared by the whole process and counts what earlier work hashed too, so only
    // the difference means anything. The starting value is taken after the import, whose own
    // reading must not count.
    const std::uint64_t readBefore = digests.hashedByteCount();
    EXPECT_EQ(repository.openLibraryProject({"project_x", imported.revision}, {}).document,
              imported);
    // The snapshot is held to the same rule as the open: it may not hash the media either.
    EXPECT_EQ(repository.readLibraryProjectSnapshot({"project_x", imported.revision}, {})
                  .project.document,
              imported);
    EXPECT_EQ(digests.hashedByteCount(), readBefore);
}

TEST(LibraryProjectOpenerTest, LibraryRootReachedThroughASymbolicLinkIsRefused) {
    RepositoryTestLibrary library;
    library.addPackage("project_x");
    // The link lies outside the library and names a valid one with a valid package, so the way the
    // root is reached is the only thing left to refuse.
    const fs::path linkedRoot = library.outside() / "LinkedLibrary";
    fs::create_directory_symlink(library.root(), linkedRoot);
    FileProjectRepository repository(linkedRoot);
    const auto failure = openFailure(repository, {"project_x", std::nullopt});
    EXPECT_EQ(failure.message, kNotValidated);
}

// A registered migration's document is written back under the lock; without a change nothing is
// written.
TEST(LibraryProjectOpenerTest, WritesBackWhatAMigrationChanged) {
    // Returning nullopt says there is nothing to change. The check on the name makes the migration
    // settle after one run: the first open turns revision 2 into 3, and the next finds the name
    // already changed.
    struct RenamingMigration final : LibraryProjectMigrating {
        std::optional<scene::SceneDocument> migratedDocument(const scene::SceneDocument& document,
                                                             std::stop_token) override {
            if (document.metadata.name == "Migrated") {
                return std::nullopt;
            }
            auto migrated = document;
            migrated.metadata.name = "Migrated";
            migrated.revision += 1;
            return migrated;
        }
    } migration;
    RepositoryTestLibrary library;
    library.addPackage("project_old", 2);
    FileProjectRepository repository(library.root());
    // The migration is declared before the repository and so is destroyed after it, which keeps it
    // alive for as long as the repository may call it.
    repository.addOpeningMigration(migration);

    // The expected revision is the one on disk before the migration. The result already carries
    // the next one, 3.
    const auto opened = repository.openLibraryProject({"project_old", 2}, {});
    EXPECT_EQ(opened.document.metadata.name, "Migrated");
    EXPECT_EQ(opened.summary.revision, 3);
    EXPECT_EQ(library.documentOnDisk("project_old"), opened.document);
    // Expects the migrated revision. A second rewrite would raise it to 4 and the documents would
    // differ.
    EXPECT_EQ(repository.openLibraryProject({"project_old", 3}, {}).document, opened.document);
}

}  // namespace
}  // namespace mirel::repository
