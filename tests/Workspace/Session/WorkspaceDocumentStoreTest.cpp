/*
 * Checks which documents the store accepts over the one it holds, and how often it then emits
 * documentChanged. synchronizeCanonical is the guarded way in, tried with candidates against a
 * held revision 3; setDocument is the unguarded one. Each case builds its own store, so no result
 * depends on an earlier case, and the spy is attached after construction, so it counts just what
 * the call under test emits.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

scene::SceneDocument document(const std::string& projectID, std::int64_t revision,
                              const std::string& name = "Launch") {
    scene::SceneDocument made;
    made.projectID = projectID;
    made.revision = revision;
    made.metadata.name = name;
    return made;
}

TEST(WorkspaceDocumentStoreTest, CanonicalDocumentsMoveForwardOnly) {
    ensureWorkspaceTestApplication();
    struct Case {
        const char* name;
        scene::SceneDocument candidate;
        bool accepted;
        int notifications;
    };
    // The store holds project_a at revision 3, named Launch. An equal revision passes only with
    // equal content, and then silently; a higher number does not help a document of another
    // project.
    const std::vector<Case> cases = {
        {"next revision", document("project_a", 4), true, 1},
        {"same revision, same content", document("project_a", 3), true, 0},
        {"same revision, other content", document("project_a", 3, "Renamed"), false, 0},
        {"lower revision, newer content", document("project_a", 2, "Renamed"), false, 0},
        {"other project, higher revision", document("project_b", 9), false, 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WorkspaceDocumentStore store(document("project_a", 3));
        QSignalSpy changes(&store, &WorkspaceDocumentStore::documentChanged);
        if (testCase.accepted) {
            store.synchronizeCanonical(testCase.candidate);
            EXPECT_EQ(store.document(), testCase.candidate);
        } else {
            try {
                store.synchronizeCanonical(testCase.candidate);
                // Without this a call that returned normally would go unnoticed, since the checks
                // on the failure sit in the handler.
                ADD_FAILURE() << "accepted";
            } catch (const scene::ProjectOperationFailure& failure) {
                EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::internalError);
                EXPECT_EQ(failure.message,
                          "The canonical project state could not be synchronized.");
                EXPECT_EQ(failure.suggestedAction, "Close and reopen the project.");
            }
            // A refusal must also leave the held document as it was.
            EXPECT_EQ(store.document(), document("project_a", 3));
        }
        EXPECT_EQ(changes.count(), testCase.notifications);
    }
}

TEST(WorkspaceDocumentStoreTest, DirectAssignmentOfAnEqualDocumentIsSilent) {
    ensureWorkspaceTestApplication();
    WorkspaceDocumentStore store(document("project_a", 3));
    QSignalSpy changes(&store, &WorkspaceDocumentStore::documentChanged);
    store.setDocument(document("project_a", 3));
    EXPECT_EQ(changes.count(), 0);
    store.setDocument(document("project_a", 1, "Restored"));  // undo installs without checks
    EXPECT_EQ(changes.count(), 1);
    // Going from 3 back to 1 is a step synchronizeCanonical would refuse.
    EXPECT_EQ(store.revision(), 1);
}

}  // namespace
}  // namespace mirel::workspace
