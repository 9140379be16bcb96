/*
 * Runs the import of a local image or video as a scene's background or environment image, and
 * distrusts what the importer hands back. The typed execute wraps the request in a transaction and
 * calls the general execute, which rejects bad requests, derives the media settings, asks the
 * importer for a stored output and imports only if there is none. The commit is checked against
 * the request, the settings and its own document before an output is built from it. Outputs, new
 * or replayed, pass the caller's result check before they are returned.
 */
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommit.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;
// A project at this revision cannot be changed again, since adding one would overflow.
constexpr std::int64_t kLargestBackgroundImportRevision = std::numeric_limits<std::int64_t>::max();
// Digest bytes kept in an asset ID; each takes two hex digits, so 20 bytes become 40 characters.
constexpr std::size_t kBackgroundAssetDigestBytes = 20;

// The checks a commit and a result share: identity, revisions, change, settings, size, digest.
// An import that lands on a newer revision may have been built on one past the expected revision.
bool sharedChecksHold(const std::string& projectID, const std::string& requestID,
                      std::int64_t previousRevision, std::int64_t revision, bool changed,
                      const SceneBackgroundMediaSettings& settings,
                      SceneProjectMediaDestination destination, std::int64_t importedByteCount,
                      const std::string& sha256, const ImportSceneBackgroundMediaRequest& request,
                      const SceneBackgroundMediaSettings& expected, bool landsOnNewerRevision) {
    // With expected revision 7, a commit from 7 to 8 passes. One from 9 to 10 passes only when
    // landing on a newer revision is allowed, and one from 6 to 7 never does. The test against the
    // largest revision must stay ahead of previousRevision + 1, because short-circuiting keeps
    // that sum from overflowing.
    return projectID == request.projectID && requestID == request.requestID &&
           (previousRevision == request.expectedRevision ||
            (landsOnNewerRevision && previousRevision > request.expectedRevision)) &&
           previousRevision < kLargestBackgroundImportRevision &&
           revision == previousRevision + 1 && changed && settings == expected &&
           destination == request.destination && importedByteCount >= 1 &&
           importedByteCount <= ImportSceneBackgroundMediaUseCase::maximumBytes(request.kind) &&
           ImportSceneBackgroundMediaUseCase::isDigestText(sha256);
}

}  // namespace

ImportSceneBackgroundMediaUseCase::ImportSceneBackgroundMediaUseCase(
    SceneBackgroundMediaImporting& importer)
    : importer_(importer) {}

// MARK: failures

ProjectOperationFailure ImportSceneBackgroundMediaUseCase::invalidCommitFailure(
    bool projectUnchanged) {
    // Checks on the transaction and the commit pass true for projectUnchanged. Checks on a result
    // pass false, because that result may belong to an import that is already stored.
    return ProjectOperationFailure(
        Code::internalError, "The background media import returned an invalid commit.", true,
        projectUnchanged, std::nullopt, "Reload the project and retry the media import.");
}

ProjectOperationFailure ImportSceneBackgroundMediaUseCase::nonLocalSourceFailure() {
    return ProjectOperationFailure(Code::unsupportedFormat,
                                   "The background source is not a local media file.", false, true,
                                   std::nullopt, "Choose an image or video file.");
}

ProjectOperationFailure ImportSceneBackgroundMediaUseCase::screenDestinationFailure() {
    return ProjectOperationFailure(Code::invalidBackground,
                                   "A device target is required for screen media.", false, true,
                                   std::nullopt, "Use the device screen media import operation.");
}

ProjectOperationFailure ImportSceneBackgroundMediaUseCase::environmentSourceFailure() {
    return ProjectOperationFailure(Code::invalidEnvironment,
                                   "Only imported images can be used as an environment source.",
                                   false, true, std::nullopt, "Choose an image file.");
}

ProjectOperationFailure ImportSceneBackgroundMediaUseCase::revisionExhaustedFailure(
    std::int64_t revision) {
    // Carries the revision the request expected, unlike the other failures built here, which carry
    // none.
    return ProjectOperationFailure(Code::revisionConflict,
                                   "The project revision can no longer advance.", false, true,
                                   revision, "Create a copy of the project.");
}

