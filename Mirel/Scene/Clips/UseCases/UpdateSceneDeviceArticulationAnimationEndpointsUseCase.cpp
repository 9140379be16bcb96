/*
 * Sets articulation endpoint values in one transaction. The request is validated first, then the
 * catalogue validator turns each requested value into the one to store, and both versions form the
 * intent handed to the transaction. One callback checks the target device against the current
 * document and supplies the operation; the other builds the result by reading the values back from
 * the committed document. Failures raised along the way pass through one mapping wrapper.
 */
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsUseCase.h"

#include <algorithm>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

using Update = SceneDeviceArticulationAnimationEndpointUpdate;
using Code = ProjectOperationFailure::Code;

// What the transaction fingerprints: the values as requested and as they will be stored.
struct Intent {
    std::string expectedDeviceID;
    std::vector<Update> requestedUpdates;
    // Same length and order as requestedUpdates; an entry differs from its counterpart in the
    // value alone.
    std::vector<Update> canonicalUpdates;

    // Both lists are written, so two requests stay distinguishable even when they store the same
    // value. If the range ended at 90, requests for 120 and 150 would share canonicalUpdates but
    // differ in requestedUpdates.
    JSONValue toJSON() const {
        return JSONObject{
            {"expectedDeviceID", JSONValue(expectedDeviceID)},
            {"requestedUpdates", encodeArticulationEndpointUpdates(requestedUpdates)},
            {"canonicalUpdates", encodeArticulationEndpointUpdates(canonicalUpdates)}};
    }
};

}  // namespace

// Both collaborators are held by reference and must outlive this object.
UpdateSceneDeviceArticulationAnimationEndpointsUseCase::
    UpdateSceneDeviceArticulationAnimationEndpointsUseCase(
        SceneMutationIntentTransacting& transactor,
        const SceneDeviceArticulationCatalogValidating& catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

ProjectOperationFailure
UpdateSceneDeviceArticulationAnimationEndpointsUseCase::invalidRequestFailure() {
    return ProjectOperationFailure(
        Code::invalidAnimationClip, "The articulation endpoint request is invalid.", true, true,
        std::nullopt, "Choose one or two supported animation endpoints.");
}

ProjectOperationFailure
UpdateSceneDeviceArticulationAnimationEndpointsUseCase::targetChangedFailure() {
    return ProjectOperationFailure(Code::invalidDevice,
                                   "The target device changed before its articulation update.",
                                   true, true, std::nullopt, "Reload the device and try again.");
}

// Thrown after the commit, while the result is being built. That is why both flags are false here,
// while the two failures raised before the commit pass true.
ProjectOperationFailure
UpdateSceneDeviceArticulationAnimationEndpointsUseCase::committedEndpointUnreadableFailure() {
    return ProjectOperationFailure(Code::internalError,
                                   "The committed articulation endpoint could not be read.", false,
                                   false, std::nullopt, "Close and reopen the project.");
}

UpdateSceneDeviceArticulationAnimationEndpointsResult
UpdateSceneDeviceArticulationAnimationEndpointsUseCase::execute(
    const UpdateSceneDeviceArticulationAnimationEndpointsRequest& request,
    std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    // The whole body runs inside the wrapper, so failures from the validators, the catalogue and
    // the transaction callbacks all leave through the same mapping.
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        if (!SceneAnimationClipValidator::isSafeIdentifier(request.expectedDeviceID)) {
            throw invalidRequestFailure();
        }
        Intent intent;
        intent.expectedDeviceID = request.expectedDeviceID;
        // From here on the validated list is used, not request.updates. The front() calls below
        // need at least one entry, so an empty list must not get past this step.
        intent.requestedUpdates =
            SceneDeviceArticulationAnimationEndpointValidator::validated(request.updates);
        checkCancellation(stop);
        for (const Update& requested : intent.requestedUpdates) {
            Update canonical = requested;
            // The value is checked against the device the caller expects, before the document has
            // been consulted. The transaction callback later confirms that the target instance
            // really is that device.
            canonical.value = catalogValidator_.validatedArticulationValue(
                requested.value, requested.articulationID, request.expectedDeviceID, stop);
            // Checked again after each catalogue call, so a stop requested during the call ends
            // the work before the next value or the transaction starts.
            checkCancellation(stop);
            intent.canonicalUpdates.push_back(std::move(canonical));
        }
        // Carries the canonical values, not the requested ones, so the document stores what the
        // catalogue validator returned.
        const SceneOperationPayload payload =
            SceneOperationPayload::UpdateDeviceArticulationAnimationEndpoints{
                request.expectedDeviceID, intent.canonicalUpdates};
        checkCancellation(stop);

        // The request ID counts together with the project, the contract and its major version, so
        // the same ID used under another project or contract forms a different key.
        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        // The callbacks capture intent and payload by reference, so they must not be run after
        // this call has returned.
        return transactSceneMutation<UpdateSceneDeviceArticulationAnimationEndpointsResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&intent, &payload](const SceneDocument& current) {
                // Looks the target up in the document the transaction supplies. Checking the first
                // update's instance is enough only because the updates of a request share one
                // target.
                const SceneDeviceInstance target = SceneDeviceIntentSupport::device(
                    intent.canonicalUpdates.front().targetInstanceID, current);
                // The instance can still exist but hold a different device. The values were fitted
                // to the expected device, so storing them on another could put them outside its
                // range.
                if (target.deviceID != intent.expectedDeviceID) {
                    throw targetChangedFailure();
                }
                return std::vector<SceneOperationPayload>{payload};
            },
            [&intent](const SceneDocument& committed,
                      const SceneMutationTransactionResult& transaction) {
                UpdateSceneDeviceArticulationAnimationEndpointsResult result;
                copySceneMutationResultFields(transaction, result);
                result.expectedDeviceID = intent.expectedDeviceID;
                result.targetInstanceID = intent.canonicalUpdates.front().targetInstanceID;
                result.articulationID = intent.canonicalUpdates.front().articulationID;
                for (const Update& update : intent.canonicalUpdates) {
                    // The clip is read from the committed document, so the result reports what was
                    // stored and not what the intent assumed.
                    const auto clip =
                        SceneDeviceArticulationAnimationProjection::clip(update.clipID, committed);
                    if (!clip) {
                        throw committedEndpointUnreadableFailure();
                    }
                    // Copies the update's identifying fields and replaces the value: endpoint end
                    // takes the clip's endValue, and anything else takes startValue.
                    Update committedUpdate = update;
                    committedUpdate.value =
                        update.endpoint == SceneDeviceArticulationAnimationEndpoint::end
                            ? clip->endValue
                            : clip->startValue;
                    result.updates.push_back(std::move(committedUpdate));
                    result.updatedClipIDs.push_back(update.clipID);
                }
                // Sorting must come first because std::unique drops only adjacent duplicates. IDs
                // "b", "a" become "a", "b", while "a", "a" become a single "a". The updates list
                // keeps the request order.
                std::sort(result.updatedClipIDs.begin(), result.updatedClipIDs.end());
                result.updatedClipIDs.erase(
                    std::unique(result.updatedClipIDs.begin(), result.updatedClipIDs.end()),
                    result.updatedClipIDs.end());
                return result;
            },
            stop);
    });
}

}  // namespace mirel::scene
