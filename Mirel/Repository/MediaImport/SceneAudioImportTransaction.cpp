/*
 * Turns one audio file into a project asset and the scene's background track, as a single step
 * from revision N to N + 1. An import checks the command against its request, then hands
 * runStagedImport a set of callbacks that look for an earlier answer, load the document, stage the
 * file and commit. The callbacks share two locals, the answer and the staged copy, so the staged
 * copy must exist before the commit, staging path or discard callbacks run. The asset ID is
 * derived from the request key, which ties a request to one asset. A replay goes through the
 * shared replay path with only the header checks.
 */
#include "Mirel/Repository/MediaImport/SceneAudioImportTransaction.h"

#include <exception>
#include <limits>
#include <utility>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"
#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"
#include "Mirel/Repository/MediaImport/PreparedProjectAudioCopy.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransaction.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionSupport.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneAudioAssetOrigin;
using scene::SceneDocument;
using Code = ProjectOperationFailure::Code;

namespace {

constexpr const char* kAudioAction = "Start a new background audio request.";

// The use case is part of the request key, so it enters the asset ID as well: the same request ID
// under two origins gives two different assets. The imported file case leaves the switch for the
// final return, which also gives every path a value.
std::string_view useCaseFor(SceneAudioAssetOrigin origin) {
    switch (origin) {
        case SceneAudioAssetOrigin::bundledCatalog:
            return "mirel.scene.audio.install_bundled";
        case SceneAudioAssetOrigin::userLibrary:
            return "mirel.scene.audio.install_user_library";
        case SceneAudioAssetOrigin::importedFile:
            break;
    }
    return "mirel.scene.audio.import";
}

bool isAudioUseCase(std::string_view useCase) {
    return useCase == useCaseFor(SceneAudioAssetOrigin::importedFile) ||
           useCase == useCaseFor(SceneAudioAssetOrigin::bundledCatalog) ||
           useCase == useCaseFor(SceneAudioAssetOrigin::userLibrary);
}

// Whether an audio import that opted in to landing on a newer revision is built on `loaded`, a
// project another writer moved past the expected revision: the landing scope of the calling
// thread decides whether the import still applies to it. Without a scope nothing lands.
bool audioImportLandsOn(const scene::SceneMutationIntentTransactionRequest& request,
                        const SceneDocument& loaded) {
    // With expected revision 7, a loaded 7 returns false here and passes the plain equality check
    // in validateAudioImportState, a loaded 6 returns false and is refused there, and only a
    // loaded 8 or more goes on to ask the scope.
    if (!request.landsOnNewerRevision || loaded.revision <= request.expectedRevision) {
        return false;
    }
    // Only whether the rebuild yields a value counts here. The value itself is dropped, because
    // commitAudioMediaTransaction builds the audio operation on the loaded document.
    const scene::SceneMutationLanding::Rebuild* landing = scene::SceneMutationLanding::current();
    return landing != nullptr && (*landing)(loaded, request.expectedRevision).has_value();
}

}  // namespace

ProjectOperationFailure SceneAudioImportTransaction::transactionIdentityFailure() {
    return ProjectOperationFailure(Code::invalidOperation,
                                   "The audio import transaction identity is invalid.", false, true,
                                   std::nullopt, kAudioAction);
}
// Raised for any mismatch between command and request, so the message does not tell which field
// differed.
ProjectOperationFailure SceneAudioImportTransaction::inconsistentRequestFailure() {
    return ProjectOperationFailure(Code::invalidOperation,
                                   "The audio import request is inconsistent.", false, true,
                                   std::nullopt, kAudioAction);
}
ProjectOperationFailure SceneAudioImportTransaction::assetIdentityFailure() {
    return ProjectOperationFailure(Code::invalidOperation, "The audio asset identity is invalid.",
                                   false, true, std::nullopt, kAudioAction);
}
// Unlike the three failures above, this one advises a reload and a retry: it arises from applying
// the operation to the document, after the request has passed its checks.
ProjectOperationFailure SceneAudioImportTransaction::invalidTransitionFailure() {
    return ProjectOperationFailure(
        Code::internalError, "The audio import produced an invalid project transition.", true, true,
        std::nullopt, "Reload the project and retry the audio import.");
}

