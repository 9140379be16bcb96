/*
 * Sets one static articulation value on a device instance. The request is checked first, then the
 * catalog turns the requested value into a canonical one, and a single operation carrying that
 * value is committed through the typed transaction. The intent passed along with it records both
 * values, and the answer is built by the shared device result function. Cancellation is checked
 * before and after the catalog call, ahead of the transaction.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationUseCase.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

// Finite as a double and still finite when narrowed to single precision.
bool isFiniteInSinglePrecision(double value) {
    // The value 1e39 is finite as a double but lies above the largest float, about 3.4e38, so it
    // narrows to infinity and is refused. The first test already stops NaN and infinities.
    return std::isfinite(value) && std::isfinite(static_cast<float>(value));
}

}  // namespace

// Keeping both values makes two requests distinct as intents when their requested values differ,
// even if the catalog maps them to the same canonical value.
JSONValue UpdateSceneDeviceArticulationUseCase::Intent::toJSON() const {
    return JSONObject{{"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"articulationID", JSONValue(articulationID)},
                      {"requestedValue", JSONValue(requestedValue)},
                      {"canonicalValue", JSONValue(canonicalValue)}};
}

UpdateSceneDeviceArticulationUseCase::UpdateSceneDeviceArticulationUseCase(
    SceneMutationIntentTransacting& transactor,
    const SceneDeviceArticulationCatalogValidating& catalog)
    : transactor_(transactor), catalogValidator_(catalog) {}

ProjectOperationFailure UpdateSceneDeviceArticulationUseCase::invalidRequestFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice,
                                   "The device articulation request is invalid.", true, true,
                                   std::nullopt, "Choose a supported finite articulation value.");
}

SceneDeviceMutationResult UpdateSceneDeviceArticulationUseCase::execute(
    const UpdateSceneDeviceArticulationRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    // Validation, the catalog call and the commit all run inside this wrapper, so a scene failure
    // or a noticed cancellation from any of them reaches the caller as a project failure.
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // Malformed identifiers and unusable numbers are refused before the catalog is consulted,
        // and they share one failure that does not say which field was wrong.
        if (!SceneAnimationClipValidator::isSafeIdentifier(request.instanceID) ||
            !SceneAnimationClipValidator::isSafeIdentifier(request.expectedDeviceID) ||
            !SceneAnimationClipValidator::isSafeIdentifier(request.articulationID) ||
            !isFiniteInSinglePrecision(request.value)) {
            throw invalidRequestFailure();
        }
        checkCancellation(stop);
        // The value is checked against the device the request expects, not against the instance in
        // the document, which has not been read at this point.
        const double canonical = catalogValidator_.validatedArticulationValue(
            request.value, request.articulationID, request.expectedDeviceID, stop);
        const Intent intent{request.instanceID, request.expectedDeviceID, request.articulationID,
                            request.value, canonical};
        // The operation carries the canonical value alone, so the number the caller sent never
        // reaches the payload; it survives just in the intent.
        const SceneOperationPayload payload = SceneOperationPayload::SetDeviceArticulation{
            request.instanceID, request.expectedDeviceID, request.articulationID, canonical};
        // Catches a stop requested during the catalog call before the transaction is started.
        checkCancellation(stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&payload](const SceneDocument&) {
                // The builder ignores the current document because the operation already names the
                // instance and the device expected on it.
                return std::vector<SceneOperationPayload>{payload};
            },
            [&request](const SceneDocument& committed,
                       const SceneMutationTransactionResult& transaction) {
                // The instance is passed as changed in every case; the result function drops it
                // when the transaction reports no change.
                return result(transaction, committed, {request.instanceID});
            },
            stop);
    });
}

}  // namespace mirel::scene
