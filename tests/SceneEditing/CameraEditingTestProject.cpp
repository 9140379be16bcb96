/*
 * Writes a project to disk through the test library, then works on it through the real repository
 * opened on the same root. The camera settings are projected into the document before the package
 * is added, so the active camera is already stored when a caller first looks. Reads go back to the
 * stored document each time and so show what the last commit left. Seeding clips is an ordinary
 * intent transaction, made against the revision found on disk at that moment.
 */
#include "SceneEditing/CameraEditingTestProject.h"

#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::editing::testing {

// repository_ takes its root from library_, so library_ has to stay declared first in the class.
CameraEditingTestProject::CameraEditingTestProject() : repository_(library_.root()) {
    scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document(kProjectID);
    // A clip() from 9 ends at 10, exactly at the end of the canvas; any later start runs past it.
    document.canvas.duration = 10;
    document.canvas.frameRate = 30;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    camera.id = kMainCamera;
    camera.name = "Main";
    library_.addPackage(scene::SceneCameraProjection::applying(camera, document));
    // Any mutation lock creates the project's lock file, which snapshots share.
    repository_.locks().lockProject(kProjectID, {});
}

scene::SceneCameraSettings CameraEditingTestProject::camera() const {
    return scene::SceneCameraProjection::settings(documentOnDisk());
}

std::vector<scene::SceneCameraAnimationClip> CameraEditingTestProject::clipsOnDisk() const {
    return scene::SceneCameraAnimationProjection::clips(documentOnDisk());
}

scene::SceneCameraAnimationClip CameraEditingTestProject::clip(const std::string& id,
                                                               double start) const {
    const scene::SceneCameraSettings active = camera();
    scene::SceneCameraAnimationClip made;
    made.id = id;
    made.targetCameraID = active.id;
    made.name = "Move";
    made.startTime = start;
    made.endTime = start + 1;
    made.startState = active;
    made.endState = active;
    // The end state begins as a full copy of the active camera, so the field of view is the only
    // value that moves.
    made.endState.fieldOfViewDegrees = active.fieldOfViewDegrees + 5;
    made.motionPayload.timing = scene::SceneMotionTiming::linear();
    return made;
}

void CameraEditingTestProject::seedClips(const std::vector<scene::SceneCameraAnimationClip>& clips,
                                         const std::string& requestID) {
    scene::SceneMutationIntentTransactionRequest seed;
    // The intent below is the same whatever the clips are, so only the request ID sets two
    // seedings of this project apart. A second call needs an ID other than the default.
    seed.key = {kProjectID, "mirel.scene.test.seed_camera_clips", 1, requestID};
    seed.expectedRevision = revision();
    seed.intent = scene::JSONObject{{"seed", true}};
    repository_.transactSceneMutationIntent(
        seed,
        [&clips](const scene::SceneDocument& current) {
            std::vector<scene::SceneOperationPayload> operations;
            for (const scene::SceneCameraAnimationClip& clip : clips) {
                // The duration comes from the document the transaction hands in, so it follows the
                // stored canvas and not a constant here.
                operations.push_back(scene::SceneOperationPayload::CreateCameraAnimationClip{
                    clip, current.canvas.duration});
            }
            return operations;
        },
        [](const scene::SceneDocument&, const scene::SceneMutationTransactionResult&) {
            return scene::JSONValue(scene::JSONObject{});
        },
        {});
}

}  // namespace mirel::editing::testing
