/*
 * Holds the steps shared by camera clip use cases whose single payload is known before the
 * document is read. A caller runs validateCommon, then the check for its own request type, then
 * transact, which repeats neither. transact bundles its arguments into an Intent, hands that
 * intent's JSON to commitAuthoredCamera, and uses the same Intent again to build the answer from
 * the committed document.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"

#include <cmath>

#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipRequest.h"
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipRequest.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::CameraAnimationUseCaseSupport {

// The identifier list keeps the caller's order and duplicates and is written even when empty, so
// intents that differ only in list order give different JSON.
JSONValue Intent::toJSON() const {
    JSONArray identifiers;
    for (const std::string& identifier : updatedClipIDs) {
        identifiers.emplace_back(identifier);
    }
    JSONObject object{{"payload", payload.toJSON()}, {"kind", JSONValue(scene::toString(kind))}};
    if (targetCameraID) {
        object.set("targetCameraID", JSONValue(*targetCameraID));
    }
    if (clipID) {
        object.set("clipID", JSONValue(*clipID));
    }
    object.set("updatedClipIDs", JSONValue(std::move(identifiers)));
    return object;
}

void validateCommon(const std::string& projectID, std::int64_t revision,
                    const std::string& requestID) {
    SceneDeviceMutationExecutor::validateRequest(projectID, revision, requestID);
}

ProjectOperationFailure unsupportedValuesFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAnimationClip,
                                   "The animation request contains unsupported values.", true, true,
                                   std::nullopt, "Choose a supported animation range and retry.");
}

void validate(const MoveCameraAnimationClipRequest& request) {
    if (!std::isfinite(request.startTime)) {
        throw unsupportedValuesFailure();
    }
}

// Looks at finiteness only and does not compare the two times: a start of 5 with an end of 2
// passes this step.
void validate(const ResizeCameraAnimationClipRequest& request) {
    if (!std::isfinite(request.startTime) || !std::isfinite(request.endTime)) {
        throw unsupportedValuesFailure();
    }
}

// The finiteness test is needed besides the comparison, because positive infinity is above 0; a
// length of exactly 0 is refused.
void validateTimelineDuration(double duration) {
    if (!std::isfinite(duration) || duration <= 0) {
        throw unsupportedValuesFailure();
    }
}

CameraAnimationMutationResult transact(
    SceneMutationIntentTransacting& transactor, const std::string& projectID,
    std::int64_t expectedRevision, const std::string& requestID, SceneOperationAuthor author,
    const SceneOperationPayload& payload, CameraAnimationMutationKind kind,
    const std::optional<std::string>& targetCameraID, const std::optional<std::string>& clipID,
    const std::vector<std::string>& updatedClipIDs, std::stop_token stop) {
    // The two callbacks below hold this intent and `payload` by reference, so both have to stay
    // alive until the commit call returns.
    const Intent intent{payload, kind, targetCameraID, clipID, updatedClipIDs};
    // The contract is derived from the payload's own kind, so it cannot disagree with the
    // operation being committed; the separate `kind` argument only labels the intent and the
    // answer.
    return commitAuthoredCamera<CameraAnimationMutationResult>(
        transactor, {projectID, expectedRevision, requestID, author},
        SceneMutationContract::useCase(payload.kind()), intent.toJSON(),
        [&payload](const SceneDocument&) { return std::vector<SceneOperationPayload>{payload}; },
        [&intent](const SceneDocument& committed,
                  const SceneMutationTransactionResult& transaction) {
            return CameraAnimationMutationResult::committed(committed, transaction, intent.kind,
                                                            intent.targetCameraID, intent.clipID,
                                                            intent.updatedClipIDs);
        },
        std::move(stop));
}

}  // namespace mirel::scene::CameraAnimationUseCaseSupport