SceneAudioImportTransaction::SceneAudioImportTransaction(const ProjectLibraryLayout& layout,
                                                         const ProjectLockManager& locks,
                                                         const ProjectDocumentStore& documents,
                                                         const ProjectMediaFileCheck& media,
                                                         Options options)
    : layout_(layout),
      locks_(locks),
      documents_(documents),
      media_(media),
      options_(std::move(options)) {}

// The hook is optional, so it is tested before the call. Whatever it throws leaves through the
// step callback given to finishPreparedImport.
void SceneAudioImportTransaction::announce(SceneMediaImportTransactionStep step) const {
    if (options_.beforeStep) {
        options_.beforeStep(step);
    }
}

// The same key gives the same ID each time, so a caller can work it out beforehand and must put it
// in the command's track. The author, the expected revision and the source file play no part in
// it.
std::string SceneAudioImportTransaction::assetID(
    const scene::SceneMutationIntentTransactionRequest& request) {
    // The separator keeps neighbouring fields apart: contract 1 with request "23" and contract 12
    // with request "3" would both join to "123" without it and share an asset ID.
    const std::string separator = "\x1f";
    const std::string joined = request.key.projectID + separator + request.key.useCase + separator +
                               std::to_string(request.key.contractMajor) + separator +
                               request.key.requestID;
    // Keeps 40 of the 64 hexadecimal digits, 160 bits of the digest. Changing the length, the
    // separator or the field order changes the ID of every request, and validateAudioImport would
    // then refuse tracks that carry the old one.
    return std::string(scene::SceneAudioValidator::kAssetIDPrefix) +
           support::sha256Hex(joined).substr(0, 40);
}

// MARK: validation

void SceneAudioImportTransaction::validateAudioImportHeader(
    const scene::SceneMutationIntentTransactionRequest& request) {
    if (request.expectedRevision < 0) {
        throw SceneMediaImportTransaction::invalidRevisionFailure();
    }
    SceneMutationTransactionValidator::validateSceneMutationTransactionHeader(
        request.key, request.expectedRevision);
    // The commit writes revision + 1, which would overflow at the largest 64-bit value, so that
    // value is refused before any file is staged.
    if (request.expectedRevision == std::numeric_limits<std::int64_t>::max() ||
        !isAudioUseCase(request.key.useCase)) {
        throw transactionIdentityFailure();
    }
}

scene::SceneAudioTrack SceneAudioImportTransaction::validateAudioImport(
    const scene::SceneAudioImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request) {
    validateAudioImportHeader(request);
    scene::ProjectRequestValidator::validateProjectID(command.projectID);
    // Tested before the comparison below, so a negative revision in the command is reported as an
    // invalid revision and not as an inconsistent request.
    if (command.expectedRevision < 0) {
        throw SceneMediaImportTransaction::invalidRevisionFailure();
    }
    scene::ProjectRequestValidator::validateRequestID(command.operationID);
    // A catalog ID is required for the bundled catalog and the user library and forbidden for an
    // imported file. The comparison below refuses both a missing and a surplus one.
    const bool needsCatalogID = command.origin != SceneAudioAssetOrigin::importedFile;
    if (command.projectID != request.key.projectID ||
        command.operationID != request.key.requestID ||
        command.expectedRevision != request.expectedRevision || command.author != request.author ||
        !SceneMediaImportTransactionSupport::isAcceptableSourceURL(command.sourceURL) ||
        command.catalogID.has_value() != needsCatalogID ||
        request.key.useCase != useCaseFor(command.origin)) {
        throw inconsistentRequestFailure();
    }
    // The validated track is what gets returned, and the rest of the import uses it in place of
    // command.track.
    const scene::SceneAudioTrack track = scene::SceneAudioValidator::validated(command.track);
    if (track.assetID != assetID(request)) {
        throw assetIdentityFailure();
    }
    scene::SceneAudioValidator::validateDisplayName(command.displayName);
    if (command.catalogID) {
        scene::SceneAudioValidator::validateCatalogID(*command.catalogID);
    }
    return track;
}

