#include <gtest/gtest.h>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"
#include "Workspace/Sync/OutsideWriterProcess.h"
#include "Workspace/Sync/SyncTestWorkspace.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;
using testing::SyncTestWorkspace;
using testing::waitUntil;

// Another process commits a newer revision while the background editor holds unsaved edits and
// cannot read the new document. The document is adopted; the editor that could not follow must
// not save its edits over it later.
TEST(StaleEditorAfterOutsideWriteTest, AnEditorThatFailedToReloadCannotSaveOverTheAdoptedDocument) {
    SyncTestWorkspace workspace;
    workspace.makeSynchronization();
    workspace.sync->start();
    ASSERT_TRUE(workspace.sync->isWatching());
    workspace.backgroundEditor->failsReload = true;

    ASSERT_EQ(testing::writeBackgroundInOtherProcess(workspace.library.root(),
                                                     SyncTestWorkspace::kProjectID, 0,
                                                     "agent_background_1", 0.125),
              0);
    ASSERT_TRUE(waitUntil([&] { return workspace.store->revision() == 1; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    const scene::SceneDocument adopted =
        workspace.library.documentOnDisk(SyncTestWorkspace::kProjectID);
    EXPECT_EQ(workspace.store->document(), adopted);

    // The editors before the failing one follow; it and the ones after it are marked stale.
    EXPECT_EQ(workspace.reloadLog, (std::vector<std::string>{"camera", "background"}));
    ASSERT_TRUE(workspace.sync->failure().has_value());
    EXPECT_EQ(*workspace.sync->failure(), WorkspaceExternalSynchronization::fallbackFailure());
    EXPECT_FALSE(workspace.editors.isStale(WorkspaceEditorKind::camera));
    EXPECT_TRUE(workspace.editors.isStale(WorkspaceEditorKind::background));
    EXPECT_TRUE(workspace.editors.isStale(WorkspaceEditorKind::timeline));
    EXPECT_EQ(workspace.editors.expectedRevision(WorkspaceEditorKind::camera, 1), 1);

    // The background editor saves its unsaved edits at the revision it still shows.
    const std::int64_t expected = workspace.editors.expectedRevision(
        WorkspaceEditorKind::background, workspace.store->revision());
    EXPECT_EQ(expected, 0);
    auto saved = workspace.commitInWorkspace(0.875, expected);
    ASSERT_FALSE(saved.succeeded());
    try {
        saved.get();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::revisionConflict) << failure.message;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not a project failure: " << other.what();
    }
    EXPECT_EQ(workspace.library.documentOnDisk(SyncTestWorkspace::kProjectID), adopted);
    EXPECT_EQ(scene::SceneBackgroundProjection::settings(adopted).color.red, 0.125);
    EXPECT_EQ(workspace.store->document(), adopted);
}

}  // namespace
}  // namespace mirel::workspace
