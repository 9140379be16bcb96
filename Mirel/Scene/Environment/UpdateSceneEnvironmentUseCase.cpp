/*
 * Turns a request to change the lighting environment into one committed scene operation. Control
 * runs in a fixed order: request identity, settings validation, preset lookup, then the
 * transaction, so a rejected request never reaches the transactor. The settings that pass
 * validation, not the raw ones from the request, feed the lookup, the operation and the
 * transaction. The answer is built from the committed document and the transaction's own result.
 */
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentUseCase.h"

#include "Mirel/Scene/Background/UseCases/SceneGradientPresetCatalogValidating.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Environment/SceneEnvironmentPresetValidating.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

// Only references are kept, so the transactor and both catalogs must outlive this object.
UpdateSceneEnvironmentUseCase::UpdateSceneEnvironmentUseCase(
    SceneMutationIntentTransacting& transactor,
    const SceneEnvironmentPresetValidating& catalogValidator,
    const SceneGradientPresetCatalogValidating& gradientCatalog)
    : transactor_(transactor),
      catalogValidator_(catalogValidator),
      gradientCatalog_(gradientCatalog) {}

const ProjectOperationFailure& UpdateSceneEnvironmentUseCase::unknownGradientPresetFailure() {
    // Built once, on the first call, so the returned reference stays valid for later callers; the
    // throw in execute() copies it.
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::invalidEnvironment,
        "The requested environment gradient preset is not installed.", true, true, std::nullopt,
        "Choose an installed gradient preset.");
    return failure;
}

UpdateSceneEnvironmentResult UpdateSceneEnvironmentUseCase::execute(
    const UpdateSceneEnvironmentRequest& request, std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    SceneEnvironmentSettings settings;
    SceneUseCaseChecks::mappingFailures(
        [&] { settings = SceneEnvironmentValidator::validated(request.settings); });
    SceneUseCaseChecks::throwIfCancelled(stop);
    // Only the active source is looked up; the others keep their syntactic check alone.
    if (settings.mode == SceneEnvironmentMode::gradientPreset) {
        // This catalog answers with a bool, so the failure is raised here; the environment catalog
        // below hands nothing back, so only an exception from it can stop the update.
        if (!gradientCatalog_.containsGradientPreset(settings.gradientPreset.presetID, stop)) {
            throw unknownGradientPresetFailure();
        }
    } else if (settings.mode == SceneEnvironmentMode::environmentPreset) {
        catalogValidator_.validateEnvironmentPreset(settings.presetID, stop);
    }
    // A lookup may take time, so a stop request is looked for again before the transaction starts.
    SceneUseCaseChecks::throwIfCancelled(stop);

    const SceneOperationPayload payload = SceneOperationPayload::SetEnvironment{settings};
    // The use case name is taken from the payload's own kind, so the key cannot name a different
    // operation from the one submitted.
    const SceneMutationTransactionKey key{
        request.projectID, std::string(SceneMutationContract::useCase(payload.kind())),
        SceneMutationContract::kContractMajor, request.requestID};
    UpdateSceneEnvironmentResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneEnvironmentResult>(
            transactor_, key, request.expectedRevision, request.author, settings,
            [&payload](const SceneDocument&) {
                // The current document is ignored: the operation carries the complete settings,
                // whatever the document held before.
                return std::vector<SceneOperationPayload>{payload};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
                UpdateSceneEnvironmentResult built;
                copySceneMutationResultFields(transaction, built);
                if (transaction.changed) {
                    built.changedEntityIDs = {UpdateSceneEnvironmentResult::kChangedEntityID};
                }
                // Read back from the committed document, so the caller sees what was stored rather
                // than an echo of the request.
                built.settings = SceneEnvironmentProjection::settings(committed);
                return built;
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
