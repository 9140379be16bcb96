/*
 * Brings a media file into a project as its background, environment or device screen, committing
 * the copied file, the edited document and a receipt together. importSceneBackgroundMedia
 * validates the command against its request and hands a set of callbacks to runStagedImport, which
 * replay an earlier receipt, load the document, stage the copy and commit.
 * commitBackgroundMediaTransaction then builds the asset record, operation, new document and
 * receipt in memory and only afterwards lets finishPreparedImport move the file and write. The
 * stages share one fingerprint, one receipt store and one staged copy, so they have to agree on
 * the package path. The closing functions are separate checks on files, names and checksums of
 * project packages.
 */
#include "Mirel/Repository/MediaImport/SceneMediaImportTransaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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
#include "Mirel/Repository/MediaImport/PreparedProjectBackgroundMediaCopy.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionSupport.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneProjectMediaDestination;
using Code = ProjectOperationFailure::Code;

namespace {

// These strings are matched exactly against the use case in the request key. The wallpaper one
// also decides whether a command must carry a catalog resource identifier.
constexpr std::string_view kImportMedia = "mirel.scene.background.import_media";
constexpr std::string_view kImportWallpaper = "mirel.scene.background.import_wallpaper";
constexpr std::string_view kImportEnvironment = "mirel.scene.environment.import_image";
constexpr std::string_view kImportScreen = "mirel.scene.device_screen.import_media";
// Counted in decoded Unicode scalars, not bytes: a name of 180 scalars passes however many UTF-8
// bytes it takes, and one of 181 is refused.
constexpr std::size_t kMaximumImportedFilenameCharacters = 180;

// The factories below differ only in what they pass here. The fourth constructor argument is fixed
// to true for all of them, so a failure that needs another value there cannot go through this
// helper.
ProjectOperationFailure mediaImportFailure(Code code, const char* message, bool retryable,
                                           std::optional<std::int64_t> revision,
                                           const char* action) {
    return ProjectOperationFailure(code, message, retryable, true, revision, action);
}

// Background accepts two use cases, the other destinations one each. A wallpaper key with a screen
// destination therefore gives false, and validateMediaImport turns that into identityFailure.
bool useCaseBelongsTo(std::string_view useCase, SceneProjectMediaDestination destination) {
    switch (destination) {
        case SceneProjectMediaDestination::background:
            return useCase == kImportMedia || useCase == kImportWallpaper;
        case SceneProjectMediaDestination::environment:
            return useCase == kImportEnvironment;
        case SceneProjectMediaDestination::screen:
            return useCase == kImportScreen;
    }
    // Reached only by a destination that no case handles, so a new enumerator is refused until it
    // gets a use case of its own.
    return false;
}

// lstat reports on the link itself, so a symbolic link to a regular file gives false, where stat
// would follow it and give true. A path that is missing or cannot be examined gives false as well.
bool isRegularFileNotLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Same rule for directories: a symbolic link that points at a directory does not count as one.
bool isDirectoryNotLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether an import that opted in to landing on a newer revision is built on `loaded`, a project
// another writer moved past the expected revision: the landing scope of the calling thread
// decides whether the import still applies to it. Without a scope nothing lands.
bool mediaImportLandsOn(const scene::SceneMutationIntentTransactionRequest& request,
                        const SceneDocument& loaded) {
    // Landing needs both the opt-in and a strictly newer document. With expected revision 7, a
    // loaded 7 gives false and passes the ordinary equality check later, while a loaded 6 gives
    // false and ends as a revision conflict.
    if (!request.landsOnNewerRevision || loaded.revision <= request.expectedRevision) {
        return false;
    }
    // Only whether the callback yields a value matters here. The value itself is dropped, and the
    // import is built later by applying its own operation to the loaded document.
    const scene::SceneMutationLanding::Rebuild* landing = scene::SceneMutationLanding::current();
    return landing != nullptr && (*landing)(loaded, request.expectedRevision).has_value();
}

}  // namespace

