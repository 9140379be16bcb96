/*
 * Imports an audio file as the background track of a scene, as a transaction that can be repeated
 * with the same request. The public entry point prepares the source and transaction, and the
 * shared core checks them, derives the expected track, then either replays an earlier outcome or
 * runs the import. Callers of the core supply one callback that builds their result as JSON and
 * one that checks it, so different kinds of import can share the same path. The expected track
 * links the steps: commit, stored document and result are compared with it.
 */
#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"

#include <limits>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommit.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportSource.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;
// A commit must raise the revision by exactly one, so a project at this value has no valid next
// revision.
constexpr std::int64_t kLargestAudioImportRevision = std::numeric_limits<std::int64_t>::max();
// Counts digest bytes, not characters: 20 bytes become 40 hexadecimal digits in the asset
// identifier.
constexpr std::size_t kAudioAssetDigestBytes = 20;

// A result that does not decode is treated like one that fails its checks.
ImportSceneAudioResult decodedAudioImportResult(const JSONValue& output) {
    try {
        return ImportSceneAudioResult::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw ImportSceneAudioUseCase::invalidCommitFailure(false);
    }
}

}  // namespace

ImportSceneAudioUseCase::ImportSceneAudioUseCase(SceneAudioImporting& importer)
    : importer_(importer) {}

// The caller decides whether the failure may say that the project is unchanged. The check on a
// commit passes true; the checks on results, which may come from a replay of an import already
// made, pass false.
ProjectOperationFailure ImportSceneAudioUseCase::invalidCommitFailure(bool projectUnchanged) {
    return ProjectOperationFailure(
        Code::internalError, "The background audio import returned an invalid commit.", true,
        projectUnchanged, std::nullopt, "Reload the project and retry the audio import.");
}

ProjectOperationFailure ImportSceneAudioUseCase::unsupportedSourceFailure() {
    return ProjectOperationFailure(Code::unsupportedFormat,
                                   "The audio source is not a supported local file.", false, true,
                                   std::nullopt, "Choose an audio file.");
}

// MARK: rules

void ImportSceneAudioUseCase::validateRequest(std::string_view projectID,
                                              std::int64_t expectedRevision,
                                              std::string_view requestID,
                                              const SceneAudioImportSource& source) {
    SceneUseCaseChecks::validateRequestIdentity(projectID, expectedRevision, requestID);
    // The largest revision is refused up front, because adding 1 to it during the commit checks
    // would overflow.
    if (expectedRevision == kLargestAudioImportRevision ||
        !SceneFileURL::isLocalFile(source.sourceURL, kMaximumSourcePathBytes)) {
        throw unsupportedSourceFailure();
    }
    SceneUseCaseChecks::mappingFailures([&] {
        SceneAudioValidator::validateDisplayName(source.displayName);
        if (source.catalogID) {
            SceneAudioValidator::validateCatalogID(*source.catalogID);
        }
        // A catalog identifier must be present exactly when the source is not an imported file. An
        // imported file carrying one fails, and so does any other origin without one.
        if (source.catalogID.has_value() !=
            (source.origin != SceneAudioAssetOrigin::importedFile)) {
            throw SceneAudioValidator::invalidSettingsFailure();
        }
    });
}

// The identifier depends on nothing but the transaction key, so repeating a request gives the same
// asset identifier. Replays rely on this: the stored result is compared with a freshly built
// track, and changing the recipe would make earlier results fail that comparison.
std::string ImportSceneAudioUseCase::assetID(const SceneMutationTransactionKey& key) {
    // The separator keeps neighbouring parts apart. Without it, project "ab" with use case "c" and
    // project "a" with use case "bc" would join to the same text.
    const std::string separator = "\x1F";
    const std::string joined = key.projectID + separator + key.useCase + separator +
                               std::to_string(key.contractMajor) + separator + key.requestID;
    // SHA-256 gives 32 bytes, or 64 hexadecimal digits, of which the first 40 are kept.
    const std::string hex =
        support::hexString(support::sha256(joined)).substr(0, kAudioAssetDigestBytes * 2);
    return std::string(SceneAudioValidator::kAssetIDPrefix) + hex;
}

