/*
 * Wires the device use cases of one workspace to their collaborators and supplies the adapter that
 * turns a saved project snapshot into a plain scene document. The use cases receive the mutation
 * coordinator, the shared services, or helpers that are members of the same object.
 */
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"

namespace mirel::workspace {

scene::SceneDocument WorkspaceSnapshotDocumentReader::readLibraryProjectDocument(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    // The whole snapshot is read, but only its document is handed on; the stop token goes to the
    // reader, the one place here that could act on it.
    return snapshots_.readLibraryProjectSnapshot(request, std::move(stop)).project.document;
}

// Members are built in the order the header declares them, not the order written here.
// `documentReader_`, `mediaInspector_`, `listDevices` and `describeDevices` must stay declared
// before the use cases that take them. The snapshots come from the `snapshotReader` argument, not
// from `services.snapshotReader`.
WorkspaceDeviceUseCases::WorkspaceDeviceUseCases(
    repository::WorkspaceMutationCoordinator& coordinator, const WorkspaceDeviceServices& services,
    repository::LibraryProjectSnapshotReading& snapshotReader)
    : documentReader_(snapshotReader),
      listDevices(services.deviceCatalog),
      describeDevices(services.deviceDescriptors),
      add(coordinator, describeDevices, services.catalogValidator, services.resourceInstaller),
      replace(coordinator, describeDevices, services.catalogValidator, services.resourceInstaller),
      duplicate(coordinator, documentReader_, describeDevices, services.resourceInstaller),
      remove(coordinator),
      updateTransform(coordinator),
      updateTransforms(coordinator),
      updateColor(coordinator, services.catalogValidator),
      updateArticulation(coordinator, services.articulationValidator),
      updateArticulationAnimationEndpoints(coordinator, services.articulationValidator),
      importScreenMedia(coordinator, mediaInspector_, &services.screenValidator),
      clearScreenMedia(coordinator, &services.screenValidator),
      updateScreenOrientation(coordinator, &services.screenValidator),
      updateScreenContentMode(coordinator, &services.screenValidator),
      inspectScreenVideo(snapshotReader, mediaInspector_, &services.screenValidator),
      updateScreenVideoTrim(coordinator, snapshotReader, mediaInspector_,
                            &services.screenValidator),
      updateScreenVideoAudioVolume(coordinator, &services.screenValidator),
      applyLayout(coordinator),
      listSceneResources(services.sceneResourceCatalog, listDevices, describeDevices),
      applySceneResource(services.sceneResourceDescriptors, describeDevices,
                         services.catalogValidator, coordinator, services.resourceInstaller) {}

}  // namespace mirel::workspace
