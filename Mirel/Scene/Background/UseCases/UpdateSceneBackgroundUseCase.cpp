/*
 * Turns a background update request into one transaction. Request identity, settings and the
 * active gradient preset are checked first, so a refused request never reaches the transactor. The
 * validated settings then serve as both the transaction's intent and its single payload, and the
 * result is built from the committed document. The transactor and the catalog are held by
 * reference and must outlive the use case.
 */
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/Background/UseCases/SceneGradientPresetCatalogValidating.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

UpdateSceneBackgroundUseCase::UpdateSceneBackgroundUseCase(
    SceneMutationIntentTransacting& transactor,
    const SceneGradientPresetCatalogValidating& gradientCatalog)
    : transactor_(transactor), gradientCatalog_(gradientCatalog) {}

ProjectOperationFailure UpdateSceneBackgroundUseCase::unknownGradientPresetFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidBackground,
                                   "The requested background gradient preset is not installed.",
                                   true, true, std::nullopt,
                                   "Choose an installed gradient preset.");
}

UpdateSceneBackgroundResult UpdateSceneBackgroundUseCase::execute(
    const UpdateSceneBackgroundRequest& request, std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    // Declared outside the lambda because the mapping helper returns nothing. From here on the
    // validated copy is used, not the request's own settings.
    SceneBackgroundSettings settings;
    SceneUseCaseChecks::mappingFailures(
        [&] { settings = SceneBackgroundValidator::validated(request.settings); });
    // Only the active mode's preset is looked up; a stored one of another mode keeps its shape
    // check alone, so switching modes never loses it.
    if (settings.mode == SceneBackgroundMode::gradientPreset &&
        !gradientCatalog_.containsGradientPreset(settings.gradientPreset.presetID, stop)) {
        throw unknownGradientPresetFailure();
    }
    // Last look at the token before the transaction; it is also handed to the transaction below.
    SceneUseCaseChecks::throwIfCancelled(stop);

    const SceneOperationPayload payload = SceneOperationPayload::SetBackground{settings};
    // The use case name comes from the payload's kind, so key and payload can't disagree.
    // Repeating a request identifier in the same project gives an equal key, which lets a repeat
    // be matched to its receipt.
    const SceneMutationTransactionKey key{
        request.projectID, std::string(SceneMutationContract::useCase(payload.kind())),
        SceneMutationContract::kContractMajor, request.requestID};
    UpdateSceneBackgroundResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneBackgroundResult>(
            transactor_, key, request.expectedRevision, request.author, settings,
            [&payload](const SceneDocument&) {
                // The current document is ignored because the payload replaces the whole
                // background, so nothing has to be merged.
                return std::vector<SceneOperationPayload>{payload};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
                UpdateSceneBackgroundResult built;
                copySceneMutationResultFields(transaction, built);
                // Read from the committed document instead of echoing the input, so the result
                // reports what the project now holds.
                built.settings = SceneBackgroundProjection::settings(committed);
                return built;
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
