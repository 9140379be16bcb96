/*
 * Sets or clears the trim range of the video on a device screen in two stages. The preflight, run
 * as part of the update or earlier through fit, checks the slot and fits the wanted range to the
 * video's measured length; the transaction then checks the current document and writes the
 * presentation with the new trim. A FittedTrim carries the outcome from one to the other: a range,
 * a failure to be thrown later, or a media record to compare. The video is therefore inspected
 * before the transaction starts, not inside it.
 */
#include "Mirel/Repository/MediaImport/UpdateSceneDeviceScreenVideoTrimUseCase.h"

#include <cmath>
#include <vector>

#include "Mirel/Repository/MediaImport/InspectSceneDeviceScreenVideoUseCase.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaInspecting.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::repository {

namespace {

using scene::ProjectOperationFailure;
using scene::SceneBackgroundMediaKind;
using scene::SceneVideoTrimRange;

// Rounds to the nearest whole number of grid steps. With a grid of 0.25 seconds, 1.3 is 5.2 steps,
// which rounds to 5 and comes back as 1.25.
double onTrimGrid(double seconds) {
    const double steps = 1.0 / scene::SceneVideoTrimRangeValidator::kGridSeconds;
    return std::round(seconds * steps) / steps;
}

// The slot's presentation while it still shows the expected video of the expected device;
// otherwise the stale-trim failure.
scene::SceneDeviceScreenPresentation expectedPresentation(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
    const scene::SceneDocument& document, bool requireVideoKind) {
    std::optional<scene::SceneDeviceScreenPresentation> presentation =
        scene::SceneDeviceScreenUseCaseSupport::presentationShowingMedia(request, document,
                                                                         requireVideoKind);
    if (!presentation) {
        throw UpdateSceneDeviceScreenVideoTrimUseCase::staleTrimFailure();
    }
    return *presentation;
}

}  // namespace

UpdateSceneDeviceScreenVideoTrimUseCase::UpdateSceneDeviceScreenVideoTrimUseCase(
    scene::SceneMutationIntentTransacting& transactor,
    LibraryProjectSnapshotReading& snapshotReader,
    const scene::SceneDeviceScreenMediaInspecting& mediaInspector,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : transactor_(transactor),
      snapshotReader_(snapshotReader),
      mediaInspector_(mediaInspector),
      catalogValidator_(catalogValidator) {}

// Thrown whenever the document no longer matches what the request was made for: the slot shows
// something else, the media record differs from the one the range was fitted to, or the committed
// trim is not the fitted one.
ProjectOperationFailure UpdateSceneDeviceScreenVideoTrimUseCase::staleTrimFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice,
                                   "The target device screen video changed before its trim update.",
                                   true, true, std::nullopt,
                                   "Reload the device screen video and choose the range again.");
}

// Fits the range to the length the inspector measures now. The request must carry a trim, which is
// read here without a test; trimPreflight returns early when there is none. The media record goes
// back with the range so that the transaction can tell whether the video has changed since.
UpdateSceneDeviceScreenVideoTrimUseCase::FittedTrim
UpdateSceneDeviceScreenVideoTrimUseCase::canonicalTrim(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
    const scene::SceneDocument& document, const std::string& projectURL,
    std::stop_token stop) const {
    const scene::SceneDeviceScreenPresentation presentation =
        expectedPresentation(request, document, true);
    auto record =
        scene::SceneBackgroundAssetProjection::record(request.expectedMediaAssetID, document);
    // An asset with the right id is not enough: it must be recorded as a screen video and have the
    // same origin as the media the slot refers to. This is settled before the file is inspected.
    if (!record || record->destination != scene::SceneProjectMediaDestination::screen ||
        record->kind != SceneBackgroundMediaKind::video ||
        record->origin != presentation.media->reference.origin) {
        throw InspectSceneDeviceScreenVideoUseCase::unavailableFailure();
    }
    scene::SceneDeviceMutationExecutor::checkCancellation(stop);
    const scene::SceneDeviceScreenMediaMetadata metadata =
        InspectSceneDeviceScreenVideoUseCase::inspectedProjectVideo(*record, projectURL,
                                                                    mediaInspector_, stop);
    // Without a duration there is nothing to fit the range to, so the video counts as unavailable.
    if (!metadata.durationSeconds) {
        throw InspectSceneDeviceScreenVideoUseCase::unavailableFailure();
    }
    return {
        scene::SceneVideoTrimRangeValidator::normalized(*request.trim, *metadata.durationSeconds),
        std::nullopt, std::move(record)};
}

