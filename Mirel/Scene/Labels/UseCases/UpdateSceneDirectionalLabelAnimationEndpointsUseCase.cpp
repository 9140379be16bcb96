/*
 * Applies a batch of label endpoint updates to a project as one scene mutation. The request's
 * identity is checked first, then its updates are validated, and only the validated list goes on
 * into the operation payload, the intent and the result. The transaction gets callbacks that
 * supply the operation and build the typed result from the transaction's outcome.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsUseCase.h"

#include <set>

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationValidator.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

// The transaction's intent: {"updates": [...]}.
struct EndpointsIntent {
    // Refers to the caller's list without copying it, so an intent must not outlive that list.
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates;
    JSONValue toJSON() const {
        JSONArray encoded;
        for (const auto& update : updates) {
            encoded.push_back(update.toJSON());
        }
        return JSONObject{{"updates", JSONValue(std::move(encoded))}};
    }
};

}  // namespace

UpdateSceneDirectionalLabelAnimationEndpointsUseCase::
    UpdateSceneDirectionalLabelAnimationEndpointsUseCase(SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

UpdateSceneDirectionalLabelAnimationEndpointsResult
UpdateSceneDirectionalLabelAnimationEndpointsUseCase::execute(
    const UpdateSceneDirectionalLabelAnimationEndpointsRequest& request,
    std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    std::vector<SceneDirectionalLabelAnimationEndpointUpdate> updates;
    // From here on the validated list is used instead of request.updates, so the payload, the
    // intent and the reported updates agree with each other.
    SceneUseCaseChecks::mappingFailures(
        [&] { updates = SceneDirectionalLabelAnimationValidator::validated(request.updates); });
    // Last check made here before the transaction starts; after that the stop token is handed on
    // to it.
    SceneUseCaseChecks::throwIfCancelled(stop);

    const SceneOperationPayload payload =
        SceneOperationPayload::UpdateDirectionalLabelAnimationEndpoints{updates};
    // The use case name is taken from the payload's kind, so the key and the operation cannot name
    // different use cases. The request id tells apart requests that share the project, use case
    // and contract version.
    const SceneMutationTransactionKey key{
        request.projectID, std::string(SceneMutationContract::useCase(payload.kind())),
        SceneMutationContract::kContractMajor, request.requestID};
    UpdateSceneDirectionalLabelAnimationEndpointsResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneDirectionalLabelAnimationEndpointsResult>(
            transactor_, key, request.expectedRevision, request.author, EndpointsIntent{updates},
            [&payload](const SceneDocument&) {
                // The document is ignored: the same single operation is supplied whatever state
                // the scene is in.
                return std::vector<SceneOperationPayload>{payload};
            },
            [&updates](const SceneDocument&, const SceneMutationTransactionResult& transaction) {
                UpdateSceneDirectionalLabelAnimationEndpointsResult built;
                built.projectID = transaction.projectID;
                built.previousRevision = transaction.previousRevision;
                built.revision = transaction.revision;
                built.requestID = transaction.requestID;
                built.changed = transaction.changed;
                built.updatedAt = transaction.updatedAt;
                // front() needs at least one update, so this line depends on the list not being
                // empty.
                built.targetCameraID = updates.front().targetCameraID;
                // The set drops repeats and sorts: updates for clips "b", "a", "b" give the clip
                // list "a", "b", while the updates themselves stay three and in order.
                std::set<std::string> clipIDs;
                for (const auto& update : updates) {
                    clipIDs.insert(update.clipID);
                }
                built.updatedClipIDs.assign(clipIDs.begin(), clipIDs.end());
                built.updates = updates;
                return built;
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
