/*
 * Answers a request in three stages: it checks the identifiers, finds the target in a saved
 * snapshot, then has the inspector measure the file. The stages run from cheap to costly, so a
 * request that no longer matches the document ends before a media file is opened. Two failures
 * cover the target: a document that disagrees with the request is stale, while a video that lies
 * outside the package, cannot be opened or reports unusable figures is unavailable. The static
 * helpers carry the path and file handling and need no instance of the class.
 */
#include "Mirel/Repository/MediaImport/InspectSceneDeviceScreenVideoUseCase.h"

#include <cmath>

#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/MediaImport/PackageMediaFileHandle.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaInspecting.h"

namespace mirel::repository {

namespace {

using scene::ProjectOperationFailure;

constexpr int kMaximumPixelSide = 16'384;
constexpr double kLongestSeconds = 86'400;
constexpr double kShortestSeconds = 1.0 / 600;

// Accepts figures only when both optional times are present and all bounds hold, limits included.
// The sum is checked as well as its parts: a start of 86,000 with a duration of 500 passes each
// single bound, yet ends at 86,500 and is refused.
bool isUsable(const scene::SceneDeviceScreenMediaMetadata& metadata) {
    if (metadata.pixelWidth < 1 || metadata.pixelWidth > kMaximumPixelSide ||
        metadata.pixelHeight < 1 || metadata.pixelHeight > kMaximumPixelSide ||
        !metadata.durationSeconds || !metadata.sourceStartSeconds) {
        return false;
    }
    // Both optionals were tested above, so they can be dereferenced here.
    const double start = *metadata.sourceStartSeconds;
    const double duration = *metadata.durationSeconds;
    return std::isfinite(start) && start >= 0 && start <= kLongestSeconds &&
           std::isfinite(duration) && duration >= kShortestSeconds && duration <= kLongestSeconds &&
           start + duration <= kLongestSeconds;
}

}  // namespace

InspectSceneDeviceScreenVideoUseCase::InspectSceneDeviceScreenVideoUseCase(
    LibraryProjectSnapshotReading& snapshotReader,
    const scene::SceneDeviceScreenMediaInspecting& mediaInspector,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : snapshotReader_(snapshotReader),
      mediaInspector_(mediaInspector),
      catalogValidator_(catalogValidator) {}

// Shared by the two document checks in execute(), so a caller cannot tell a changed slot from a
// changed asset record.
ProjectOperationFailure InspectSceneDeviceScreenVideoUseCase::staleTargetFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice,
                                   "The target device screen video changed before inspection.",
                                   true, true, std::nullopt,
                                   "Reload the project and inspect the current video.");
}

ProjectOperationFailure InspectSceneDeviceScreenVideoUseCase::unavailableFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The project-owned device screen video is unavailable.", false,
                                   true, std::nullopt, "Restore a complete project package.");
}

// An absolute relativePath gets no special case: joining it with "/" discards the root, and the
// prefix test then refuses it.
std::filesystem::path InspectSceneDeviceScreenVideoUseCase::videoAssetURL(
    const scene::SceneBackgroundAssetRecord& record, const std::filesystem::path& projectURL) {
    // Both sides are normalised before they are compared, so that ".." parts are resolved in the
    // text and cannot hide behind a matching prefix.
    const std::filesystem::path root = projectURL.lexically_normal();
    const std::filesystem::path candidate = (root / record.relativePath).lexically_normal();
    std::string prefix = root.string();
    // The separator makes the comparison stop at a whole component. With root "/lib/P", the path
    // "../P2/v.mp4" becomes "/lib/P2/v.mp4", which starts with "/lib/P" but not with "/lib/P/".
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    // The size test refuses the package directory itself: a relative path of "." normalises to
    // "/lib/P/", which equals the prefix and names no file.
    if (!candidate.string().starts_with(prefix) || candidate.string().size() == prefix.size()) {
        throw unavailableFailure();
    }
    return candidate;
}

scene::SceneDeviceScreenMediaMetadata InspectSceneDeviceScreenVideoUseCase::inspectedProjectVideo(
    const scene::SceneBackgroundAssetRecord& record, const std::string& projectURL,
    const scene::SceneDeviceScreenMediaInspecting& inspector, std::stop_token stop) {
    // The text rule keeps a record's path inside the package; the descriptor walk keeps a link
    // planted in the package from sending the inspector anywhere else.
    std::filesystem::path package =
        SourcePackageReader::pathFromFileURL(projectURL).lexically_normal();
    // A directory URL that ends in "/" gives a path with an empty last component; its parent is
    // the same directory without the slash.
    if (!package.has_filename()) {
        package = package.parent_path();
    }
    const std::filesystem::path location = videoAssetURL(record, package);
    // The handle stays in scope until the inspector returns, because the inspector is given the
    // path the handle supplies, not `location`.
    const auto file = PackageMediaFileHandle::open(package, location.lexically_relative(package));
    if (!file) {
        throw unavailableFailure();
    }
    scene::SceneDeviceMutationExecutor::checkCancellation(stop);
    const scene::SceneDeviceScreenMediaMetadata metadata = inspector.inspectSceneDeviceScreenMedia(
        file->path(), scene::SceneBackgroundMediaKind::video, stop);
    // Checked again after the inspection, so that a stop requested meanwhile yields the cancelled
    // failure and not a result.
    scene::SceneDeviceMutationExecutor::checkCancellation(stop);
    return metadata;
}