// Does the slow work ahead of the transaction. A domain or operation failure is returned inside
// the FittedTrim instead of thrown, and run throws it from within the transaction's callbacks. The
// document is null when execute was called without a fitted range; a snapshot at the expected
// revision is then read in its place.
UpdateSceneDeviceScreenVideoTrimUseCase::FittedTrim
UpdateSceneDeviceScreenVideoTrimUseCase::trimPreflight(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
    const scene::SceneDocument* document, const std::string& projectURL,
    std::stop_token stop) const {
    try {
        if (catalogValidator_ != nullptr) {
            catalogValidator_->validateScreenSlot(request.screenSlotID, request.expectedDeviceID,
                                                  stop);
        }
        scene::SceneDeviceMutationExecutor::checkCancellation(stop);
        // No trim means the range is to be cleared. The empty result has no range, failure or
        // record, so neither a snapshot nor the video is read, though the slot has already been
        // checked against the catalog if there is one.
        if (!request.trim) {
            return {};
        }
        if (document != nullptr) {
            return canonicalTrim(request, *document, projectURL, stop);
        }
        // The snapshot's lifetime is held until the range is computed.
        const LibraryProjectSnapshot snapshot = snapshotReader_.readLibraryProjectSnapshot(
            {request.projectID, request.expectedRevision}, stop);
        FittedTrim fitted =
            canonicalTrim(request, snapshot.project.document, snapshot.project.projectURL, stop);
        // Fitted on a snapshot at the revision the transaction expects: the record is not
        // compared again.
        fitted.video = std::nullopt;
        return fitted;
    } catch (const scene::SceneDomainFailure& failure) {
        return {std::nullopt, ProjectOperationFailure(failure), std::nullopt};
    } catch (const ProjectOperationFailure& failure) {
        // Cancellation is not an outcome to carry into the transaction, so it leaves at once.
        if (failure.code == ProjectOperationFailure::Code::cancelled) {
            throw;
        }
        return {std::nullopt, failure, std::nullopt};
    }
}

// Lets a caller fit the range on a document it already holds. The result keeps the media record,
// because that document's revision is not compared with the expected one here.
UpdateSceneDeviceScreenVideoTrimUseCase::FittedTrim UpdateSceneDeviceScreenVideoTrimUseCase::fit(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request,
    const scene::SceneDocument& document, const std::string& projectURL,
    std::stop_token stop) const {
    return trimPreflight(request, &document, projectURL, stop);
}

scene::UpdateSceneDeviceScreenVideoTrimResult UpdateSceneDeviceScreenVideoTrimUseCase::execute(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, std::stop_token stop) const {
    return run(request, nullptr, stop);
}

// The fitted range is used as it is and not computed again, so it must come from a fit of this
// same request.
scene::UpdateSceneDeviceScreenVideoTrimResult UpdateSceneDeviceScreenVideoTrimUseCase::execute(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, const FittedTrim& fitted,
    std::stop_token stop) const {
    return run(request, &fitted, stop);
}

