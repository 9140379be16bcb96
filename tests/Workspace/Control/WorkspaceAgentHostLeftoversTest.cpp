#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Workspace/Control/WorkspaceAgentHostLeftovers.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using agenttool::agentHostLockFileName;
using agenttool::agentTurnMarkerFileName;

void writeFile(const fs::path& path, const std::string& text = "{}") {
    std::ofstream(path) << text;
}

// A session's two files as a host writes them.
void writeSession(const fs::path& folder, const std::string& projectID,
                  const std::string& session) {
    writeFile(folder / agentHostLockFileName(projectID, session), "");
    writeFile(folder / agentTurnMarkerFileName(projectID, session),
              R"({"projectID":")" + projectID + R"(","turnID":null})");
}

TEST(WorkspaceAgentHostLeftoversTest, RemovesOnlyTheFilesOfHostsThatAreGone) {
    mirel::testing::TemporaryDirectory library;
    const fs::path locks = library.path() / ".locks";
    fs::create_directories(locks);
    // Gone: a pair whose lock nobody holds, and a lone lock file (a sweep killed midway).
    writeSession(locks, "project_a", "session-gone");
    writeFile(locks / agentHostLockFileName("project_a", "session-lone"), "");
    // Live: the host holds its lock, from another open file as another process would.
    writeSession(locks, "project_a", "session-live");
    const auto liveLock = support::FileLock::tryAcquireExclusive(
        locks / agentHostLockFileName("project_a", "session-live"));
    ASSERT_TRUE(liveLock);
    // A turn file whose lock file went with its host is no proof of anything: it stays.
    writeFile(locks / agentTurnMarkerFileName("project_a", "session-marker-only"));
    // Not of the pattern: another project's locks, a name with something more, a project
    // identifier that is none.
    const fs::path notOurs[] = {
        locks / "project_a.lock",
        locks / agenttool::agentControlLockFileName("project_a"),
        locks / "project_a.agent-host-s1.lock.bak",
        locks / "notes.agent-host-s1.lock",
        locks / "project_a.agent-host-.lock",
        locks / "project_a.agent-host-s 1.lock",
    };
    for (const fs::path& path : notOurs)
        writeFile(path, "");
    // A symbolic link and a folder named as a lock file, and the link's target.
    writeFile(library.path() / "target", "kept");
    fs::create_symlink(library.path() / "target",
                       locks / agentHostLockFileName("project_a", "session-link"));
    fs::create_directory(locks / agentHostLockFileName("project_a", "session-folder"));
    // A lock file of another user, and a dead host's lock whose turn file is another user's.
    writeSession(locks, "project_a", "session-foreign");
    writeSession(locks, "project_a", "session-foreign-turn");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((locks / agentHostLockFileName("project_a", "session-foreign")).c_str(),
                          65534, 65534),
                  0);
        ASSERT_EQ(
            ::chown((locks / agentTurnMarkerFileName("project_a", "session-foreign-turn")).c_str(),
                    65534, 65534),
            0);
    }

    EXPECT_EQ(WorkspaceAgentHostLeftovers::removeAbandoned(locks), root ? 2U : 4U);

    EXPECT_FALSE(fs::exists(locks / agentHostLockFileName("project_a", "session-gone")));
    EXPECT_FALSE(fs::exists(locks / agentTurnMarkerFileName("project_a", "session-gone")));
    EXPECT_FALSE(fs::exists(locks / agentHostLockFileName("project_a", "session-lone")));

    EXPECT_TRUE(fs::exists(locks / agentHostLockFileName("project_a", "session-live")));
    EXPECT_TRUE(fs::exists(locks / agentTurnMarkerFileName("project_a", "session-live")));
    EXPECT_TRUE(liveLock->stillNamesLockedFile());
    EXPECT_TRUE(fs::exists(locks / agentTurnMarkerFileName("project_a", "session-marker-only")));
    for (const fs::path& path : notOurs)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(locks / agentHostLockFileName("project_a", "session-link")));
    EXPECT_TRUE(fs::exists(library.path() / "target"));
    EXPECT_TRUE(fs::is_directory(locks / agentHostLockFileName("project_a", "session-folder")));
    if (root) {
        for (const char* session : {"session-foreign", "session-foreign-turn"}) {
            EXPECT_TRUE(fs::exists(locks / agentHostLockFileName("project_a", session))) << session;
            EXPECT_TRUE(fs::exists(locks / agentTurnMarkerFileName("project_a", session)))
                << session;
        }
    }
}

TEST(WorkspaceAgentHostLeftoversTest, TheSweepIsBoundedAndLeavesTheLockOfASessionThatRunsAgain) {
    mirel::testing::TemporaryDirectory library;
    const fs::path locks = library.path() / ".locks";
    fs::create_directories(locks);
    const fs::path lockFile = locks / agentHostLockFileName("project_a", "session-again");
    writeSession(locks, "project_a", "session-again");
    // The folder's bound holds: nothing past it is looked at.
    EXPECT_EQ(WorkspaceAgentHostLeftovers::removeAbandoned(locks, 0), 0U);
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_EQ(WorkspaceAgentHostLeftovers::removeAbandoned(locks), 1U);
    // A folder that is a symbolic link is not read.
    fs::create_directory_symlink(locks, library.path() / "linked");
    writeSession(locks, "project_a", "session-again");
    EXPECT_EQ(WorkspaceAgentHostLeftovers::removeAbandoned(library.path() / "linked"), 0U);
    EXPECT_TRUE(fs::exists(lockFile));
    // The session runs again: its new host's lock stands, and a later sweep leaves it.
    const auto host = support::FileLock::tryAcquireExclusive(lockFile);
    ASSERT_TRUE(host);
    EXPECT_EQ(WorkspaceAgentHostLeftovers::removeAbandoned(locks), 0U);
    EXPECT_TRUE(host->stillNamesLockedFile());
}

}  // namespace
}  // namespace mirel::workspace
