#pragma once

#include "Mirel/Catalog/Devices/UseCases/ApplyDeviceSceneResourceUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Repository/MediaImport/InspectSceneDeviceScreenVideoUseCase.h"
#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Repository/MediaImport/UpdateSceneDeviceScreenVideoTrimUseCase.h"
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeUseCase.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceUseCase.h"
#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformsUseCase.h"
#include "Mirel/Scene/Project/LibraryProjectDocumentReading.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceServices.h"

namespace mirel::repository {
class LibraryProjectSnapshotReading;
class WorkspaceMutationCoordinator;
}  // namespace mirel::repository

namespace mirel::workspace {

// The document of a saved project snapshot, for the duplication's look at the source device.
class WorkspaceSnapshotDocumentReader final : public scene::LibraryProjectDocumentReading {
public:
    explicit WorkspaceSnapshotDocumentReader(repository::LibraryProjectSnapshotReading& snapshots)
        : snapshots_(snapshots) {}
    scene::SceneDocument readLibraryProjectDocument(const scene::OpenLibraryProjectRequest& request,
                                                    std::stop_token stop) override;

private:
    repository::LibraryProjectSnapshotReading& snapshots_;
};

// Every device and catalog use case of one open workspace, built at once: the mutating ones
// commit through the workspace's mutation coordinator (so each commit enters its undo history and
// its document store), the catalog ones share the application's catalog provider. Blocking
// `execute`s; the device model calls them off the main thread. The catalog ones use the
// services' catalogs, which the composition gives each workspace afresh. Not copyable (the use
// cases hold their collaborators, some of them members here).
class WorkspaceDeviceUseCases {
public:
    WorkspaceDeviceUseCases(repository::WorkspaceMutationCoordinator& coordinator,
                            const WorkspaceDeviceServices& services,
                            repository::LibraryProjectSnapshotReading& snapshotReader);
    WorkspaceDeviceUseCases(const WorkspaceDeviceUseCases&) = delete;
    WorkspaceDeviceUseCases& operator=(const WorkspaceDeviceUseCases&) = delete;

private:
    WorkspaceSnapshotDocumentReader documentReader_;
    repository::SystemSceneDeviceScreenMediaInspector mediaInspector_;

public:
    catalog::ListDeviceResourcesUseCase listDevices;
    catalog::DescribeDeviceResourcesUseCase describeDevices;
    scene::AddSceneDeviceIntentUseCase add;
    scene::ReplaceSceneDeviceIntentUseCase replace;
    scene::DuplicateSceneDeviceIntentUseCase duplicate;
    scene::RemoveSceneDeviceUseCase remove;
    scene::UpdateSceneDeviceTransformUseCase updateTransform;
    scene::UpdateSceneDeviceTransformsUseCase updateTransforms;
    scene::UpdateSceneDeviceColorUseCase updateColor;
    scene::UpdateSceneDeviceArticulationUseCase updateArticulation;
    scene::UpdateSceneDeviceArticulationAnimationEndpointsUseCase
        updateArticulationAnimationEndpoints;
    scene::ImportSceneDeviceScreenMediaUseCase importScreenMedia;
    scene::ClearSceneDeviceScreenMediaUseCase clearScreenMedia;
    scene::UpdateSceneDeviceScreenOrientationUseCase updateScreenOrientation;
    scene::UpdateSceneDeviceScreenContentModeUseCase updateScreenContentMode;
    repository::InspectSceneDeviceScreenVideoUseCase inspectScreenVideo;
    repository::UpdateSceneDeviceScreenVideoTrimUseCase updateScreenVideoTrim;
    scene::UpdateSceneDeviceScreenVideoAudioVolumeUseCase updateScreenVideoAudioVolume;
    scene::ApplySceneDeviceLayoutIntentUseCase applyLayout;
    catalog::ListDeviceSceneResourcesUseCase listSceneResources;
    catalog::ApplyDeviceSceneResourceUseCase applySceneResource;
};

}  // namespace mirel::workspace