// MARK: failures

ProjectOperationFailure SceneMediaImportTransaction::invalidRevisionFailure() {
    return mediaImportFailure(Code::revisionConflict, "The selected project revision is invalid.",
                              true, std::nullopt,
                              "Reload the Dashboard and choose the project again.");
}
// Not retryable, because the same revision would fail again. The revision is attached so the
// caller can see which one hit the limit.
ProjectOperationFailure SceneMediaImportTransaction::revisionExhaustedFailure(
    std::int64_t revision) {
    return mediaImportFailure(Code::revisionConflict, "The project revision can no longer advance.",
                              false, revision, "Create a copy of the project.");
}
ProjectOperationFailure SceneMediaImportTransaction::identityFailure() {
    return mediaImportFailure(Code::invalidOperation,
                              "The media import transaction identity is invalid.", false,
                              std::nullopt, "Start a new media import request.");
}
ProjectOperationFailure SceneMediaImportTransaction::environmentFailure() {
    return mediaImportFailure(Code::invalidEnvironment,
                              "Only imported images can be used as an environment source.", false,
                              std::nullopt, "Choose an image file.");
}
ProjectOperationFailure SceneMediaImportTransaction::destinationTargetFailure() {
    return mediaImportFailure(Code::invalidDevice,
                              "The media destination and target are inconsistent.", false,
                              std::nullopt, "Choose the device screen media again.");
}
ProjectOperationFailure SceneMediaImportTransaction::screenTargetMismatchFailure() {
    return mediaImportFailure(Code::invalidDevice,
                              "The screen media target does not match its asset.", false,
                              std::nullopt, "Choose the device screen media again.");
}
// Carries the revision found in the document rather than the one the caller expected, so the
// caller knows what to reload before retrying.
ProjectOperationFailure SceneMediaImportTransaction::revisionChangedFailure(
    std::int64_t currentRevision) {
    return mediaImportFailure(Code::revisionConflict,
                              "The project changed before the scene transaction committed.", true,
                              currentRevision, "Inspect the current Revision and retry.");
}
// Thrown by validateBackgroundImportState when the document already holds the asset identifier or
// the operation identifier of the incoming import.
ProjectOperationFailure SceneMediaImportTransaction::requestReusedFailure() {
    return mediaImportFailure(Code::requestIDReused,
                              "This request key was already used with different input.", false,
                              std::nullopt, "Create a new request identifier.");
}
ProjectOperationFailure SceneMediaImportTransaction::destinationInconsistentFailure() {
    return mediaImportFailure(Code::invalidOperation,
                              "The media import destination is inconsistent.", false, std::nullopt,
                              "Choose the media destination again.");
}
ProjectOperationFailure SceneMediaImportTransaction::stagedPathFailure() {
    return mediaImportFailure(Code::resourceIntegrityFailed,
                              "The staged background asset path is invalid.", false, std::nullopt,
                              "Start a new background media import.");
}
ProjectOperationFailure SceneMediaImportTransaction::screenTargetMissingFailure() {
    return mediaImportFailure(Code::invalidDevice, "The screen media target is missing.", false,
                              std::nullopt, "Choose a device screen again.");
}
// The reducer's answer did not advance the document by exactly one changed revision. It is raised
// before this class moves the file or prepares a receipt.
ProjectOperationFailure SceneMediaImportTransaction::invalidTransitionFailure() {
    return mediaImportFailure(Code::internalError,
                              "The media import produced an invalid project transition.", true,
                              std::nullopt, "Reload the project and retry the media import.");
}
// Built ahead of time and handed to finishPreparedImport on each commit, so constructing this
// object does not mean that anything failed.
ProjectOperationFailure SceneMediaImportTransaction::receiptNotSavedFailure(std::int64_t revision) {
    return mediaImportFailure(
        Code::persistenceFailed,
        "The project was not changed because its transaction receipt could not be "
        "saved.",
        false, revision, "Retry with the same request identifier.");
}
ProjectOperationFailure SceneMediaImportTransaction::unsafeSourceAssetFailure() {
    return mediaImportFailure(Code::projectUnreadable, "The selected Mirel project is invalid.",
                              false, std::nullopt,
                              "Choose a complete project package from a trusted source.");
}
ProjectOperationFailure SceneMediaImportTransaction::checksumFailure() {
    return mediaImportFailure(Code::resourceIntegrityFailed,
                              "A packaged asset failed checksum validation.", false, std::nullopt,
                              "Choose a complete project package from a trusted source.");
}

