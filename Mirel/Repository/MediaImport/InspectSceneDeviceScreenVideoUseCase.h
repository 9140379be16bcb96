#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoResult.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaMetadata.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {
struct SceneBackgroundAssetRecord;
}

namespace mirel::scene {
class SceneDeviceScreenMediaInspecting;
}

namespace mirel::repository {

class LibraryProjectSnapshotReading;

// Answers, without changing the project, what the video on one screen slot is, from a snapshot
// of the saved project at the revision the caller saw. The file is opened inside the package
// without following links before the inspector reads it.
class InspectSceneDeviceScreenVideoUseCase {
public:
    InspectSceneDeviceScreenVideoUseCase(
        LibraryProjectSnapshotReading& snapshotReader,
        const scene::SceneDeviceScreenMediaInspecting& mediaInspector,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws scene::ProjectOperationFailure.
    scene::InspectSceneDeviceScreenVideoResult execute(
        const scene::InspectSceneDeviceScreenVideoRequest& request, std::stop_token stop) const;

    // The location of a project-owned asset: the record's relative path below the package, by
    // text alone; a path that leads outside fails with unavailableFailure().
    static std::filesystem::path videoAssetURL(const scene::SceneBackgroundAssetRecord& record,
                                               const std::filesystem::path& projectURL);

    // The metadata of a project-owned screen video, read through a file opened inside the package
    // named by the project's file URL without following links. Throws unavailableFailure() when
    // the file cannot be opened that way, the inspector's failures and the cancelled failure.
    static scene::SceneDeviceScreenMediaMetadata inspectedProjectVideo(
        const scene::SceneBackgroundAssetRecord& record, const std::string& projectURL,
        const scene::SceneDeviceScreenMediaInspecting& inspector, std::stop_token stop);

    // "invalid_device", "The target device screen video changed before inspection."
    static scene::ProjectOperationFailure staleTargetFailure();
    // "resource_integrity_failed", "The project-owned device screen video is unavailable."
    static scene::ProjectOperationFailure unavailableFailure();

private:
    LibraryProjectSnapshotReading& snapshotReader_;
    const scene::SceneDeviceScreenMediaInspecting& mediaInspector_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::repository
