#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {
class SceneDeviceScreenMediaInspecting;
class SceneMutationIntentTransacting;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::repository {

class LibraryProjectSnapshotReading;

// Sets or removes the source range the video on one screen slot plays. Before the transaction the
// range is made canonical against the duration of the project's own copy of the video, read from
// a snapshot at the caller's revision or, by `fit`, from the project the caller holds; the commit
// re-checks that the slot still shows that video.
// A failure found before the transaction is raised inside it, so a repeated request still answers
// from its receipt.
class UpdateSceneDeviceScreenVideoTrimUseCase {
public:
    // The range made canonical, and the video record it was fitted to; or the failure found.
    struct FittedTrim {
        std::optional<scene::SceneVideoTrimRange> trim;
        std::optional<scene::ProjectOperationFailure> failure;
        std::optional<scene::SceneBackgroundAssetRecord> video;
    };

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

    // The range of `request` fitted to the video as `document` (the project the caller holds at
    // `projectURL`, a file URL or an absolute path) records it. Reads the video's file but not
    // the project, so it may run before a transaction that commits it under the project lock.
    FittedTrim fit(const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
                   const scene::SceneDocument& document, const std::string& projectURL,
                   std::stop_token stop) const;
    // The update with its range fitted already (by `fit`): no snapshot is read. The commit is
    // refused as stale on a document whose record of the video differs from the one it was
    // fitted to.
    scene::UpdateSceneDeviceScreenVideoTrimResult execute(
        const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, const FittedTrim& fitted,
        std::stop_token stop) const;

    // "invalid_device", "The target device screen video changed before its trim update."
    static scene::ProjectOperationFailure staleTrimFailure();

private:
    // The range fitted on `document` (read from a snapshot at the request's revision when none).
    FittedTrim trimPreflight(const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
                             const scene::SceneDocument* document, const std::string& projectURL,
                             std::stop_token stop) const;
    FittedTrim canonicalTrim(const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
                             const scene::SceneDocument& document, const std::string& projectURL,
                             std::stop_token stop) const;
    scene::UpdateSceneDeviceScreenVideoTrimResult run(
        const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, const FittedTrim* fitted,
        std::stop_token stop) const;

    scene::SceneMutationIntentTransacting& transactor_;
    LibraryProjectSnapshotReading& snapshotReader_;
    const scene::SceneDeviceScreenMediaInspecting& mediaInspector_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::repository