scene::InspectSceneDeviceScreenVideoResult InspectSceneDeviceScreenVideoUseCase::execute(
    const scene::InspectSceneDeviceScreenVideoRequest& request, std::stop_token stop) const {
    using namespace scene::SceneDeviceMutationExecutor;
    // These two checks run outside mappingFailures, so their failures reach the caller as thrown;
    // everything below passes through the mapping.
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateExpectedRevision(request.expectedRevision);
    return mappingFailures([&] {
        scene::SceneDeviceScreenValidator::validateIdentifier(request.instanceID);
        scene::SceneDeviceScreenValidator::validateIdentifier(request.expectedDeviceID);
        scene::SceneDeviceScreenValidator::validateIdentifier(request.screenSlotID);
        scene::SceneBackgroundMediaValidator::validateAssetID(request.expectedMediaAssetID);
        checkCancellation(stop);
        // The catalogue is optional. Without one, the slot is checked only against the saved
        // document below.
        if (catalogValidator_ != nullptr) {
            catalogValidator_->validateScreenSlot(request.screenSlotID, request.expectedDeviceID,
                                                  stop);
            checkCancellation(stop);
        }

        // The snapshot's lifetime is held until the result is built.
        const LibraryProjectSnapshot snapshot = snapshotReader_.readLibraryProjectSnapshot(
            {request.projectID, request.expectedRevision}, stop);
        const scene::SceneDocument& document = snapshot.project.document;
        const scene::SceneDeviceInstance instance =
            scene::SceneDeviceIntentSupport::device(request.instanceID, document);
        const auto presentation = instance.screenPresentations.find(request.screenSlotID);
        // The order of the tests matters: the iterator is compared with end() and `media` is
        // tested before either is dereferenced.
        if (instance.deviceID != request.expectedDeviceID ||
            presentation == instance.screenPresentations.end() || !presentation->second.media ||
            presentation->second.media->reference.kind != scene::SceneBackgroundMediaKind::video ||
            presentation->second.media->reference.assetID != request.expectedMediaAssetID) {
            throw staleTargetFailure();
        }
        const auto record =
            scene::SceneBackgroundAssetProjection::record(request.expectedMediaAssetID, document);
        // The reference on the screen and the asset record must describe the same thing. An asset
        // with the right ID but another destination, kind or origin counts as stale too.
        if (!record || record->destination != scene::SceneProjectMediaDestination::screen ||
            record->kind != scene::SceneBackgroundMediaKind::video ||
            record->origin != presentation->second.media->reference.origin) {
            throw staleTargetFailure();
        }

        const scene::SceneDeviceScreenMediaMetadata metadata =
            inspectedProjectVideo(*record, snapshot.project.projectURL, mediaInspector_, stop);
        // Passing this check also guarantees that the two optional times dereferenced below hold
        // values.
        if (!isUsable(metadata)) {
            throw unavailableFailure();
        }

        scene::InspectSceneDeviceScreenVideoResult result;
        result.projectID = document.projectID;
        result.revision = document.revision;
        result.instanceID = request.instanceID;
        result.expectedDeviceID = request.expectedDeviceID;
        result.screenSlotID = request.screenSlotID;
        result.mediaAssetID = request.expectedMediaAssetID;
        result.pixelWidth = metadata.pixelWidth;
        result.pixelHeight = metadata.pixelHeight;
        result.sourceDurationSeconds = *metadata.durationSeconds;
        result.sourceStartSeconds = *metadata.sourceStartSeconds;
        result.hasAudioTrack = metadata.hasAudioTrack;
        // Without a stored trim the effective end is the full duration, so a 12-second video ends
        // at 12; the effective start keeps the result's initial value.
        result.effectiveSourceEndSeconds = result.sourceDurationSeconds;
        // The stored trim is fitted to the duration just measured, and the effective bounds are
        // taken from that normalised range, not from the saved one.
        if (const auto& stored = presentation->second.videoTrim) {
            result.trim = scene::SceneVideoTrimRangeValidator::normalized(
                *stored, result.sourceDurationSeconds);
            result.effectiveSourceStartSeconds = result.trim->sourceStartSeconds;
            result.effectiveSourceEndSeconds = result.trim->sourceEndSeconds;
        }
        return result;
    });
}

}  // namespace mirel::repository