// MARK: rules

bool ImportSceneBackgroundMediaUseCase::isDigestText(std::string_view text) {
    // Accepts exactly 71 characters: the 7 of the prefix and 64 hex digits in either case. The
    // cast to unsigned char is needed because isxdigit is undefined for negative char values.
    constexpr std::string_view kPrefix = "sha256:";
    return text.size() == kPrefix.size() + 64 && text.substr(0, kPrefix.size()) == kPrefix &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::int64_t ImportSceneBackgroundMediaUseCase::maximumBytes(SceneBackgroundMediaKind kind) {
    return kind == SceneBackgroundMediaKind::video ? kMaximumVideoBytes : kMaximumImageBytes;
}

std::string ImportSceneBackgroundMediaUseCase::assetID(const SceneMutationTransactionKey& key,
                                                       SceneProjectMediaDestination destination) {
    // The separator keeps neighbouring fields apart: without it, "ab" followed by "c" would hash
    // the same as "a" followed by "bc".
    const std::string separator = "\x1F";
    const std::string joined = key.projectID + separator + key.useCase + separator +
                               std::to_string(key.contractMajor) + separator + key.requestID +
                               separator + std::string(toString(destination));
    // The ID depends only on the transaction key and the destination, so a repeated request
    // derives the same one. Replay relies on this: the stored settings are compared with freshly
    // derived ones that contain this ID.
    const support::SHA256Digest digest = support::sha256(joined);
    const std::string hex = support::hexString(digest).substr(0, kBackgroundAssetDigestBytes * 2);
    return "asset_" + std::string(toString(destination)) + "_" + hex;
}

SceneBackgroundMediaSettings ImportSceneBackgroundMediaUseCase::validatedSettings(
    const SceneBackgroundMediaSettings& settings, SceneProjectMediaDestination destination) {
    SceneBackgroundMediaSettings validated;
    // The environment has its own validator, while other destinations use the background one. The
    // callable returns nothing, so the result leaves through the captured local.
    SceneUseCaseChecks::mappingFailures([&] {
        validated = destination == SceneProjectMediaDestination::environment
                        ? SceneEnvironmentImageValidator::validated(settings)
                        : SceneBackgroundMediaValidator::validated(settings);
    });
    return validated;
}

// Reads back the media that a document really holds at a destination. The result is empty when the
// background is in a mode without media, when the environment has no image, and for the screen
// destination.
std::optional<SceneBackgroundMediaSettings> ImportSceneBackgroundMediaUseCase::committedMedia(
    const SceneDocument& document, SceneProjectMediaDestination destination) {
    std::optional<SceneBackgroundMediaSettings> media;
    SceneUseCaseChecks::mappingFailures([&] {
        switch (destination) {
            case SceneProjectMediaDestination::background: {
                const SceneBackgroundSettings background =
                    SceneBackgroundProjection::settings(document);
                // Only the member that matches the active mode counts; media held under another
                // mode is not reported.
                if (background.mode == SceneBackgroundMode::image) {
                    media = background.image;
                } else if (background.mode == SceneBackgroundMode::desktopImage) {
                    media = background.desktopImage;
                } else if (background.mode == SceneBackgroundMode::video) {
                    media = background.video;
                }
                break;
            }
            case SceneProjectMediaDestination::environment:
                media = SceneEnvironmentProjection::settings(document).image;
                break;
            case SceneProjectMediaDestination::screen:
                break;
        }
    });
    return media;
}

void ImportSceneBackgroundMediaUseCase::validate(
    const SceneMutationIntentTransactionRequest& transaction,
    const ImportSceneBackgroundMediaRequest& request) {
    // The transaction reaches the general execute separately from the request, so the two could
    // disagree. The use case name in the key is not compared, which leaves callers free to run
    // under their own contract ID, but the major version has to be 1.
    if (transaction.key.projectID != request.projectID ||
        transaction.key.requestID != request.requestID || transaction.key.contractMajor != 1 ||
        transaction.expectedRevision != request.expectedRevision ||
        transaction.author != request.author) {
        throw invalidCommitFailure(true);
    }
}

void ImportSceneBackgroundMediaUseCase::validate(const SceneBackgroundMediaImportCommit& commit,
                                                 const ImportSceneBackgroundMediaRequest& request,
                                                 const SceneBackgroundMediaSettings& settings,
                                                 bool landsOnNewerRevision) {
    // The commit's operationID must equal the request's ID. Its document must also carry the same
    // project and the new revision, so a document from before the change is refused.
    if (!sharedChecksHold(commit.projectID, commit.operationID, commit.previousRevision,
                          commit.revision, commit.changed, commit.settings, commit.destination,
                          commit.importedByteCount, commit.sha256, request, settings,
                          landsOnNewerRevision) ||
        commit.document.projectID != commit.projectID ||
        commit.document.revision != commit.revision) {
        throw invalidCommitFailure(true);
    }
    // Matching settings in the commit are not enough: the document itself must show them as the
    // active media at the requested destination.
    const std::optional<SceneBackgroundMediaSettings> committed =
        committedMedia(commit.document, request.destination);
    if (!committed || *committed != settings) {
        throw invalidCommitFailure(true);
    }
    // The asset's record must exist, be marked as a replayable import and agree with the commit on
    // operation, revisions, settings, size, digest and time. A new field that both of them hold
    // needs a comparison here as well.
    const std::optional<SceneBackgroundAssetRecord> record =
        SceneBackgroundAssetProjection::record(settings.reference.assetID, commit.document);
    if (!record || record->destination != request.destination || !record->replayableImport ||
        record->operationID != commit.operationID ||
        record->previousRevision != commit.previousRevision ||
        record->revision != commit.revision || record->importedSettings != settings ||
        record->byteCount != commit.importedByteCount || record->sha256 != commit.sha256 ||
        record->importedAt != commit.updatedAt) {
        throw invalidCommitFailure(true);
    }
}

void ImportSceneBackgroundMediaUseCase::validate(const ImportSceneBackgroundMediaResult& result,
                                                 const ImportSceneBackgroundMediaRequest& request,
                                                 const SceneBackgroundMediaSettings& settings,
                                                 bool landsOnNewerRevision) {
    // A result has no document to inspect, so only the shared checks and the limit on warnings
    // apply.
    if (!sharedChecksHold(result.projectID, result.requestID, result.previousRevision,
                          result.revision, result.changed, result.settings, result.destination,
                          result.importedByteCount, result.sha256, request, settings,
                          landsOnNewerRevision) ||
        result.warnings.size() > kMaximumWarnings) {
        throw invalidCommitFailure(false);
    }
}

// MARK: execution

ImportSceneBackgroundMediaResult ImportSceneBackgroundMediaUseCase::execute(
    const ImportSceneBackgroundMediaRequest& request, std::stop_token stop) const {
    // The key names this operation's contract and the request ID, and the request's full JSON goes
    // along as the intent.
    const SceneMutationIntentTransactionRequest transaction{
        {request.projectID, std::string(kContractID), kContractMajor, request.requestID},
        request.expectedRevision,
        request.author,
        request.toJSON()};
    // Output that cannot be decoded is reported as an invalid commit, so JSONDecodingFailure does
    // not escape to the caller.
    const auto decoded = [](const JSONValue& output) {
        try {
            return ImportSceneBackgroundMediaResult::fromJSON(output);
        } catch (const JSONDecodingFailure&) {
            throw invalidCommitFailure(false);
        }
    };
    // A plain import has no catalog resource, hence the empty ID. The two callbacks fix the output
    // format: the first writes a result as JSON, the second decodes and checks it.
    const JSONValue output = execute(
        request, transaction, std::nullopt,
        [](const SceneBackgroundMediaImportCommit& commit) {
            ImportSceneBackgroundMediaResult result;
            copySceneImportCommitFields(commit, result);
            result.settings = commit.settings;
            result.destination = commit.destination;
            result.importedByteCount = commit.importedByteCount;
            result.sha256 = commit.sha256;
            return result.toJSON();
        },
        [&](const JSONValue& result, const SceneBackgroundMediaSettings& settings) {
            // The landing scope is looked up when the check runs, so this callback has to be
            // called while that scope is still current.
            validate(decoded(result), request, settings,
                     SceneMutationLanding::current() != nullptr);
        },
        stop);
    // The check above discards what it decodes, so the accepted output is decoded once more for
    // the caller.
    return decoded(output);
}

JSONValue ImportSceneBackgroundMediaUseCase::execute(
    const ImportSceneBackgroundMediaRequest& request,
    const SceneMutationIntentTransactionRequest& transaction,
    const std::optional<std::string>& catalogResourceID, const BuildResult& buildResult,
    const ValidateResult& validateResult, std::stop_token stop) const {
    // All the checks from here to the settings validation run before the importer is called, so a
    // request they refuse starts no import.
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    // Refused up front, since a commit on this revision could never pass the later check that the
    // revision grew by one.
    if (request.expectedRevision == kLargestBackgroundImportRevision) {
        throw revisionExhaustedFailure(request.expectedRevision);
    }
    // An environment source must be an image and an imported file: a video fails, and so does an
    // image of another origin.
    if (request.destination == SceneProjectMediaDestination::environment &&
        (request.kind != SceneBackgroundMediaKind::image ||
         request.origin != SceneBackgroundMediaOrigin::importedFile)) {
        throw environmentSourceFailure();
    }
    if (request.destination == SceneProjectMediaDestination::screen) {
        throw screenDestinationFailure();
    }
    if (!SceneFileURL::isLocalFile(request.sourceURL, kMaximumSourcePathBytes)) {
        throw nonLocalSourceFailure();
    }
    validate(transaction, request);
    // Inside a landing scope the import may be built on a newer revision than expected.
    const bool lands = SceneMutationLanding::current() != nullptr;

    SceneBackgroundMediaSettings settings;
    // The asset ID is built from the transaction's key, not the request, so the contract ID of the
    // calling operation becomes part of it.
    settings.reference = {assetID(transaction.key, request.destination), request.kind,
                          request.origin};
    settings.presentation = request.presentation;
    settings.videoPlayback = request.videoPlayback;
    // The default is filled in before validation and comparison, so a commit for a video must
    // contain it even though the request left playback out. An image gets no default.
    if (request.kind == SceneBackgroundMediaKind::video && !settings.videoPlayback) {
        settings.videoPlayback = SceneBackgroundVideoPlayback{true, 0, 0};
    }
    // From here on the validated settings are the reference: the command carries them, and commits
    // and results must equal them.
    settings = validatedSettings(settings, request.destination);

    JSONValue output;
    SceneUseCaseChecks::mappingFailures([&] {
        // Asking for a stored output first keeps a repeated request from importing twice. A
        // replayed output gets the same check as a new one, with settings derived from the current
        // request.
        if (auto replayed = importer_.replaySceneBackgroundMediaImport(transaction, stop)) {
            validateResult(replayed->output, settings);
            output = std::move(replayed->output);
            return;
        }
        // Tested only once no stored output was found, so this line never turns a finished import
        // into a cancellation.
        SceneUseCaseChecks::throwIfCancelled(stop);
        // The command gets the standardized source path, while the transaction's intent keeps the
        // path as the request gave it.
        const SceneBackgroundMediaImportCommand command{
            request.projectID,
            request.expectedRevision,
            request.requestID,
            request.author,
            SceneFileURL::standardized(request.sourceURL),
            settings,
            request.destination,
            std::nullopt,
            catalogResourceID};
        SceneBackgroundMediaImportTransactionCommit committed =
            importer_.importSceneBackgroundMedia(
                command, transaction,
                [&](const SceneBackgroundMediaImportCommit& commit) {
                    // The order matters: the commit is checked first, so buildResult only sees one
                    // that matches the request. Throwing from this callback means no output is
                    // returned to the importer.
                    validate(commit, request, settings, lands);
                    JSONValue built = buildResult(commit);
                    validateResult(built, settings);
                    return built;
                },
                stop);
        output = std::move(committed.output);
    });
    // Checks what the importer returned, which need not be what the callback built. This call sits
    // outside mappingFailures, so whatever it throws reaches the caller as it is.
    validateResult(output, settings);
    return output;
}

}  // namespace mirel::scene
