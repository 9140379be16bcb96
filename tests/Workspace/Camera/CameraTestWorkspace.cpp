/*
 * Builds a test workspace around one project, "project_camera", seeded with the default camera
 * settings, then opened into a session with the camera composition installed. Tests drive the
 * session through `camera` and compare it with what the library reports as stored. A hand-fired
 * timeline and a clip builder supply animation input.
 */
#include "Workspace/Camera/CameraTestWorkspace.h"

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::workspace::testing {

using scene::SceneCameraSettings;

// Members initialise in declaration order, so `library` must be declared before `repository`, and
// both before `refresh` and `services`.
CameraTestWorkspace::CameraTestWorkspace()
    : repository(library.root()), refresh(repository), services{repository, repository, repository,
                                                                repository, repository, refresh,
                                                                repository} {
    // The package has to exist before the use case below opens it by ID.
    library.addPackage(scene::SceneCameraProjection::applying(
        SceneCameraSettings::workspaceDefault(),
        repository::testing::RepositoryTestLibrary::document("project_camera", 1)));
    scene::OpenLibraryProjectUseCase open(repository);
    session = std::make_unique<WorkspaceSession>(
        open.execute({.projectID = "project_camera", .expectedRevision = std::nullopt}, {}),
        services);
    // `camera` only points at what install returns by reference; it owns nothing.
    camera = &WorkspaceCameraComposition::install(*session);
}

CameraTestWorkspace::~CameraTestWorkspace() = default;

SceneCameraSettings CameraTestWorkspace::cameraOnDisk() const {
    return scene::SceneCameraProjection::settings(library.documentOnDisk("project_camera"));
}

std::int64_t CameraTestWorkspace::revisionOnDisk() const {
    return library.documentOnDisk("project_camera").revision;
}

bool CameraTestWorkspace::idle() const {
    // Both conditions must clear: a save loop can still exist when no save is flagged.
    return !camera->model().isSavingCamera() && !camera->model().hasSaveLoop();
}

void FakeCameraTimeline::notify() {
    // Entries with a null context are skipped but stay in the list.
    for (auto& [context, onChange] : observers_)
        if (context)
            onChange();
}

scene::SceneCameraAnimationClip cameraClip(const std::string& id, double start, double end) {
    scene::SceneCameraAnimationClip clip;
    clip.id = id;
    clip.targetCameraID = SceneCameraSettings::workspaceDefault().id;
    clip.startTime = start;
    clip.endTime = end;
    // Start and end states are identical, so a test wanting movement must change one.
    clip.startState = SceneCameraSettings::workspaceDefault();
    clip.endState = SceneCameraSettings::workspaceDefault();
    clip.motionPayload.timing = scene::timing(scene::SceneCameraAnimationEasingPreset::easeOut);
    return clip;
}

}  // namespace mirel::workspace::testing
