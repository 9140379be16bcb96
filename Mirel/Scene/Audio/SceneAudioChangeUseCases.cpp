/*
 * Runs the two background audio changes, each as one transaction through the injected transactor.
 * Both check the request, build a single payload, derive the transaction key from it and hand over
 * two callbacks: one supplies the payloads, the other builds the result from the outcome. Failures
 * inside the transaction pass through a common mapping. An update additionally reads the track
 * from the committed document, while a removal needs only the outcome fields.
 */
#include "Mirel/Scene/Audio/SceneAudioChangeUseCases.h"

#include <cmath>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

// The use case name comes from the payload's kind, so the payload must exist before the key can be
// made.
SceneMutationTransactionKey keyFor(const SceneOperationPayload& payload,
                                   const std::string& projectID, const std::string& requestID) {
    return {projectID, std::string(SceneMutationContract::useCase(payload.kind())),
            SceneMutationContract::kContractMajor, requestID};
}

// Fills only the fields shared by mutation results; members such as the track keep their defaults
// until the caller sets them.
template <typename Result>
Result withOutcome(const SceneMutationTransactionResult& transaction) {
    Result result;
    copySceneMutationResultFields(transaction, result);
    return result;
}

}  // namespace

// Keeps a reference, so the transactor must outlive the use case.
UpdateSceneAudioUseCase::UpdateSceneAudioUseCase(SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

ProjectOperationFailure UpdateSceneAudioUseCase::invalidSettingsFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAudio,
                                   "The background audio settings are invalid.", false, true,
                                   std::nullopt, "Choose valid background audio settings.");
}

UpdateSceneAudioResult UpdateSceneAudioUseCase::execute(const UpdateSceneAudioRequest& request,
                                                        std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    // The finite test is needed for NaN, for which both range comparisons are false. The ends 0
    // and 1 are accepted.
    if (!std::isfinite(request.volume) || request.volume < 0 || request.volume > 1) {
        throw invalidSettingsFailure();
    }
    const SceneOperationPayload payload =
        SceneOperationPayload::UpdateBackgroundAudio{request.volume, request.muted};
    // Last check before the transaction starts; the same token is also passed on to it.
    SceneUseCaseChecks::throwIfCancelled(stop);
    UpdateSceneAudioResult result;
    // The result is declared outside because the callback given to the mapping returns nothing and
    // assigns it by reference. If the transaction throws, the assignment does not happen and the
    // default value is not returned.
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneAudioResult>(
            transactor_, keyFor(payload, request.projectID, request.requestID),
            request.expectedRevision, request.author, request,
            [&payload](const SceneDocument&) {
                return std::vector<SceneOperationPayload>{payload};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
                const std::optional<SceneAudioTrack> track = SceneAudioProjection::track(committed);
                // Without a track in the committed document there is nothing to report, so this
                // fails instead of returning a default track.
                if (!track) {
                    throw invalidSettingsFailure();
                }
                auto built = withOutcome<UpdateSceneAudioResult>(transaction);
                built.track = *track;
                return built;
            },
            stop);
    });
    return result;
}

RemoveSceneAudioUseCase::RemoveSceneAudioUseCase(SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

// Follows the same steps as the update, but without settings to check. Its result callback ignores
// the committed document, so the absence of a track is not a failure here.
RemoveSceneAudioResult RemoveSceneAudioUseCase::execute(const RemoveSceneAudioRequest& request,
                                                        std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    const SceneOperationPayload payload = SceneOperationPayload::RemoveBackgroundAudio{};
    SceneUseCaseChecks::throwIfCancelled(stop);
    RemoveSceneAudioResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<RemoveSceneAudioResult>(
            transactor_, keyFor(payload, request.projectID, request.requestID),
            request.expectedRevision, request.author, request,
            [&payload](const SceneDocument&) {
                return std::vector<SceneOperationPayload>{payload};
            },
            [](const SceneDocument&, const SceneMutationTransactionResult& transaction) {
                return withOutcome<RemoveSceneAudioResult>(transaction);
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
