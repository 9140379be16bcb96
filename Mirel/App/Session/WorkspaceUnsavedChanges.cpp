#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

bool showsLabelTextTheDiskRefused(workspace::WorkspaceSession& session) {
    const auto* labels = workspace::WorkspaceLabelsComposition::of(session);
    if (labels == nullptr)
        return false;
    // A save that succeeds, or a new edit queued, clears the failure; a refusal for a full disk
    // is the one failure after which the editor keeps the text it showed. An outside write adopted
    // since then replaced that text with the project's: nothing shown is missing then.
    const auto& model = labels->labels();
    const auto& failure = model.failure();
    if (!failure || !repository::RepositoryFailures::isNoSpaceLeft(*failure))
        return false;
    try {
        return model.settings() !=
               scene::SceneDirectionalLabelProjection::settings(session.documentStore().document());
    } catch (...) {
        // The stored record cannot be read: what the editor shows is not known to be saved.
        return true;
    }
}

bool showsDeviceMoveTheDiskRefused(workspace::WorkspaceSession& session) {
    const auto* devices = workspace::WorkspaceDeviceComposition::of(session);
    return devices != nullptr && devices->model().showsTransformTheDiskRefused();
}

bool waitsForAnOutsideWriteToSave(workspace::WorkspaceSession& session) {
    // The editors whose saves wait for the adoption of a write they met: the devices' edits, the
    // camera's edits and the media imports.
    const auto* devices = workspace::WorkspaceDeviceComposition::of(session);
    if (devices != nullptr && devices->model().waitsForOutsideWrite())
        return true;
    const auto* camera = workspace::WorkspaceCameraComposition::of(session);
    if (camera != nullptr && camera->model().waitsForOutsideWrite())
        return true;
    // The imports of the background, the environment and the audio that wait the same way.
    const auto* background = workspace::WorkspaceBackgroundComposition::of(session);
    if (background != nullptr && (background->background().isImportWaitingForOutsideWrite() ||
                                  background->environment().isImportWaitingForOutsideWrite()))
        return true;
    const auto* audio = workspace::WorkspaceAudioComposition::of(session);
    return audio != nullptr && audio->audio().isImportWaitingForOutsideWrite();
}

}  // namespace mirel::app
