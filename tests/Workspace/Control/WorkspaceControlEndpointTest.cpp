/*
 * Drives a control endpoint through a real temporary directory and checks what it leaves on disk.
 * Requests are JSON files dropped into one folder; a pass hands on the well-formed ones, and an
 * answer is written under the same file name in a second folder. A request file stays until it is
 * removed by id, so the caller names the ids still being answered on each pass or receives them
 * again. Files that break a rule disappear without an answer, and names starting with a dot are
 * skipped.
 */
#include "Mirel/Workspace/Control/WorkspaceControlEndpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "Mirel/Support/UUID.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Control/ControlTestSupport.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using testing::controlRequest;
using testing::deliver;
using testing::encoded;
using testing::readResponse;
using testing::writeText;

// lstat reports a link itself rather than its target. The mask keeps the special bits too, so 0700
// matches only when setuid, setgid and sticky are clear. If lstat fails, the zeroed struct makes
// the result 0.
mode_t permissions(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class WorkspaceControlEndpointTest : public ::testing::Test {
protected:
    fs::path requests() const { return endpoint.requestsDirectory(); }
    fs::path responses() const { return endpoint.responsesDirectory(); }
    std::vector<MirelAppWorkspaceControlRequest> pass(
        const std::set<std::string>& processing = {}) {
        return endpoint.takeRequests(processing);
    }

    mirel::testing::TemporaryDirectory temporary;
    // Must be declared after temporary: members are built in this order and the path is read here,
    // and the endpoint is destroyed before the directory it lives in.
    WorkspaceControlEndpoint endpoint{temporary.path() / "runtime"};
};

TEST_F(WorkspaceControlEndpointTest, EveryLevelIsAPrivateFolderAndEachLaunchIsFresh) {
    const fs::path control = temporary.path() / "runtime" / "WorkspaceControl";
    EXPECT_EQ(endpoint.directory().parent_path(), control);
    const std::string name = endpoint.directory().filename().string();
    EXPECT_TRUE(support::isCanonicalUUID(name));
    for (char character : name) {
        EXPECT_FALSE(character >= 'A' && character <= 'Z');
    }
    for (const fs::path& folder :
         {temporary.path() / "runtime", control, endpoint.directory(), requests(), responses()}) {
        EXPECT_EQ(permissions(folder), 0700u) << folder;
    }
    const WorkspaceControlEndpoint next(temporary.path() / "runtime");
    EXPECT_NE(next.directory(), endpoint.directory());
    EXPECT_TRUE(fs::exists(endpoint.directory()));  // earlier endpoints stay
}

TEST_F(WorkspaceControlEndpointTest, AFolderThatCannotBePreparedFailsTheEndpoint) {
    writeText(temporary.path() / "occupied", "a file where the runtime folder should be");
    EXPECT_ANY_THROW(WorkspaceControlEndpoint(temporary.path() / "occupied"));
    fs::create_directories(temporary.path() / "elsewhere");
    // The link leads to a usable directory, so the refusal is for the link itself.
    fs::create_directory_symlink(temporary.path() / "elsewhere", temporary.path() / "linked");
    EXPECT_ANY_THROW(WorkspaceControlEndpoint(temporary.path() / "linked"));
}

TEST_F(WorkspaceControlEndpointTest, AWellFormedRequestIsHandedOnAndLeftUntilAnswered) {
    const auto request = controlRequest("req-1");
    deliver(requests(), request);
    EXPECT_EQ(pass(), std::vector<MirelAppWorkspaceControlRequest>{request});
    EXPECT_TRUE(fs::exists(requests() / "req-1.json"));
    // While it is being answered, later passes leave it alone.
    EXPECT_TRUE(pass({"req-1"}).empty());
    EXPECT_FALSE(readResponse(responses(), "req-1"));

    // The largest file accepted.
    std::string largest = encoded(controlRequest("req-2"));
    // Trailing spaces are legal JSON, so padding changes the size and not the request: 65536 bytes
    // pass, while 65537 are refused in the next test.
    largest.resize(65536, ' ');
    writeText(requests() / "req-2.json", largest);
    // Both files are on disk, but req-1 is named as in progress, so the pass returns req-2 alone.
    EXPECT_EQ(pass({"req-1"}),
              std::vector<MirelAppWorkspaceControlRequest>{controlRequest("req-2")});

    EXPECT_TRUE(endpoint.writeResponse(MirelAppWorkspaceControlResponse::failed(
        "req-1", request.projectID, request.requestID,
        WorkspaceControlFailures::workspaceUnavailable())));
    endpoint.removeRequest("req-1");
    EXPECT_FALSE(fs::exists(requests() / "req-1.json"));
    EXPECT_EQ(permissions(responses() / "req-1.json"), 0600u);
    EXPECT_EQ(readResponse(responses(), "req-1")->response.failure,
              WorkspaceControlFailures::workspaceUnavailable());
}

TEST_F(WorkspaceControlEndpointTest, BrokenRequestFilesAreRemovedWithoutAnAnswer) {
    // The file name and the id inside must agree: here name-differs.json holds the id other.
    auto named = [](std::string id, std::string file) {
        auto request = controlRequest(std::move(id));
        request.id = std::move(file);
        return request;
    };
    auto withProject = [](std::string id, std::string project) {
        auto request = controlRequest(std::move(id));
        request.projectID = std::move(project);
        return request;
    };
    struct Case {
        std::string id;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases{
        {"empty", [](const fs::path& file) { writeText(file, ""); }},
        {"truncated",
         [](const fs::path& file) {
             // The names of the six required keys alone take 45 characters, so a cut at 40 leaves
             // incomplete JSON.
             writeText(file, encoded(controlRequest("truncated")).substr(0, 40));
         }},
        {"not-json", [](const fs::path& file) { writeText(file, "playback please"); }},
        {"name-differs",
         [&](const fs::path& file) { writeText(file, encoded(named("name-differs", "other"))); }},
        {"bad-project",
         [&](const fs::path& file) {
             writeText(file, encoded(withProject("bad-project", "workspace_1")));
         }},
        {"too-large",
         [](const fs::path& file) {
             std::string text = encoded(controlRequest("too-large"));
             text.resize(65537, ' ');
             writeText(file, text);
         }},
        {"link",
         [&](const fs::path& file) {
             // The target holds a valid request whose id matches the link's name, leaving the link
             // as the sole reason for refusal.
             writeText(temporary.path() / "target.json", encoded(controlRequest("link")));
             fs::create_symlink(temporary.path() / "target.json", file);
         }},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const Case& test : cases) {
        // All eight are in place before the single pass, within its limit of 32 files, so one
        // broken entry must not keep the others from being cleared.
        test.make(requests() / (test.id + ".json"));
    }
    EXPECT_TRUE(pass().empty());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        EXPECT_FALSE(readResponse(responses(), test.id));
        EXPECT_FALSE(fs::exists(fs::symlink_status(requests() / (test.id + ".json"))));
    }
    // Also catches an answer filed under another name, such as other.json for the name-differs
    // case.
    EXPECT_TRUE(fs::is_empty(responses()));
    EXPECT_TRUE(fs::exists(temporary.path() / "target.json"));  // a link's target is untouched
}

TEST_F(WorkspaceControlEndpointTest, HiddenNamesAreLeftAloneAndOtherExtensionsRemoved) {
    const std::string complete = encoded(controlRequest("draft"));
    writeText(requests() / ".draft.json", complete.substr(0, 10));
    const std::vector<std::string> refused{"draft.JSON", "draft.json.tmp", "draft.tmp", "draft"};
    for (const std::string& name : refused) {
        writeText(requests() / name, complete);
    }
    EXPECT_TRUE(pass().empty());
    // Only the exact lower-case extension names a request; the rest go without an answer.
    for (const std::string& name : refused) {
        EXPECT_FALSE(fs::exists(requests() / name)) << name;
    }
    EXPECT_TRUE(fs::exists(requests() / ".draft.json"));
    EXPECT_TRUE(fs::is_empty(responses()));

    // Once renamed to its final name, the complete hidden file is read.
    writeText(requests() / ".draft.json", complete);
    // A rename within one folder swaps the name in a single step, so a pass sees no half-written
    // draft.json.
    fs::rename(requests() / ".draft.json", requests() / "draft.json");
    EXPECT_EQ(pass(), std::vector<MirelAppWorkspaceControlRequest>{controlRequest("draft")});
}

TEST_F(WorkspaceControlEndpointTest, APassTakesTheFirst32FilesByNameCountingThoseInProgress) {
    std::set<std::string> processing;
    for (int index = 0; index < 40; ++index) {
        char id[16];
        // Zero padding makes name order equal number order; unpadded, req-10 would come before
        // req-2.
        std::snprintf(id, sizeof id, "req-%02d", index);
        deliver(requests(), controlRequest(id));
        if (index < 4) {
            processing.insert(id);
        }
    }
    const auto first = pass(processing);
    // The window is req-00 to req-31; four of those 32 are in progress, which leaves 28, starting
    // at req-04.
    ASSERT_EQ(first.size(), 28u);
    EXPECT_EQ(first.front().id, "req-04");
    EXPECT_EQ(first.back().id, "req-31");

    // Answered and removed files make room for the rest.
    for (int index = 0; index < 8; ++index) {
        // Deletes req-04 to req-11, leaving 32 files: req-00 to req-03 and req-12 to req-39. They
        // all fit the next window, and 24 of them are already in progress, so req-32 to req-39 are
        // the 8 new ones.
        endpoint.removeRequest(first[static_cast<std::size_t>(index)].id);
    }
    std::set<std::string> stillProcessing = processing;
    for (const auto& request : first) {
        stillProcessing.insert(request.id);
    }
    const auto second = pass(stillProcessing);
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(second.front().id, "req-32");
    EXPECT_EQ(second.back().id, "req-39");
}

TEST_F(WorkspaceControlEndpointTest, AResponseThatIsTooLargeIsNotWritten) {
    auto response = MirelAppWorkspaceControlResponse::failed(
        "big", "project_control", "big", WorkspaceControlFailures::internalFailure());
    response.failure->message = std::string(70000, 'x');
    EXPECT_FALSE(endpoint.writeResponse(response));
    EXPECT_FALSE(fs::exists(responses() / "big.json"));

    // The message goes back to a short one below, so the id is what is refused now: it would place
    // the file outside the responses folder.
    response.id = "../escape";
    response.failure = WorkspaceControlFailures::internalFailure();
    EXPECT_FALSE(endpoint.writeResponse(response));
    EXPECT_TRUE(fs::is_empty(responses()));
}

}  // namespace
}  // namespace mirel::workspace