// MARK: construction

SceneMediaImportTransaction::SceneMediaImportTransaction(const ProjectLibraryLayout& layout,
                                                         const ProjectLockManager& locks,
                                                         const ProjectDocumentStore& documents,
                                                         const ProjectMediaFileCheck& media)
    : SceneMediaImportTransaction(layout, locks, documents, media, Options{}) {}

// The shorter constructor delegates here with empty Options, which means the system clock, no step
// callback and no removal callback.
SceneMediaImportTransaction::SceneMediaImportTransaction(const ProjectLibraryLayout& layout,
                                                         const ProjectLockManager& locks,
                                                         const ProjectDocumentStore& documents,
                                                         const ProjectMediaFileCheck& media,
                                                         Options options)
    : layout_(layout),
      locks_(locks),
      documents_(documents),
      media_(media),
      options_(std::move(options)) {}

// Calling an empty std::function throws std::bad_function_call, so an unset clock has to be
// replaced by the system clock here.
std::chrono::system_clock::time_point SceneMediaImportTransaction::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

// Given to finishPreparedImport as its step callback. An exception thrown by the hook is not
// caught here and travels on to whoever announced the step.
void SceneMediaImportTransaction::announce(SceneMediaImportTransactionStep step) const {
    if (options_.beforeStep) {
        options_.beforeStep(step);
    }
}

// MARK: validation

void SceneMediaImportTransaction::validateMediaImportHeader(
    const scene::SceneMutationIntentTransactionRequest& request) {
    // Import and replay both come through this method, so a malformed key or revision is refused
    // in the same way on either path.
    SceneMutationTransactionValidator::validateSceneMutationKey(request.key);
    if (request.expectedRevision < 0) {
        throw invalidRevisionFailure();
    }
    // A commit writes expected revision + 1. At 9223372036854775807 that addition would overflow a
    // signed integer, which is undefined behaviour in C++, so the value is refused up front.
    if (request.expectedRevision == std::numeric_limits<std::int64_t>::max()) {
        throw revisionExhaustedFailure(request.expectedRevision);
    }
}

// Returns the normalised settings and screen target. Later steps use these in place of the
// command's own copies, so a new step should read ValidatedImport and not the raw command for
// them.
SceneMediaImportTransaction::ValidatedImport SceneMediaImportTransaction::validateMediaImport(
    const scene::SceneBackgroundMediaImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request) {
    validateMediaImportHeader(request);
    scene::ProjectRequestValidator::validateProjectID(command.projectID);
    scene::ProjectRequestValidator::validateRequestID(command.operationID);
    // The comparison below would catch a negative value too, since the request's revision is
    // already known to be zero or more, but it would report identityFailure. Checking here keeps
    // the revision conflict with its reload advice.
    if (command.expectedRevision < 0) {
        throw invalidRevisionFailure();
    }

    const bool isWallpaper = request.key.useCase == kImportWallpaper;
    // The command repeats the project, operation, revision and author of the request, and the
    // receipt is filed under the request key, so a mismatch would record one import under the
    // identity of another. The last condition ties the catalog identifier to the wallpaper use
    // case in both directions: an import_media request that carries one compares true with false
    // and is refused, as is a wallpaper request without one.
    if (command.projectID != request.key.projectID ||
        command.operationID != request.key.requestID ||
        command.expectedRevision != request.expectedRevision || command.author != request.author ||
        !SceneMediaImportTransactionSupport::isAcceptableSourceURL(command.sourceURL) ||
        !useCaseBelongsTo(request.key.useCase, command.destination) ||
        command.catalogResourceID.has_value() != isWallpaper) {
        throw identityFailure();
    }

    ValidatedImport valid;
    // Settings come first because the catalog, screen and environment checks below all read the
    // validated kind, origin or whole value.
    valid.settings = scene::SceneBackgroundMediaValidator::validated(command.settings);
    scene::SceneBackgroundAssetValidator::validateCatalogResourceIdentity(
        command.catalogResourceID, command.destination, valid.settings.reference.kind,
        valid.settings.reference.origin);
    valid.screenTarget =
        validatedScreenTarget(command.screenTarget, command.destination, valid.settings);
    // Both conditions must hold for an environment: the media is an image and its origin is an
    // imported file. An image of any other origin is refused here.
    if (command.destination == SceneProjectMediaDestination::environment &&
        (valid.settings.reference.kind != scene::SceneBackgroundMediaKind::image ||
         valid.settings.reference.origin != scene::SceneBackgroundMediaOrigin::importedFile)) {
        throw environmentFailure();
    }
    return valid;
}

