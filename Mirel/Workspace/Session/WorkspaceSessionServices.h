#pragma once

namespace mirel::scene {
class SceneMutationIntentCommitTransacting;
class SceneBackgroundMediaImporting;
class SceneAudioImporting;
class RefreshOpenProjectUseCase;
}  // namespace mirel::scene

namespace mirel::repository {
class SceneHistoryRestoring;
class SceneHistoryAssetRetaining;
class LibraryProjectSnapshotReading;
}  // namespace mirel::repository

namespace mirel::workspace {

// The application's shared services a workspace session is built from. In the application every
// repository port is the one file project repository. Each must outlive the sessions built with
// it.
struct WorkspaceSessionServices {
    scene::SceneMutationIntentCommitTransacting& sceneIntentCommitter;
    scene::SceneBackgroundMediaImporting& backgroundMediaImporter;
    scene::SceneAudioImporting& audioImporter;
    repository::SceneHistoryRestoring& historyRestorer;
    repository::SceneHistoryAssetRetaining& historyAssetRetainer;
    const scene::RefreshOpenProjectUseCase& refreshOpenProject;
    repository::LibraryProjectSnapshotReading& resourceSnapshotReader;
};

}  // namespace mirel::workspace
