#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {

class SceneBackgroundMediaImporting;
class SceneDeviceScreenMediaInspecting;
struct SceneBackgroundMediaImportCommit;

// Makes a local image or video the media of one screen slot: checks the request, inspects the
// file, settles the screen's orientation from the picture, and hands the copy and the commit to
// the importer as one receipted transaction. What the importer reports is checked against the
// import asked for, before and after the commit. A repeated request answers from its receipt.
class ImportSceneDeviceScreenMediaUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device_screen.import_media";

    ImportSceneDeviceScreenMediaUseCase(
        SceneBackgroundMediaImporting& importer, const SceneDeviceScreenMediaInspecting& inspector,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws ProjectOperationFailure.
    ImportSceneDeviceScreenMediaResult execute(const ImportSceneDeviceScreenMediaRequest& request,
                                               std::stop_token stop) const;

    // "asset_screen_" and the first 20 bytes, in hexadecimal, of the SHA-256 of the transaction
    // key's four parts joined by U+001F: one request identifier names one asset per project.
    static std::string assetID(const std::string& projectID, const std::string& requestID);

    // The checks of what the importer reports. Both throw ProjectOperationFailure.
    // `landsOnNewerRevision`: the import ran inside a landing scope (see SceneMutationLanding), so
    // it may have been built on a revision newer than the request expected.
    static void validateCommit(const SceneBackgroundMediaImportCommit& commit,
                               const ImportSceneDeviceScreenMediaRequest& request,
                               const SceneDeviceScreenTarget& target,
                               bool landsOnNewerRevision = false);
    static void validateResult(const ImportSceneDeviceScreenMediaResult& result,
                               const ImportSceneDeviceScreenMediaRequest& request,
                               bool landsOnNewerRevision = false);

    // "unsupported_format", "The device screen source is not a supported local media file."
    static ProjectOperationFailure unsupportedSourceFailure();
    // "internal_error", "The screen media import returned an invalid commit.", reported while the
    // project is known to be unchanged (the commit check) or not (the result check).
    static ProjectOperationFailure invalidCommitFailure(bool projectUnchanged);

private:
    SceneBackgroundMediaImporting& importer_;
    const SceneDeviceScreenMediaInspecting& inspector_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::scene
