/*
 * Turns a request to replace, clear or re-place directional labels into one operation payload and
 * commits it through the transactor. All checks of the request come first: identity, then the
 * label set or its id, then the fonts of a replace, so a refused request never opens a
 * transaction. The branch chosen there fixes the payload, from which the transaction key is
 * derived, and the mutation kind reported back. The result is then built from the transaction's
 * own record and the committed document.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"

#include <set>

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

// What the checks leave for the transaction: the id to report as changed, the mutation handed over
// with the request, and the operation to apply.
struct PreparedMutation {
    std::string setID;
    SceneDirectionalLabelMutation mutation;
    SceneOperationPayload payload;
};

}  // namespace

UpdateSceneDirectionalLabelsUseCase::UpdateSceneDirectionalLabelsUseCase(
    SceneMutationIntentTransacting& transactor,
    const SceneDirectionalLabelFontValidating& fontValidator)
    : transactor_(transactor), fontValidator_(fontValidator) {}

ProjectOperationFailure UpdateSceneDirectionalLabelsUseCase::fontNotInstalledFailure() {
    // The two flags mark the failure as retryable and the project as unchanged. The second holds
    // because execute throws this before it starts the transaction.
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDirectionalLabels,
                                   "The requested directional-label font is not installed.", true,
                                   true, std::nullopt, "Choose an installed font and try again.");
}

UpdateSceneDirectionalLabelsResult UpdateSceneDirectionalLabelsUseCase::execute(
    const UpdateSceneDirectionalLabelsRequest& request, std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    std::optional<PreparedMutation> prepared;
    SceneUseCaseChecks::mappingFailures([&] {
        if (const auto* replace =
                std::get_if<SceneDirectionalLabelMutation::Replace>(&request.mutation.value)) {
            // From here on the validated copy is used, for the font check and for both the
            // mutation and the payload, so what is checked is what gets stored.
            const SceneDirectionalLabelSettings settings =
                SceneDirectionalLabelValidator::validated(replace->settings);
            // Each effective font once, in ascending name order; the set-level font only when
            // some entry has no style of its own.
            std::set<std::string> fonts;
            for (const SceneDirectionalLabelEntry& entry : settings.slots) {
                fonts.insert(entry.style ? entry.style->fontPostScriptName
                                         : settings.fontPostScriptName);
            }
            for (const std::string& font : fonts) {
                // With labels using fonts A, B and B, and A already in use, only B is looked up,
                // and only once.
                if (request.fontsAlreadyInUse.contains(font)) {
                    continue;
                }
                // The font lookup takes no stop token, so cancellation is tested on both sides of
                // it. With many fonts a stop request waits for one lookup at most.
                SceneUseCaseChecks::throwIfCancelled(stop);
                if (!fontValidator_.isInstalledFont(font)) {
                    throw fontNotInstalledFailure();
                }
                SceneUseCaseChecks::throwIfCancelled(stop);
            }
            prepared = PreparedMutation{settings.id,
                                        {SceneDirectionalLabelMutation::Replace{settings}},
                                        SceneOperationPayload::SetDirectionalLabels{settings}};
        } else if (const auto* clear = std::get_if<SceneDirectionalLabelMutation::ClearAll>(
                       &request.mutation.value)) {
            // Clearing and resetting carry just a set id, so there are no fonts to check and the
            // request's mutation is passed on as it came.
            SceneDirectionalLabelValidator::validate(clear->setID);
            prepared =
                PreparedMutation{clear->setID, request.mutation,
                                 SceneOperationPayload::ClearDirectionalLabels{clear->setID}};
        } else {
            // This branch takes whatever the two tests above did not match. A further alternative
            // in the variant would end up here and make std::get throw std::bad_variant_access, so
            // it needs a branch of its own.
            const auto& reset =
                std::get<SceneDirectionalLabelMutation::ResetPlacement>(request.mutation.value);
            SceneDirectionalLabelValidator::validate(reset.setID);
            prepared = PreparedMutation{
                reset.setID, request.mutation,
                SceneOperationPayload::ResetDirectionalLabelPlacement{reset.setID}};
        }
    });
    // Last look at the stop token before the transaction, which receives the token itself.
    SceneUseCaseChecks::throwIfCancelled(stop);

    // Each branch above sets prepared or throws, so it holds a value here. The use case name
    // follows the payload's kind, not a fixed text, so the key always matches the operation being
    // sent.
    const SceneMutationTransactionKey key{
        request.projectID, std::string(SceneMutationContract::useCase(prepared->payload.kind())),
        SceneMutationContract::kContractMajor, request.requestID};
    const SceneDirectionalLabelMutationKind kind = prepared->mutation.kind();
    UpdateSceneDirectionalLabelsResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneDirectionalLabelsResult>(
            transactor_, key, request.expectedRevision, request.author, prepared->mutation,
            [&prepared](const SceneDocument&) {
                // The payload was settled before the transaction began, so the current document is
                // not consulted.
                return std::vector<SceneOperationPayload>{prepared->payload};
            },
            [&prepared, kind](const SceneDocument& committed,
                              const SceneMutationTransactionResult& transaction) {
                UpdateSceneDirectionalLabelsResult built;
                built.projectID = transaction.projectID;
                built.previousRevision = transaction.previousRevision;
                built.revision = transaction.revision;
                built.requestID = transaction.requestID;
                built.changed = transaction.changed;
                if (transaction.changed) {
                    built.changedEntityIDs = {prepared->setID};
                }
                built.mutationKind = kind;
                built.updatedAt = transaction.updatedAt;
                // Read from the committed document because a clear or a reset has only an id and
                // no settings of its own to return.
                built.settings = SceneDirectionalLabelProjection::settings(committed);
                return built;
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