void SceneAudioImportTransaction::validateAudioImportState(
    const scene::SceneAudioImportCommand& command, const scene::SceneAudioTrack& track,
    const SceneDocument& document, bool landsOnDocument) {
    // Landing waives the revision comparison and nothing else: the checks for a reused request and
    // for the document's audio below still apply to the newer document.
    if (!landsOnDocument && document.revision != command.expectedRevision) {
        throw SceneMediaImportTransaction::revisionChangedFailure(document.revision);
    }
    // Entries that are not JSON objects are passed over, since they have no ID or operation ID to
    // clash with.
    for (const scene::JSONValue& entry : document.assets) {
        const scene::JSONObject* object = entry.object();
        if (object == nullptr) {
            continue;
        }
        const scene::JSONValue* id = object->find("id");
        const scene::JSONValue* operationID = object->find("operationID");
        // Either match is enough: the same asset ID, or the same operation ID on an asset with
        // another ID. A value that is missing or not a string matches nothing.
        if ((id != nullptr && id->string() != nullptr && *id->string() == track.assetID) ||
            (operationID != nullptr && operationID->string() != nullptr &&
             *operationID->string() == command.operationID)) {
            throw SceneMediaImportTransaction::requestReusedFailure();
        }
    }
    // The projected track is not used. The call matters for what it throws when the document's
    // present audio cannot be read, before a new track is put in its place.
    scene::SceneAudioProjection::track(document);
    scene::SceneAudioAssetProjection::validateReferences(document);
}

// MARK: import and replay

