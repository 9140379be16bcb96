/*
 * Moves projects to a home trash redirected into a test folder and checks what is left on disk,
 * both in the trash and in the library. Each test adds a package, sends a request through the
 * repository, then reads back the trashed files, the info file or the request's receipt. The
 * receipt ties a request identifier to its input and result, which is how a repeat is answered and
 * a reused identifier refused. The environment must be redirected before any move, so the
 * fixture's member order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Repository/Trash/DeletionReceipt.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::JSONValue;
using scene::MoveProjectToTrashRequest;
using scene::ProjectOperationFailure;
using testing::RepositoryTestLibrary;

// Points the home trash at a temporary XDG_DATA_HOME for the lifetime of the object.
class ScopedDataHome {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may not survive a change to the environment. A variable that was unset leaves previous_
    // empty, which differs from one set to an empty string.
    explicit ScopedDataHome(const fs::path& folder) {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) {
            previous_ = previous;
        }
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    // Puts an earlier value back even if it was an empty string, and removes the variable only if
    // it did not exist before.
    ~ScopedDataHome() {
        if (previous_) {
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

private:
    std::optional<std::string> previous_;
};

class ProjectTrashMoverTest : public ::testing::Test {
protected:
    fs::path trash() const { return library.outside() / "data/Trash"; }
    fs::path receiptPath(const std::string& requestID) const {
        return library.root() / ".deletion-requests/v2" /
               RequestStorage::requestFileName(requestID, ".json");
    }

    // Declaration order matters: the other two members take their paths from library, and the
    // variable is already set when repository is built. Destruction runs in reverse, so the
    // environment is restored while library still exists.
    RepositoryTestLibrary library;
    ScopedDataHome dataHome{library.outside() / "data"};
    FileProjectRepository repository{library.root()};
};

TEST_F(ProjectTrashMoverTest, MovesThePackageToTheHomeTrashWithItsInfoAndReplays) {
    const fs::path package = library.addPackage("project_bin", 3);
    // Read before the move, since the package is gone from this path afterwards.
    const std::string documentText = RepositoryTestLibrary::readText(package / "project.json");
    const MoveProjectToTrashRequest request{"project_bin", 3, "trash-1"};

    const auto result = repository.moveProjectToTrash(request, {});
    EXPECT_EQ(result.projectID, "project_bin");
    EXPECT_EQ(result.deletedRevision, 3);
    EXPECT_EQ(result.requestID, "trash-1");
    EXPECT_TRUE(result.movedToTrash);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.warnings.empty());

    EXPECT_FALSE(fs::exists(package));
    const fs::path trashed = trash() / "files/project_bin.mirel";
    EXPECT_EQ(RepositoryTestLibrary::readText(trashed / "project.json"), documentText);
    const std::string info =
        RepositoryTestLibrary::readText(trash() / "info/project_bin.mirel.trashinfo");
    EXPECT_TRUE(info.starts_with(
        "[Trash Info]\nPath=" + FileURL::percentEncodedPath(package.string()) + "\nDeletionDate="))
        << info;
    // The deletion time varies, so only its length is checked. The template without a path is 52
    // characters, so the file must be exactly 52 plus the length of the encoded path, with nothing
    // after the final newline.
    EXPECT_EQ(info.size(),
              std::string("[Trash Info]\nPath=\nDeletionDate=YYYY-MM-DDThh:mm:ss\n").size() +
                  FileURL::percentEncodedPath(package.string()).size());

    const auto receipt = DeletionReceipt::fromJSON(scene::LosslessJSONValueCodec::decode(
        RepositoryTestLibrary::readText(receiptPath("trash-1"))));
    EXPECT_EQ(receipt.state, RequestReceiptState::committed);
    EXPECT_EQ(receipt.result, result);

    // The same request again returns the stored result and moves nothing.
    EXPECT_EQ(repository.moveProjectToTrash(request, {}), result);
    EXPECT_EQ(std::distance(fs::directory_iterator(trash() / "files"), fs::directory_iterator()),
              1);

    // The identifier with other input is refused word for word.
    try {
        // Only the expected revision differs, 4 instead of 3. The package has already left the
        // library, so the refusal must come from the stored receipt and not from a look at the
        // project.
        repository.moveProjectToTrash({"project_bin", 4, "trash-1"}, {});
        FAIL() << "a reused identifier was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::requestIDReused);
        EXPECT_EQ(failure.message,
                  "This request identifier was already used with different input.");
    }
}

TEST_F(ProjectTrashMoverTest, NeverOverwritesAnEntryAlreadyInTheTrash) {
    fs::create_directories(trash() / "files/project_same.mirel");
    RepositoryTestLibrary::writeText(trash() / "files/project_same.mirel/keep", "earlier");
    // The info folder exists but holds nothing for this name, so the clash can only be noticed
    // from the entry under files.
    fs::create_directories(trash() / "info");
    library.addPackage("project_same");

    repository.moveProjectToTrash({"project_same", 0, "trash-2"}, {});
    EXPECT_EQ(RepositoryTestLibrary::readText(trash() / "files/project_same.mirel/keep"),
              "earlier");
    // The number follows the whole package name, and the info file takes the same numbered name so
    // that the two still belong together.
    EXPECT_TRUE(fs::exists(trash() / "files/project_same.mirel.2/project.json"));
    EXPECT_TRUE(fs::exists(trash() / "info/project_same.mirel.2.trashinfo"));
}

TEST_F(ProjectTrashMoverTest, RefusesAStaleRevisionOrAnUnsafePackageAndMovesNothing) {
    library.addPackage("project_live", 4);
    try {
        repository.moveProjectToTrash({"project_live", 3, "trash-3"}, {});
        FAIL() << "a stale revision was trashed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 4);
    }
    // A refused request leaves no receipt behind, so its identifier is not tied to the stale
    // input.
    EXPECT_FALSE(fs::exists(receiptPath("trash-3")));

    const fs::path target = library.outside() / "elsewhere.mirel";
    fs::create_directories(target);
    RepositoryTestLibrary::writeText(
        target / "project.json",
        RepositoryTestLibrary::readText(library.packagePath("project_live") / "project.json"));
    // The target holds a copy of the revision 4 document and the request expects 4, which leaves
    // the link itself as the reason for refusal.
    fs::create_directory_symlink(target, library.packagePath("project_linked"));
    try {
        repository.moveProjectToTrash({"project_linked", 4, "trash-4"}, {});
        FAIL() << "a linked package was trashed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The selected project package is not safe to remove.");
    }
    EXPECT_TRUE(fs::exists(target / "project.json"));
    EXPECT_TRUE(fs::exists(library.packagePath("project_live")));
    EXPECT_FALSE(fs::exists(trash() / "files/project_live.mirel"));

    // A link that leads nowhere is no project at all.
    fs::create_directory_symlink(library.outside() / "gone.mirel",
                                 library.packagePath("project_dangling"));
    try {
        repository.moveProjectToTrash({"project_dangling", 0, "trash-5"}, {});
        FAIL() << "a dangling link was trashed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The selected project no longer exists.");
    }
    // Asks about the link itself, because fs::exists follows links and would be false here even
    // with the link still in place.
    EXPECT_TRUE(fs::is_symlink(library.packagePath("project_dangling")));
}

TEST_F(ProjectTrashMoverTest, PendingReceiptReplaysOnlyOnceThePackageIsGone) {
    library.addPackage("project_half", 1);
    DeletionReceipt pending;
    pending.state = RequestReceiptState::pending;
    pending.result = {"project_half", 1, "trash-5", true, true, {}};
    // The fingerprint covers the kind of request and its input, but not the request identifier. It
    // has to match the request sent below, or the receipt would stand for different input.
    JSONValue identity = scene::JSONObject{{"expectedRevision", scene::JSONValue::integer(1)},
                                           {"projectID", "project_half"}};
    pending.fingerprint = RequestReceiptStore::fingerprint(RequestKind::moveToTrash, identity);
    fs::create_directories(receiptPath("trash-5").parent_path());
    // Written without "warnings": read as none.
    scene::JSONObject resultObject = *pending.result.toJSON().object();
    // Stops the test if the key was not there to remove, since the missing-key case would then not
    // be what is exercised.
    ASSERT_TRUE(resultObject.erase("warnings"));
    scene::JSONObject receiptObject = *pending.toJSON().object();
    receiptObject.set("result", JSONValue(resultObject));
    const std::string text = scene::LosslessJSONValueCodec::encode(JSONValue(receiptObject), true);
    RepositoryTestLibrary::writeText(receiptPath("trash-5"), text);

    // The package is still there: the move is carried out.
    EXPECT_EQ(repository.moveProjectToTrash({"project_half", 1, "trash-5"}, {}), pending.result);
    // A stored result returned without any move would also pass the comparison above, so the disk
    // is checked to show that the pending request was really carried out.
    EXPECT_FALSE(fs::exists(library.packagePath("project_half")));
    EXPECT_TRUE(fs::exists(trash() / "files/project_half.mirel"));
}

}  // namespace
}  // namespace mirel::repository
