#include "Mirel/Workspace/Sync/WorkspaceOutsideWriterLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionBuilders.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::workspace {
namespace {

using repository::testing::RepositoryTestLibrary;

// Commits a new timeline duration to the project under the contract `useCase`, as a writer of
// that contract does; returns the committed revision.
std::int64_t commitUnder(const RepositoryTestLibrary& library, const std::string& projectID,
                         const std::string& useCase, std::int64_t expectedRevision,
                         double duration) {
    repository::FileProjectRepository repository(library.root());
    scene::SceneMutationIntentTransactionRequest request;
    request.key.projectID = projectID;
    request.key.useCase = useCase;
    request.key.requestID = "writer-" + std::to_string(expectedRevision);
    request.expectedRevision = expectedRevision;
    request.author = scene::SceneOperationAuthor::mcpClient;
    request.intent = scene::JSONValue(scene::JSONObject{{"duration", scene::JSONValue(duration)}});
    std::int64_t revision = -1;
    repository.transactSceneMutationIntent(
        request,
        [duration](const scene::SceneDocument&) {
            return std::vector<scene::SceneOperationPayload>{
                scene::SceneOperationPayload::SetTimelineDuration{duration}};
        },
        [&revision](const scene::SceneDocument&,
                    const scene::SceneMutationTransactionResult& result) {
            revision = result.revision;
            return scene::JSONValue(scene::JSONObject{});
        },
        {});
    return revision;
}

// Each revision names its own writer by its committed receipt: the agent's helper commits under
// its apply contract, Mirel in another window under an editor's contract; a revision the journal
// holds no receipt of (a program that wrote the file itself, or none yet) names nobody.
TEST(WorkspaceOutsideWriterLookupTest, EachRevisionNamesTheWriterOfItsReceipt) {
    RepositoryTestLibrary library;
    const std::string project = "project_outside_writers";
    const auto package = library.addPackage(project, 3);
    const std::int64_t byAgent =
        commitUnder(library, project, "mirel.scene.operations.apply", 3, 12);
    const std::int64_t byWindow =
        commitUnder(library, project, "mirel.scene.background.update", byAgent, 14);
    ASSERT_EQ(byAgent, 4);
    ASSERT_EQ(byWindow, 5);

    EXPECT_EQ(outsideWriterOfRevision(package, byAgent), WorkspaceOutsideWriter::agent);
    EXPECT_EQ(outsideWriterOfRevision(package, byWindow), WorkspaceOutsideWriter::otherWindow);
    EXPECT_EQ(outsideWriterOfRevision(package, 3), WorkspaceOutsideWriter::unknown);
    EXPECT_EQ(outsideWriterOfRevision(package, 9), WorkspaceOutsideWriter::unknown);
}

// A journal that cannot be read (its folder replaced by a link, the package gone) shows nothing of
// the writer: the revision is told as changed outside this window, never as another program's,
// since the agent's or another window's receipt may be the one not read.
TEST(WorkspaceOutsideWriterLookupTest, AJournalThatCannotBeReadShowsNoWriter) {
    RepositoryTestLibrary library;
    const std::string project = "project_outside_writer_unreadable";
    const auto package = library.addPackage(project, 3);
    ASSERT_EQ(commitUnder(library, project, "mirel.scene.operations.apply", 3, 12), 4);
    ASSERT_EQ(outsideWriterOfRevision(package, 4), WorkspaceOutsideWriter::agent);
    const std::filesystem::path committed = package / ".transactions" / "scene-v1" / "committed";
    const std::filesystem::path elsewhere = library.outside() / "committed";
    std::filesystem::copy(committed, elsewhere);
    std::filesystem::remove_all(committed);
    std::filesystem::create_directory_symlink(elsewhere, committed);
    EXPECT_EQ(outsideWriterOfRevision(package, 4), WorkspaceOutsideWriter::undetermined);
    EXPECT_EQ(outsideWriterOfRevisions(package, 3, 4), WorkspaceOutsideWriter::undetermined);
    EXPECT_EQ(outsideWriterOfRevision(library.outside() / "none.mirel", 4),
              WorkspaceOutsideWriter::undetermined);
}

// A receipt that cannot be read may be the one of the revision looked for: a revision with no
// readable receipt then shows no writer (not another program's), while one whose receipt is read
// still names its writer beside it.
TEST(WorkspaceOutsideWriterLookupTest, AnUnreadableReceiptLeavesARevisionWithoutOneUndetermined) {
    RepositoryTestLibrary library;
    const std::string project = "project_outside_writer_cut";
    const auto package = library.addPackage(project, 3);
    ASSERT_EQ(commitUnder(library, project, "mirel.scene.operations.apply", 3, 12), 4);
    ASSERT_EQ(commitUnder(library, project, "mirel.scene.background.update", 4, 14), 5);
    const std::filesystem::path committed = package / ".transactions" / "scene-v1" / "committed";
    for (const auto& entry : std::filesystem::directory_iterator(committed)) {
        std::ifstream in(entry.path());
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find("mirel.scene.operations.apply") != std::string::npos)
            std::ofstream(entry.path(), std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    }
    using enum WorkspaceOutsideWriter;
    EXPECT_EQ(outsideWriterOfRevision(package, 4), undetermined);
    EXPECT_EQ(outsideWriterOfRevisions(package, 3, 5), undetermined);
    EXPECT_EQ(outsideWriterOfRevision(package, 5), otherWindow);
}

// Over the revisions between the one a save was built on and the one it met, a writer is named
// only when every one of them is its: two writers in a row (the agent, then Mirel in another
// window, or the other way round) name neither, nor does a write without a receipt beside one
// with; more revisions than are read name nobody either.
TEST(WorkspaceOutsideWriterLookupTest, RevisionsInBetweenNameTheirOneWriterOnly) {
    RepositoryTestLibrary library;
    const std::string project = "project_outside_writer_runs";
    const auto package = library.addPackage(project, 3);
    const std::string byAgent = "mirel.scene.operations.apply";
    const std::string byWindow = "mirel.scene.background.update";
    std::int64_t revision = 3;
    for (const std::string& contract : {byAgent, byAgent, byWindow, byWindow, byAgent})
        revision = commitUnder(library, project, contract, revision, 10.0 + revision);
    ASSERT_EQ(revision, 8);
    struct Case {
        std::int64_t after;
        std::int64_t upTo;
        WorkspaceOutsideWriter named;
    };
    using enum WorkspaceOutsideWriter;
    for (const Case& c : {Case{3, 5, agent}, Case{5, 7, otherWindow}, Case{4, 6, undetermined},
                          Case{6, 8, undetermined}, Case{7, 8, agent}, Case{3, 8, undetermined},
                          // Revision 3 was written without a receipt.
                          Case{2, 4, undetermined}, Case{2, 3, unknown}, Case{8, 8, unknown}}) {
        SCOPED_TRACE(::testing::Message() << c.after << ".." << c.upTo);
        EXPECT_EQ(outsideWriterOfRevisions(package, c.after, c.upTo), c.named);
    }
    EXPECT_EQ(outsideWriterOfRevisions(package, 8 - kMaximumWriterRevisions - 1, 8), undetermined);
}

// A receipt another program put in the journal names a writer it cannot prove: a copy of Mirel in
// another window's receipt claiming the agent's contract for the same revision leaves that
// revision's writer undetermined, whichever of the two is newer; a file whose name is not its
// key's digest names nobody; unreadable ones (cut short, not JSON) are passed over.
TEST(WorkspaceOutsideWriterLookupTest, AReceiptThatCannotProveItsWriterNamesNone) {
    RepositoryTestLibrary library;
    const std::string project = "project_outside_writer_forged";
    const auto package = library.addPackage(project, 3);
    const std::string byAgent = "mirel.scene.operations.apply";
    const std::string byWindow = "mirel.scene.background.update";
    ASSERT_EQ(commitUnder(library, project, byWindow, 3, 12), 4);
    const std::filesystem::path committed = package / ".transactions" / "scene-v1" / "committed";
    std::filesystem::path real;
    for (const auto& entry : std::filesystem::directory_iterator(committed))
        real = entry.path();
    ASSERT_FALSE(real.empty());
    std::ifstream in(real);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto write = [&](const std::string& name, std::string text) {
        std::ofstream(committed / name) << text;
    };
    std::string forged = bytes;
    const auto at = forged.find(byWindow);
    ASSERT_NE(at, std::string::npos);
    forged.replace(at, byWindow.size(), byAgent);
    using enum WorkspaceOutsideWriter;
    ASSERT_EQ(outsideWriterOfRevision(package, 4), otherWindow);
    // Named as a receipt is named, but for a key it is not.
    write("0000000000000000000000000000000000000000000000000000000000000000.json", forged);
    EXPECT_EQ(outsideWriterOfRevision(package, 4), otherWindow);
    std::filesystem::remove(
        committed / "0000000000000000000000000000000000000000000000000000000000000000.json");
    // Under its own key's name: two receipts for one revision, the writer cannot be shown.
    scene::SceneMutationTransactionKey key;
    key.projectID = project;
    key.useCase = byAgent;
    key.requestID = "writer-3";
    write(repository::SceneMutationTransactionReceiptStore::keyDigest(key) + ".json", forged);
    EXPECT_EQ(outsideWriterOfRevision(package, 4), undetermined);
    EXPECT_EQ(outsideWriterOfRevisions(package, 3, 4), undetermined);
    write("cut.json", bytes.substr(0, bytes.size() / 2));
    write("text.json", "not a receipt");
    EXPECT_EQ(outsideWriterOfRevision(package, 4), undetermined);
}

}  // namespace
}  // namespace mirel::workspace
