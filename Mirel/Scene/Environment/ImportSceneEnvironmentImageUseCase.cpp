/*
 * Runs an environment image import through the general media importer and checks what comes back.
 * execute builds a media request and a transaction, then passes two callbacks: the first turns the
 * commit into result JSON, the second decodes a result and validates it against the request. The
 * JSON the importer returns is finally decoded for the caller. Output that cannot be decoded and
 * output that breaks a rule end in the same failure.
 */
#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageUseCase.h"

#include <limits>

#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

// Turns a decoding error into the invalid commit failure, so that execute does not leak a JSON
// exception to its callers.
ImportSceneEnvironmentImageResult decodedEnvironmentImageResult(const JSONValue& output) {
    try {
        return ImportSceneEnvironmentImageResult::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw ImportSceneEnvironmentImageUseCase::invalidCommitFailure();
    }
}

}  // namespace

ImportSceneEnvironmentImageUseCase::ImportSceneEnvironmentImageUseCase(
    const ImportSceneBackgroundMediaUseCase& importer)
    : importer_(importer) {}

ProjectOperationFailure ImportSceneEnvironmentImageUseCase::invalidCommitFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   "The environment image import returned an invalid commit.", true,
                                   false, std::nullopt, "Retry the environment image import.");
}

void ImportSceneEnvironmentImageUseCase::validate(const ImportSceneEnvironmentImageResult& result,
                                                  const ImportSceneEnvironmentImageRequest& request,
                                                  const SceneBackgroundMediaSettings& settings,
                                                  bool landsOnNewerRevision) {
    // With expected revision 7, a result going from 7 to 8 holds; one going from 9 to 10 holds
    // only when landsOnNewerRevision is set, and one starting at 6 is refused either way. The test
    // against the maximum must stay before the addition, because signed overflow is undefined. The
    // kind is tested besides the settings' equality, since equal settings could still describe
    // something other than an image.
    const bool holds =
        result.projectID == request.projectID && result.requestID == request.requestID &&
        (result.previousRevision == request.expectedRevision ||
         (landsOnNewerRevision && result.previousRevision > request.expectedRevision)) &&
        result.previousRevision != std::numeric_limits<std::int64_t>::max() &&
        result.revision == result.previousRevision + 1 && result.changed &&
        result.settings == settings &&
        result.settings.reference.kind == SceneBackgroundMediaKind::image &&
        result.importedByteCount >= 1 &&
        result.importedByteCount <= ImportSceneBackgroundMediaUseCase::kMaximumImageBytes &&
        ImportSceneBackgroundMediaUseCase::isDigestText(result.sha256) &&
        result.warnings.size() <= ImportSceneBackgroundMediaUseCase::kMaximumWarnings;
    if (!holds) {
        throw invalidCommitFailure();
    }
}

ImportSceneEnvironmentImageResult ImportSceneEnvironmentImageUseCase::execute(
    const ImportSceneEnvironmentImageRequest& request, std::stop_token stop) const {
    ImportSceneBackgroundMediaRequest media;
    media.projectID = request.projectID;
    media.expectedRevision = request.expectedRevision;
    media.requestID = request.requestID;
    media.author = request.author;
    media.sourceURL = request.sourceURL;
    // Destination, kind and origin are fixed here because the request has no fields for them;
    // validate later insists on the image kind.
    media.destination = SceneProjectMediaDestination::environment;
    media.kind = SceneBackgroundMediaKind::image;
    media.origin = SceneBackgroundMediaOrigin::importedFile;
    media.presentation = request.presentation;

    const SceneMutationIntentTransactionRequest transaction{
        {request.projectID, std::string(kContractID), 1, request.requestID},
        request.expectedRevision,
        request.author,
        request.toJSON()};
    // Inside a landing scope the import may be built on a newer revision than expected.
    const bool lands = SceneMutationLanding::current() != nullptr;
    // The check callback captures `request` and `lands` by reference, so it must not be kept
    // beyond this call. `lands` holds the state read before the import started.
    const JSONValue output = importer_.execute(
        media, transaction, std::nullopt,
        [](const SceneBackgroundMediaImportCommit& commit) {
            SceneBackgroundMediaSettings settings;
            // The result carries the validator's settings, not the commit's own. The check below
            // compares them with the settings the importer hands over, so a validator that altered
            // them would make the import fail.
            SceneUseCaseChecks::mappingFailures(
                [&] { settings = SceneEnvironmentImageValidator::validated(commit.settings); });
            ImportSceneEnvironmentImageResult result;
            copySceneImportCommitFields(commit, result);
            result.settings = settings;
            result.importedByteCount = commit.importedByteCount;
            result.sha256 = commit.sha256;
            return result.toJSON();
        },
        [&](const JSONValue& result, const SceneBackgroundMediaSettings& settings) {
            validate(decodedEnvironmentImageResult(result), request, settings, lands);
        },
        stop);
    return decodedEnvironmentImageResult(output);
}

}  // namespace mirel::scene