// Keeps the rule that a target exists exactly when the destination is a screen. A target with
// another destination and a screen without a target both throw destinationTargetFailure.
std::optional<scene::SceneDeviceScreenTarget> SceneMediaImportTransaction::validatedScreenTarget(
    const std::optional<scene::SceneDeviceScreenTarget>& target,
    SceneProjectMediaDestination destination, const scene::SceneBackgroundMediaSettings& settings) {
    if (destination != SceneProjectMediaDestination::screen) {
        if (target) {
            throw destinationTargetFailure();
        }
        return std::nullopt;
    }
    if (!target) {
        throw destinationTargetFailure();
    }
    scene::SceneDeviceScreenValidator::validateIdentifier(target->instanceID);
    scene::SceneDeviceScreenValidator::validateIdentifier(target->expectedDeviceID);
    scene::SceneDeviceScreenValidator::validateIdentifier(target->screenSlotID);
    scene::SceneDeviceScreenTarget validated = *target;
    validated.presentation = scene::SceneDeviceScreenValidator::validated(target->presentation);
    // The presentation inside the target names its media a second time. It has to equal the
    // import's settings, because the operation carries the target beside an asset built from those
    // settings, and a difference would make the two disagree. The comparison uses the validated
    // presentation, not the one passed in.
    if (!validated.presentation.media || !(*validated.presentation.media == settings)) {
        throw screenTargetMismatchFailure();
    }
    return validated;
}

// Checks the import against a loaded document, whereas validateMediaImport needs only the command
// and the request. It has to run again for each document that is loaded, since its answer depends
// on the revision and assets found there.
void SceneMediaImportTransaction::validateBackgroundImportState(
    const scene::SceneBackgroundMediaImportCommand& command,
    const scene::SceneBackgroundMediaSettings& settings,
    const std::optional<scene::SceneDeviceScreenTarget>& screenTarget,
    const SceneDocument& document, bool landsOnDocument) {
    // landsOnDocument waives only the revision comparison. The duplicate checks below still apply
    // to a newer document that the import lands on.
    if (!landsOnDocument && document.revision != command.expectedRevision) {
        throw revisionChangedFailure(document.revision);
    }
    // Two kinds of reuse are looked for. The raw "id" is compared first, so it also catches an
    // entry that does not parse as a background asset record. The operation identifier is compared
    // on parsed records, which catches a repeated operation that now names a different asset.
    // Entries that are not JSON objects are skipped.
    for (const scene::JSONValue& entry : document.assets) {
        const scene::JSONObject* object = entry.object();
        if (object == nullptr) {
            continue;
        }
        const scene::JSONValue* id = object->find("id");
        if (id != nullptr && id->string() != nullptr &&
            *id->string() == settings.reference.assetID) {
            throw requestReusedFailure();
        }
        const auto record = scene::SceneBackgroundAssetRecord::fromStorageValue(entry);
        if (record && record->operationID == command.operationID) {
            throw requestReusedFailure();
        }
    }
    // The parameters are passed separately, so the pairing of destination and target is checked
    // again here for the values actually given.
    if ((command.destination == SceneProjectMediaDestination::screen) != screenTarget.has_value()) {
        throw destinationInconsistentFailure();
    }
}