scene::UpdateSceneDeviceScreenVideoTrimResult UpdateSceneDeviceScreenVideoTrimUseCase::run(
    const scene::UpdateSceneDeviceScreenVideoTrimRequest& request, const FittedTrim* fitted,
    std::stop_token stop) const {
    using namespace scene::SceneDeviceMutationExecutor;
    // Stands outside mappingFailures, so a failure here reaches the caller without passing through
    // that mapping.
    validateRequest(request.projectID, request.expectedRevision, request.requestID);
    return mappingFailures([&] {
        // The identifiers and the range are checked before the preflight, so a malformed request
        // fails before a snapshot or media file is read.
        scene::SceneDeviceScreenValidator::validateIdentifier(request.instanceID);
        scene::SceneDeviceScreenValidator::validateIdentifier(request.expectedDeviceID);
        scene::SceneDeviceScreenValidator::validateIdentifier(request.screenSlotID);
        scene::SceneBackgroundMediaValidator::validateAssetID(request.expectedMediaAssetID);
        // The rounded ends serve only this check; the request keeps the values it came with.
        if (request.trim) {
            scene::SceneVideoTrimRangeValidator::validated(
                {onTrimGrid(request.trim->sourceStartSeconds),
                 onTrimGrid(request.trim->sourceEndSeconds)});
        }
        checkCancellation(stop);
        // The preflight is a local copy that both callbacks below capture by reference, so it has
        // to outlive the transaction call.
        const FittedTrim preflight =
            fitted != nullptr ? *fitted : trimPreflight(request, nullptr, {}, stop);
        checkCancellation(stop);

        // The key is built from the project, the contract and the request id, not from the trim,
        // so sending the same request id again gives the same key.
        const scene::SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                                     scene::SceneMutationContract::kContractMajor,
                                                     request.requestID};
        // The first callback turns the current document into the operations to apply; the second
        // builds the result from the committed document.
        return scene::transactSceneMutation<scene::UpdateSceneDeviceScreenVideoTrimResult>(
            transactor_, key, request.expectedRevision, request.author, request,
            [&request, &preflight](const scene::SceneDocument& current) {
                if (preflight.failure) {
                    throw *preflight.failure;
                }
                // The slot is looked up again because the preflight may have seen another
                // document, or none when the trim is being cleared. Starting from the current
                // presentation and replacing only its trim keeps its other settings as they are
                // now.
                scene::SceneDeviceScreenPresentation presentation =
                    expectedPresentation(request, current, true);
                // A range fitted on another revision holds only while the video it was fitted to
                // is recorded as it was then.
                if (preflight.video &&
                    scene::SceneBackgroundAssetProjection::record(request.expectedMediaAssetID,
                                                                  current) != preflight.video) {
                    throw staleTrimFailure();
                }
                // An empty trim is assigned as well, and that is how a range is cleared.
                presentation.videoTrim = preflight.trim;
                return std::vector<scene::SceneOperationPayload>{
                    scene::SceneOperationPayload::SetDeviceScreenPresentation{
                        request.instanceID, request.expectedDeviceID, request.screenSlotID,
                        scene::SceneDeviceScreenValidator::validated(presentation)}};
            },
            [&request, &preflight](const scene::SceneDocument& committed,
                                   const scene::SceneMutationTransactionResult& transaction) {
                // Tested here as well as in the first callback, so a failed preflight cannot
                // produce a result whichever callback runs.
                if (preflight.failure) {
                    throw *preflight.failure;
                }
                scene::UpdateSceneDeviceScreenVideoTrimResult output;
                output.mutation = result(transaction, committed, {request.instanceID});
                // Confirms that the committed slot still shows the expected media with exactly the
                // fitted trim; when clearing, both sides are empty and compare equal. The lookup
                // does not insist on the video kind this time.
                if (expectedPresentation(request, committed, false).videoTrim != preflight.trim) {
                    throw staleTrimFailure();
                }
                output.instanceID = request.instanceID;
                output.expectedDeviceID = request.expectedDeviceID;
                output.screenSlotID = request.screenSlotID;
                output.mediaAssetID = request.expectedMediaAssetID;
                // Reports the fitted range, which may differ from the one the request asked for.
                output.trim = preflight.trim;
                return output;
            },
            stop);
    });
}

}  // namespace mirel::repository