std::string ImportSceneAudioUseCase::displayName(const std::optional<std::string>& requested,
                                                 const std::filesystem::path& sourceURL) {
    // A requested name wins whenever it is present, even if trimming leaves it empty; the
    // validator then judges the empty text, and the file name is not used instead. Without a
    // request, "/music/rain.mp3" gives "rain".
    const std::string name =
        support::trimmingWhitespaceAndNewlines(requested ? *requested : sourceURL.stem().string());
    SceneUseCaseChecks::mappingFailures([&] { SceneAudioValidator::validateDisplayName(name); });
    return name;
}

// Normally the commit must start from the revision the caller expected. While a landing is
// current, the project may have moved on: with 5 expected, a previous revision of 5 is accepted, 7
// is accepted only during a landing, and 4 is refused in both cases.
bool ImportSceneAudioUseCase::answersExpectedRevision(std::int64_t previousRevision,
                                                      std::int64_t expectedRevision) {
    return previousRevision == expectedRevision ||
           (SceneMutationLanding::current() != nullptr && previousRevision > expectedRevision);
}

void ImportSceneAudioUseCase::validate(const SceneAudioImportCommit& commit,
                                       std::string_view projectID, std::int64_t expectedRevision,
                                       std::string_view requestID, const SceneAudioTrack& track) {
    // Stays empty when the document has no track, and an empty optional never equals the expected
    // track, so a commit that did not store one is refused.
    std::optional<SceneAudioTrack> stored;
    SceneUseCaseChecks::mappingFailures(
        [&] { stored = SceneAudioProjection::track(commit.document); });
    const SceneAudioAssetRecord& asset = commit.asset;
    // Looked up by the expected track's asset identifier, not the commit's, so a document that
    // records the asset under another identifier does not pass.
    const std::optional<SceneAudioAssetRecord> record =
        SceneAudioAssetProjection::record(track.assetID, commit.document);
    // The same facts are compared in three places: the commit, its asset record and the document
    // it carries. For a previous revision of 12, the commit, asset and document must all say 13,
    // and the asset must name 12 as its previous revision. The limit test stands before the
    // addition so that the sum cannot overflow. Comparing the whole record also catches a document
    // whose copy of the asset differs in a single field.
    const bool holds = commit.projectID == projectID && commit.document.projectID == projectID &&
                       commit.operationID == requestID && asset.operationID == requestID &&
                       answersExpectedRevision(commit.previousRevision, expectedRevision) &&
                       commit.previousRevision < kLargestAudioImportRevision &&
                       commit.revision == commit.previousRevision + 1 &&
                       asset.revision == commit.revision &&
                       commit.document.revision == commit.revision &&
                       asset.previousRevision == commit.previousRevision && commit.changed &&
                       commit.track == track && stored == track && asset.id == track.assetID &&
                       asset.importedAt == commit.updatedAt && record == asset;
    if (!holds) {
        throw invalidCommitFailure(true);
    }
}

void ImportSceneAudioUseCase::validate(const ImportSceneAudioResult& result,
                                       const ImportSceneAudioRequest& request,
                                       const SceneAudioTrack& track) {
    // A result carries no document, so this check covers just what the caller will see. It applies
    // equally to a replayed result and a new one, which is why it compares with the request and
    // not with a commit.
    const bool holds =
        result.projectID == request.projectID && result.requestID == request.requestID &&
        answersExpectedRevision(result.previousRevision, request.expectedRevision) &&
        result.previousRevision < kLargestAudioImportRevision &&
        result.revision == result.previousRevision + 1 && result.changed && result.track == track &&
        result.asset.id == track.assetID && result.importedByteCount == result.asset.byteCount &&
        result.sha256 == result.asset.sha256 && result.warnings.size() <= kMaximumWarnings;
    if (!holds) {
        throw invalidCommitFailure(false);
    }
}

// MARK: execution

