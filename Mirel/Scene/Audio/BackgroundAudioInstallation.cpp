/*
 * Runs the installation of a catalog track on top of the general audio import. A request is first
 * offered to the importer as a replay; without one, the caller's lookup supplies the source and
 * the import core does the work through two callbacks, one building the install result and one
 * checking it. Results travel as JSON, so they are decoded again before being checked or returned.
 * The same result check covers replayed and new installs.
 */
#include "Mirel/Scene/Audio/BackgroundAudioInstallation.h"

#include <limits>

#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommit.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportSource.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene::BackgroundAudioInstallation {

namespace {

// Output that cannot be decoded is reported as an invalid commit, with the project not claimed to
// be unchanged, so callers see one kind of failure for malformed and for inconsistent results.
InstallBackgroundAudioResult decodedInstallationResult(const JSONValue& output) {
    try {
        return InstallBackgroundAudioResult::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw ImportSceneAudioUseCase::invalidCommitFailure(false);
    }
}

}  // namespace

void validate(const InstallBackgroundAudioResult& result,
              const InstallBackgroundAudioRequest& request, SceneAudioAssetOrigin origin) {
    // The order of the terms matters: the previous revision is compared with the largest value
    // before 1 is added, so the sum cannot overflow. A previous revision of 7 requires a revision
    // of 8. The result must also agree with itself: its track points at its asset, and its size
    // and digest repeat those of the asset.
    const bool holds =
        result.projectID == request.projectID && result.requestID == request.requestID &&
        ImportSceneAudioUseCase::answersExpectedRevision(result.previousRevision,
                                                         request.expectedRevision) &&
        result.previousRevision < std::numeric_limits<std::int64_t>::max() &&
        result.revision == result.previousRevision + 1 && result.changed &&
        result.audioID == request.audioID && result.asset.id == result.track.assetID &&
        result.asset.origin == origin && result.asset.catalogID == request.audioID &&
        result.importedByteCount == result.asset.byteCount &&
        result.sha256 == result.asset.sha256 &&
        result.warnings.size() <= ImportSceneAudioUseCase::kMaximumWarnings;
    if (!holds) {
        throw ImportSceneAudioUseCase::invalidCommitFailure(false);
    }
}

InstallBackgroundAudioResult install(const ImportSceneAudioUseCase& importAudio,
                                     const InstallBackgroundAudioRequest& request,
                                     std::string_view contractID, SceneAudioAssetOrigin origin,
                                     const std::function<SceneAudioImportSource()>& lookUpSource,
                                     std::stop_token stop) {
    // The contract identifier is part of the transaction key, and the core derives the asset
    // identifier from that key. Installs under different contracts therefore stay distinct even
    // with the same project and request identifiers.
    const SceneMutationIntentTransactionRequest transaction{
        {request.projectID, std::string(contractID), 1, request.requestID},
        request.expectedRevision,
        request.author,
        request.toJSON()};
    InstallBackgroundAudioResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        // Asking for a replay before the lookup lets a repeated request be answered even when its
        // track can no longer be found. The core asks again later, but by then the source would
        // already have been needed.
        if (auto replayed = importAudio.importer().replaySceneAudioImport(transaction, stop)) {
            result = decodedInstallationResult(replayed->output);
            validate(result, request, origin);
            // Leaves only the lambda; the replayed result is still returned at the end of the
            // function.
            return;
        }
        SceneUseCaseChecks::throwIfCancelled(stop);
        const SceneAudioImportSource source = lookUpSource();
        const JSONValue output = importAudio.execute(
            {request.projectID, request.expectedRevision, request.requestID, request.author,
             request.volume, request.muted},
            source, transaction,
            [&](const SceneAudioImportCommit& commit) {
                // Called with the importer's commit once the core has checked it. The audio
                // identifier comes from the request, while track, asset, size and digest come from
                // the commit, which gives the check below something to compare.
                InstallBackgroundAudioResult built;
                copySceneImportCommitFields(commit, built);
                built.audioID = request.audioID;
                built.track = commit.track;
                built.asset = SceneAudioAssetSummary::of(commit.asset);
                built.importedByteCount = commit.asset.byteCount;
                built.sha256 = commit.asset.sha256;
                return built.toJSON();
            },
            [&](const JSONValue& output, const SceneAudioTrack&) {
                // The expected track is ignored here; this check relates the asset to the track
                // inside the result and to the requested catalog identifier instead.
                validate(decodedInstallationResult(output), request, origin);
            },
            stop);
        result = decodedInstallationResult(output);
    });
    return result;
}

}  // namespace mirel::scene::BackgroundAudioInstallation