// MARK: import

scene::SceneBackgroundMediaImportTransactionCommit
SceneMediaImportTransaction::importSceneBackgroundMedia(
    const scene::SceneBackgroundMediaImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop) {
    // Whatever is thrown inside, including by the callbacks and by cancellation, leaves through
    // mappedFailure at the end, so the code within can throw its own types freely.
    try {
        scene::SceneBackgroundMediaImportCommand standardized = command;
        // The standardised path replaces the command's path before validation, so the path that is
        // checked is the same one the copier later reads.
        standardized.sourceURL = MediaFileAccess::standardized(command.sourceURL);
        const ValidatedImport valid = validateMediaImport(standardized, request);
        const fs::path package = layout_.packageURL(standardized.projectID);
        // The staging request and the recovery descriptor both take the package path from this
        // store, which lets the staged file's relative path be computed against the same root.
        const SceneMutationTransactionReceiptStore store(MediaFileAccess::standardized(package));
        // Computed once and used both to look up an earlier receipt and to write the new one. Two
        // different values would stop a retry from being matched to its own receipt.
        const std::string fingerprint = request.fingerprint();

        std::optional<scene::SceneBackgroundMediaImportTransactionCommit> answer;
        // The copy runs outside the lock; its lease keeps the staging file from orphan clean-up.
        const ProjectBackgroundMediaFileCopier copier;
        // Empty until the staging callback has run. The commit, staging path and discard callbacks
        // dereference it without a check, so none of them may be called earlier.
        std::optional<PreparedProjectBackgroundMediaCopy> prepared;
        // The callbacks are positional: replay, load and check, stage, commit, staging path,
        // discard. They capture locals by reference, so they must not be kept after this call
        // returns.
        SceneMediaImportTransactionSupport::runStagedImport(
            locks_, documents_, standardized.projectID, store, stop,
            {[&] {
                 // The return value says whether an earlier receipt already answered the request.
                 // In that case the stored commit is in `answer`.
                 answer = SceneMediaImportTransactionSupport::replayedCommit(
                     SceneMediaImportTransactionSupport::replayedImport(store, request.key,
                                                                        fingerprint, documents_));
                 return answer.has_value();
             },
             [&] {
                 // Each call loads the document afresh and repeats the state check, including the
                 // landing decision, so a project that changed between two calls is judged by its
                 // latest content.
                 SceneDocument current =
                     documents_.loadProjectForMutation(standardized.projectID, stop);
                 validateBackgroundImportState(standardized, valid.settings, valid.screenTarget,
                                               current, mediaImportLandsOn(request, current));
                 return current;
             },
             [&] {
                 // Staging uses the validated reference, not the one in the raw command. The
                 // commit later insists that the copy is named after that reference's asset
                 // identifier.
                 prepared = copier.stage(
                     ProjectBackgroundMediaCopyRequest{standardized.operationID,
                                                       standardized.sourceURL, store.packageURL(),
                                                       valid.settings.reference},
                     stop);
             },
             [&](const SceneDocument& current,
                 const SceneMediaImportTransactionSupport::HeldImportLock& held) {
                 // `current` is the document handed in by runStagedImport, and `held` goes along
                 // with it, so the commit builds on that document instead of loading another.
                 answer = commitBackgroundMediaTransaction(standardized, request, valid, *prepared,
                                                           current, store, fingerprint, buildResult,
                                                           stop, held);
             },
             [&] { return prepared->stagingURL; },
             [&] {
                 // Errors while discarding are swallowed, so a failed clean-up cannot replace the
                 // result or the failure of the import itself.
                 SceneMediaImportTransactionSupport::discardIgnoringErrors(
                     [&] { copier.discard(*prepared); });
             }});
        // Requires that runStagedImport either threw or ran a callback that filled `answer`.
        // Returning normally without doing either would dereference an empty optional.
        return std::move(*answer);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

// A replay has a request but no command, so only the header is validated; settings, source and
// screen target play no part. The check is passed as a callback, which leaves the moment it runs
// to replayImportRequest.
std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
SceneMediaImportTransaction::replaySceneBackgroundMediaImport(
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    return SceneMediaImportTransactionSupport::replayImportRequest(
        layout_, locks_, documents_, request, std::move(stop),
        [&] { validateMediaImportHeader(request); });
}

// Everything up to finishPreparedImport works in memory: path checks, the asset record, the
// reducer, the result and the receipt. An exception in that stretch comes before this method moves
// the staged file or writes anything, so new checks that can fail belong there.
scene::SceneBackgroundMediaImportTransactionCommit
SceneMediaImportTransaction::commitBackgroundMediaTransaction(
    const scene::SceneBackgroundMediaImportCommand& command,
    const scene::SceneMutationIntentTransactionRequest& request, const ValidatedImport& valid,
    const PreparedProjectBackgroundMediaCopy& prepared, const SceneDocument& current,
    const SceneMutationTransactionReceiptStore& store, const std::string& requestFingerprint,
    const scene::SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop,
    const SceneMediaImportTransactionSupport::HeldImportLock& held) const {
    // This is the revision of the document met, which may be newer than the requested one.
    // Expecting 7 and landing on 9 gives an operation on 9 and a document at 10.
    const std::int64_t revision = current.revision;
    // One timestamp is taken and shared by the asset record and the operation, so the two cannot
    // differ.
    const auto timestamp = SceneMediaImportTransactionSupport::importTime(now(), current);
    const scene::SceneBackgroundMediaSettings settings =
        scene::SceneBackgroundMediaValidator::validated(valid.settings);
    const std::string& assetID = settings.reference.assetID;
    scene::SceneBackgroundMediaValidator::validateAssetID(assetID);

    // The staged copy must be named after the asset it becomes.
    const std::string& path = prepared.projectRelativePath;
    // The path must be the folder followed by "<assetID>.<extension>". With asset_1, a remainder
    // of "asset_1.png" has its last dot at index 7 and the stem matches. "asset_1.tar.gz" gives
    // the stem "asset_1.tar" and fails, as do a remainder with a slash, one without a dot and an
    // empty one. The folder constant has to include its trailing slash, or the slash would end up
    // in the name.
    const std::string_view folder = SceneMutationMediaRecoveryValidator::kBackgroundsDirectoryPath;
    const std::string name = path.size() > folder.size() ? path.substr(folder.size()) : "";
    const std::size_t dot = name.rfind('.');
    if (path.compare(0, folder.size(), folder) != 0 ||
        ProjectLibraryLayout::hasParentComponent(path) || name.find('/') != std::string::npos ||
        dot == std::string::npos || name.substr(0, dot) != assetID) {
        throw stagedPathFailure();
    }
    // The header check covered the requested revision only. The document met can have a different
    // one, so the range is tested again before 1 is added below.
    if (revision < 0 || revision == std::numeric_limits<std::int64_t>::max()) {
        throw revisionExhaustedFailure(revision);
    }

    // Size, digest and content type come from the staged copy, so the record describes the bytes
    // that were copied. The revision pair spans exactly one step, for example 9 and 10, matching
    // what is required of the reducer's result.
    scene::SceneBackgroundAssetRecord asset;
    asset.id = assetID;
    asset.kind = settings.reference.kind;
    asset.origin = settings.reference.origin;
    asset.relativePath = path;
    asset.contentTypeIdentifier = prepared.contentTypeIdentifier;
    asset.byteCount = prepared.byteCount;
    asset.sha256 = prepared.sha256;
    asset.operationID = command.operationID;
    asset.destination = command.destination;
    asset.screenTarget = valid.screenTarget;
    asset.catalogResourceID = command.catalogResourceID;
    asset.replayableImport = true;
    asset.importedSettings = settings;
    asset.previousRevision = revision;
    asset.revision = revision + 1;
    asset.importedAt = timestamp;
    // The validated record replaces the draft, and the operation is built from it. A field set
    // after this point would bypass the validator.
    asset = scene::SceneBackgroundAssetValidator::validated(asset);

    // Background breaks out of the switch to the final return, which also serves any destination
    // without a case. A new destination therefore needs its own case, or it would be imported as
    // the project background.
    auto payload = [&]() -> scene::SceneOperationPayload {
        using Payload = scene::SceneOperationPayload;
        switch (command.destination) {
            case SceneProjectMediaDestination::environment:
                return Payload::ImportEnvironmentImage{settings, asset};
            case SceneProjectMediaDestination::screen:
                if (!valid.screenTarget) {
                    throw screenTargetMissingFailure();
                }
                return Payload::ImportDeviceScreenMedia{*valid.screenTarget, asset};
            case SceneProjectMediaDestination::background:
                break;
        }
        return Payload::ImportBackgroundMedia{settings, asset};
    };
    // Built on the document met: the expected one, or a newer one the import lands on.
    const scene::SceneOperation operation{command.operationID, revision, command.author, timestamp,
                                          payload()};

    // The reducer returns the next document and leaves `current` in place, which is still needed
    // for the receipt and for metDocument.
    const scene::SceneOperationResult applied = scene::SceneReducer::applying(operation, current);
    // An operation that changes nothing is rejected too, since the asset record and commit already
    // state revision + 1.
    if (!applied.changed || applied.document.revision != revision + 1) {
        throw invalidTransitionFailure();
    }
    const SceneDocument& document = applied.document;

    const scene::SceneBackgroundMediaImportCommit commit{command.projectID,
                                                         revision,
                                                         revision + 1,
                                                         command.operationID,
                                                         true,
                                                         document.metadata.updatedAt,
                                                         settings,
                                                         command.destination,
                                                         valid.screenTarget,
                                                         prepared.byteCount,
                                                         prepared.sha256,
                                                         document};
    // Called before the receipt is prepared because its output is stored in it. If the builder
    // throws, this method has not yet moved the file.
    const scene::JSONValue output = buildResult(commit);

    // Goes into the prepared receipt as JSON and names both ends of the move with the expected
    // size, digest and content type. The staging path is stored relative to the package, so it
    // does not depend on where the package lies.
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath =
        ProjectBackgroundMediaFileCopier::relativePath(prepared.stagingURL, store.packageURL());
    descriptor.finalRelativePath = path;
    descriptor.byteCount = prepared.byteCount;
    descriptor.sha256 = prepared.sha256;
    descriptor.contentTypeIdentifier = prepared.contentTypeIdentifier;
    descriptor = SceneMutationMediaRecoveryValidator::validated(descriptor);

    // Takes the documents before and after the edit, `current` first. Swapping them would still
    // compile, as both have the same type.
    const SceneMutationTransactionReceipt receipt =
        SceneMediaImportTransactionSupport::preparedImportReceipt(
            request.key, requestFingerprint, command.operationID, current, document, output,
            descriptor.toJSON());

    scene::SceneBackgroundMediaImportTransactionCommit committed =
        SceneMediaImportTransactionSupport::importCommit(
            SceneMediaImportTransactionSupport::finishPreparedImport(
                store, receipt, current, documents_, media_,
                [&]() -> std::optional<PlacedMediaCopy> {
                    // The move works from `prepared` alone, so a newly made copier is enough. If
                    // it reports false, the empty optional tells finishPreparedImport that no file
                    // was placed.
                    if (!ProjectBackgroundMediaFileCopier().commitOrRecover(prepared)) {
                        return std::nullopt;
                    }
                    return PlacedMediaCopy::justMoved(prepared.projectRelativePath,
                                                      prepared.stagingURL, prepared.destinationURL);
                },
                [&](SceneMediaImportTransactionStep step) { announce(step); },
                receiptNotSavedFailure(revision), options_.removeSupersededProjectMedia, stop,
                locks_, held),
            false);
    // metDocument is set only when the import landed on another revision than requested. A caller
    // can take its absence to mean that the expected document was the one edited.
    if (revision != request.expectedRevision) {
        committed.metDocument = current;
    }
    return committed;
}

// MARK: package-copy checks

fs::path SceneMediaImportTransaction::sourceAssetURL(std::string_view reference,
                                                     const fs::path& sourcePackage,
                                                     const fs::path& sourceAssets) {
    // Turns an asset reference from a package into the path of a file below its asset folder. The
    // folder itself must be a real directory inside the package; one that is a symbolic link is
    // refused before the reference is looked at.
    const fs::path assets = MediaFileAccess::standardized(sourceAssets);
    if (!isDirectoryNotLink(assets) || !ProjectLibraryLayout::isDescendant(assets, sourcePackage)) {
        throw unsafeSourceAssetFailure();
    }
    fs::path candidate;
    constexpr std::string_view kFileScheme = "file://";
    if (reference.substr(0, kFileScheme.size()) == kFileScheme) {
        const fs::path url = ProjectLibraryLayout::resolvingSymlinks(MediaFileAccess::standardized(
            fs::path(std::string(reference.substr(kFileScheme.size())))));
        candidate = ProjectLibraryLayout::isDescendant(url, assets) ? url : assets / url.filename();
    } else {
        // A leading slash must be refused before joining, because std::filesystem's / operator
        // discards the left side when the right side is absolute. Testing for empty first is also
        // needed, as front() on an empty view is undefined.
        if (reference.empty() || reference.front() == '/' ||
            ProjectLibraryLayout::hasParentComponent(reference)) {
            throw unsafeSourceAssetFailure();
        }
        candidate = assets / fs::path(std::string(reference));
    }
    candidate = MediaFileAccess::standardized(candidate);
    // Both branches end here, so the result must be an existing regular file below the asset
    // folder whichever way it was found. A file name that is itself a symbolic link fails the
    // lstat test.
    if (!isRegularFileNotLink(candidate) ||
        !ProjectLibraryLayout::isDescendant(candidate, assets)) {
        throw unsafeSourceAssetFailure();
    }
    return candidate;
}

// Invalid UTF-8, an empty name and an overlong one are refused. Two dots in a row are refused
// anywhere, so "a..b.png" fails although each character is allowed. Slashes and spaces fail the
// character test.
bool SceneMediaImportTransaction::isSafeImportedFilename(std::string_view name) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(name);
    if (!scalars || scalars->empty() || scalars->size() > kMaximumImportedFilenameCharacters ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        return scalar == U'-' || scalar == U'_' || scalar == U'.' ||
               support::isAlphanumeric(scalar);
    });
}

// Returns the digest computed from the file, never the authored text. Without an authored checksum
// nothing is compared and the digest is simply reported.
std::string SceneMediaImportTransaction::validatedSHA256(
    const fs::path& file, const std::optional<std::string>& authoredChecksum,
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    const std::string digest = support::sha256HexOfFile(file, stop);
    if (authoredChecksum) {
        // Works on a copy because the text is edited: "sha256:AB12" loses its prefix and becomes
        // "ab12" before the comparison. A checksum without the prefix is accepted as well.
        std::string expected = *authoredChecksum;
        constexpr std::string_view kPrefix = "sha256:";
        if (expected.compare(0, kPrefix.size(), kPrefix) == 0) {
            expected.erase(0, kPrefix.size());
        }
        // The parameter is unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char can hold for bytes above 127.
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (expected != digest) {
            throw checksumFailure();
        }
    }
    return digest;
}

}  // namespace mirel::repository