ImportSceneAudioResult ImportSceneAudioUseCase::execute(const ImportSceneAudioRequest& request,
                                                        std::stop_token stop) const {
    // The whole request is kept as JSON beside the key, so the importer receives what was asked
    // for as well as who asked under which identifier.
    const SceneMutationIntentTransactionRequest transaction{
        {request.projectID, std::string(kContractID), 1, request.requestID},
        request.expectedRevision,
        request.author,
        request.toJSON()};
    // The display name is settled here, so an unusable name fails before the core runs or a replay
    // is tried. An imported file has no catalog identifier, as the pairing rule in the request
    // check demands.
    const SceneAudioImportSource source{request.sourceURL, SceneAudioAssetOrigin::importedFile,
                                        displayName(request.displayName, request.sourceURL),
                                        std::nullopt};
    const JSONValue output = execute(
        {request.projectID, request.expectedRevision, request.requestID, request.author,
         request.volume, request.muted},
        source, transaction,
        [](const SceneAudioImportCommit& commit) {
            // Built from the commit, so the reported size and digest are those of the stored asset
            // record and not values measured again from the source file.
            ImportSceneAudioResult result;
            copySceneImportCommitFields(commit, result);
            result.track = commit.track;
            result.asset = SceneAudioAssetSummary::of(commit.asset);
            result.importedByteCount = commit.asset.byteCount;
            result.sha256 = commit.asset.sha256;
            return result.toJSON();
        },
        [&](const JSONValue& result, const SceneAudioTrack& track) {
            validate(decodedAudioImportResult(result), request, track);
        },
        stop);
    return decodedAudioImportResult(output);
}

// The request and the transaction must describe the same call: the commit is checked against the
// request, while the asset identifier comes from the transaction key. The core does not compare
// the two.
JSONValue ImportSceneAudioUseCase::execute(const CoreRequest& request,
                                           const SceneAudioImportSource& source,
                                           const SceneMutationIntentTransactionRequest& transaction,
                                           const BuildResult& buildResult,
                                           const ValidateResult& validateResult,
                                           std::stop_token stop) const {
    JSONValue output;
    SceneUseCaseChecks::mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID, source);
        SceneAudioTrack track;
        track.assetID = assetID(transaction.key);
        track.volume = request.volume;
        track.muted = request.muted;
        // Looping is not part of the request; an imported track is set to loop in every case.
        track.loop = true;
        // The validated track replaces the draft before anything is compared, so replay, import
        // command and commit check work with the same value.
        track = SceneAudioValidator::validated(track);

        // A request that was already carried out is answered from its stored output, without
        // importing the file again. The output is checked before it is moved, because moving first
        // would leave nothing reliable to check.
        if (auto replayed = importer_.replaySceneAudioImport(transaction, stop)) {
            validateResult(replayed->output, track);
            output = std::move(replayed->output);
            return;
        }
        SceneUseCaseChecks::throwIfCancelled(stop);
        const SceneAudioImportCommand command{request.projectID,
                                              request.expectedRevision,
                                              request.requestID,
                                              request.author,
                                              SceneFileURL::standardized(source.sourceURL),
                                              source.origin,
                                              source.displayName,
                                              source.catalogID,
                                              track};
        // The callback goes from commit to result in a fixed order: the commit is checked first,
        // so a result is never built from an inconsistent one, and the built result is checked
        // before it is handed to the importer. A failure in either check leaves the callback as an
        // exception instead of an output.
        SceneAudioImportTransactionCommit committed = importer_.importSceneAudio(
            command, transaction,
            [&](const SceneAudioImportCommit& commit) {
                validate(commit, request.projectID, request.expectedRevision, request.requestID,
                         track);
                JSONValue built = buildResult(commit);
                validateResult(built, track);
                return built;
            },
            stop);
        output = std::move(committed.output);
        // The output is checked once more because it has come back through the importer, which
        // need not return exactly what the callback built.
        validateResult(output, track);
    });
    return output;
}

}  // namespace mirel::scene
