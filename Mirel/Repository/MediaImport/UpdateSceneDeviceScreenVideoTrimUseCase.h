#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {
class SceneDeviceScreenMediaInspecting;
class SceneMutationIntentTransacting;
}  // namespace mirel::scene

namespace mirel::repository {

class LibraryProjectSnapshotReading;

// Sets or removes the source range the video on one screen slot plays. Before the transaction the
// range is made canonical against the duration of the project's own copy of the video, read from
// a snapshot at the caller's revision; the commit re-checks that the slot still shows that video.
// A failure found before the transaction is raised inside it, so a repeated request still answers
// from its receipt.
class UpdateSceneDeviceScreenVideoTrimUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.device_screen.video_trim.update";

    UpdateSceneDeviceScreenVideoTrimUseCase(
        scene::SceneMutationIntentTransacting& transactor,
        LibraryProjectSnapshotReading& snapshotReader,
        const scene::SceneDeviceScreenMediaInspecting& mediaInspector,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws scene::ProjectOperationFailure.
    scene::UpdateSceneDeviceScreenVideoTrimResult execute(
        const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, std::stop_token stop) const;

    // "invalid_device", "The target device screen video changed before its trim update."
    static scene::ProjectOperationFailure staleTrimFailure();

private:
    struct Preflight {
        std::optional<scene::SceneVideoTrimRange> trim;
        std::optional<scene::ProjectOperationFailure> failure;
    };

    Preflight trimPreflight(const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
                            std::stop_token stop) const;
    std::optional<scene::SceneVideoTrimRange> canonicalTrim(
        const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, std::stop_token stop) const;

    scene::SceneMutationIntentTransacting& transactor_;
    LibraryProjectSnapshotReading& snapshotReader_;
    const scene::SceneDeviceScreenMediaInspecting& mediaInspector_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::repository