scene::SceneAudioImportTransactionCommit SceneAudioImportTransaction::importSceneAudio(
    const scene::SceneAudioImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop) {
    // Validation is inside the try as well, so its failures go through the same mapping as those
    // from files, locks and documents.
    try {
        const scene::SceneAudioTrack track = validateAudioImport(command, request);
        const fs::path package =
            MediaFileAccess::standardized(layout_.packageURL(command.projectID));
        const SceneMutationTransactionReceiptStore store(package);
        const std::string fingerprint = request.fingerprint();

        // Filled by the replay callback or by the commit callback. It is dereferenced without a
        // test at the end, so runStagedImport has to throw whenever neither has filled it.
        std::optional<scene::SceneAudioImportTransactionCommit> answer;
        const ProjectAudioFileCopier copier;
        std::optional<PreparedProjectAudioCopy> prepared;
        SceneMediaImportTransactionSupport::runStagedImport(
            locks_, documents_, command.projectID, store, stop,
            {[&] {
                 answer = SceneMediaImportTransactionSupport::replayedCommit(
                     SceneMediaImportTransactionSupport::replayedImport(store, request.key,
                                                                        fingerprint, documents_));
                 return answer.has_value();
             },
             [&] {
                 // Landing is decided on the document loaded here, not on an earlier read, so the
                 // revision compared is that of the document this callback returns.
                 SceneDocument previous =
                     documents_.loadProjectForMutation(command.projectID, stop);
                 validateAudioImportState(command, track, previous,
                                          audioImportLandsOn(request, previous));
                 return previous;
             },
             [&] {
                 // The track's asset ID goes to the copier with the request, because the commit
                 // later reads the asset's ID back from the destination's file name.
                 prepared = copier.stage(
                     ProjectAudioFileCopyRequest{command.operationID, command.sourceURL, package,
                                                 track.assetID},
                     stop);
             },
             [&](const SceneDocument& previous,
                 const SceneMediaImportTransactionSupport::HeldImportLock& held) {
                 answer = commitAudioMediaTransaction(command, request, track, *prepared, previous,
                                                      store, fingerprint, buildResult, stop, held);
             },
             [&] { return prepared->stagingURL; }, [&] { copier.discard(*prepared); }});
        return std::move(*answer);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

// There is no command here, so the source, track and catalog checks of an import do not apply. The
// header check still refuses a key whose use case is not one of the three audio ones.
std::optional<scene::SceneAudioImportTransactionCommit>
SceneAudioImportTransaction::replaySceneAudioImport(
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    return SceneMediaImportTransactionSupport::replayImportRequest(
        layout_, locks_, documents_, request, std::move(stop),
        [&] { validateAudioImportHeader(request); });
}

scene::SceneAudioImportTransactionCommit SceneAudioImportTransaction::commitAudioMediaTransaction(
    const scene::SceneAudioImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneAudioTrack& track, const PreparedProjectAudioCopy& prepared,
    const SceneDocument& previous, const SceneMutationTransactionReceiptStore& store,
    const std::string& requestFingerprint, const scene::SceneAudioImportResultBuilder& buildResult,
    std::stop_token stop, const SceneMediaImportTransactionSupport::HeldImportLock& held) const {
    // The revision of the document met, which is above request.expectedRevision when the import
    // lands on a newer one. Everything below counts from it.
    const std::int64_t revision = previous.revision;
    // The header check covered only the expected revision. A document met on landing may have a
    // higher one, so the bound is tested again before revision + 1 is computed.
    if (revision < 0 || revision == std::numeric_limits<std::int64_t>::max()) {
        throw SceneMediaImportTransaction::revisionExhaustedFailure(revision);
    }
    // Taken once, so that the asset's import time and the operation's time are the same.
    const auto timestamp = SceneMediaImportTransactionSupport::importTime(
        options_.clock ? options_.clock() : std::chrono::system_clock::now(), previous);

    scene::SceneAudioAssetRecord asset;
    // The file name without its last extension, so "asset_audio_ab.m4a" gives "asset_audio_ab". It
    // has to equal track.assetID, or the track would refer to an asset the document does not hold.
    asset.id = fs::path(prepared.destinationURL).stem().string();
    asset.origin = command.origin;
    asset.displayName = command.displayName;
    asset.catalogID = command.catalogID;
    asset.relativePath = prepared.projectRelativePath;
    asset.contentTypeIdentifier = prepared.contentTypeIdentifier;
    asset.byteCount = prepared.byteCount;
    asset.durationSeconds = prepared.durationSeconds;
    asset.sha256 = prepared.sha256;
    asset.operationID = command.operationID;
    asset.replayableImport = true;
    // For a request that expected 7 and met 9, the asset records 9 and 10, not 7 and 8.
    asset.previousRevision = revision;
    asset.revision = revision + 1;
    asset.importedAt = timestamp;

    // Built on the document met: the expected one, or a newer one the import lands on.
    const scene::SceneOperation operation{
        command.operationID, revision, command.author, timestamp,
        scene::SceneOperationPayload::ImportBackgroundAudio{track, asset}};
    const scene::SceneOperationResult applied = scene::SceneReducer::applying(operation, previous);
    // Guards the step of exactly one revision: an operation that changed nothing or moved the
    // document by any other amount stops here, before a receipt exists or the staged file is
    // moved.
    if (!applied.changed || applied.document.revision != revision + 1) {
        throw invalidTransitionFailure();
    }
    const SceneDocument& document = applied.document;

    // Built before the receipt because the receipt stores this output. If the builder throws, the
    // staged copy has not yet been moved to its destination.
    const scene::JSONValue output = buildResult(scene::SceneAudioImportCommit{
        command.projectID, revision, revision + 1, command.operationID, true,
        document.metadata.updatedAt, track, asset, document});

    const ProjectAudioFileCopier copier;
    // Carries both documents, the output and the description of the staged file, all fixed before
    // finishPreparedImport is given the callback that moves the file.
    const SceneMutationTransactionReceipt receipt =
        SceneMediaImportTransactionSupport::preparedImportReceipt(
            request.key, requestFingerprint, command.operationID, previous, document, output,
            copier.recoveryDescriptor(prepared, store.packageURL()).toJSON());

    scene::SceneAudioImportTransactionCommit committed =
        SceneMediaImportTransactionSupport::importCommit(
            SceneMediaImportTransactionSupport::finishPreparedImport(
                store, receipt, previous, documents_, media_,
                [&]() -> std::optional<PlacedMediaCopy> {
                    // A false result reports no placed copy. Only a true one is passed on as just
                    // moved, with the staging and destination paths of this import.
                    if (!copier.commitOrRecover(prepared)) {
                        return std::nullopt;
                    }
                    return PlacedMediaCopy::justMoved(prepared.projectRelativePath,
                                                      prepared.stagingURL, prepared.destinationURL);
                },
                [&](SceneMediaImportTransactionStep step) { announce(step); },
                SceneMediaImportTransaction::receiptNotSavedFailure(revision),
                options_.removeSupersededProjectMedia, stop, locks_, held),
            false);
    // Set only when the import landed on a newer revision, so its presence tells the caller that
    // the result was built on a document other than the one it expected, and gives that document.
    if (revision != request.expectedRevision) {
        committed.metDocument = previous;
    }
    return committed;
}

}  // namespace mirel::repository
