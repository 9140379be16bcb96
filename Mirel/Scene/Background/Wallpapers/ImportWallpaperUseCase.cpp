/*
 * Turns a wallpaper request into a background image commit by handing it to the general media
 * import, then checks that the outcome matches the request. Control first looks for a stored
 * result of the same transaction; without one, the provider supplies a descriptor from which a
 * media request is built. Two callbacks passed to the import tie the halves together: one writes
 * the output JSON from the commit, the other validates that JSON. The object keeps references, so
 * the provider and the media import must outlive it.
 */
#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperUseCase.h"

#include <limits>

#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommit.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;

// A decoding error here concerns stored or freshly written output, not the caller's input, so it
// is reported as an invalid commit.
ImportWallpaperResult decodedWallpaperImportResult(const JSONValue& output) {
    try {
        return ImportWallpaperResult::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw ImportWallpaperUseCase::invalidCommitFailure();
    }
}

}  // namespace

ImportWallpaperUseCase::ImportWallpaperUseCase(const WallpaperDescriptorProviding& provider,
                                               const ImportSceneBackgroundMediaUseCase& importMedia)
    : provider_(provider), importMedia_(importMedia) {}

ProjectOperationFailure ImportWallpaperUseCase::invalidCommitFailure() {
    return ProjectOperationFailure(
        Code::internalError, "The wallpaper import returned an invalid commit.", true, false,
        std::nullopt, "Reload the project and retry the wallpaper import.");
}

ProjectOperationFailure ImportWallpaperUseCase::identityNotCommittedFailure() {
    return ProjectOperationFailure(
        Code::internalError, "The wallpaper identity was not committed to the project.", true,
        false, std::nullopt, "Reload the project and retry the wallpaper import.");
}

// A result one revision past its base is required: with expectedRevision 7, the pair 7 and 8
// passes, the pair 9 and 10 passes only with landsOnNewerRevision, and 6 and 7 fails either way.
void ImportWallpaperUseCase::validate(const ImportWallpaperResult& result,
                                      const ImportWallpaperRequest& request,
                                      bool landsOnNewerRevision) {
    // The comparison with the int64 maximum must stay ahead of the addition, because
    // short-circuiting then keeps previousRevision + 1 from overflowing.
    const bool holds =
        result.projectID == request.projectID && result.requestID == request.requestID &&
        (result.previousRevision == request.expectedRevision ||
         (landsOnNewerRevision && result.previousRevision > request.expectedRevision)) &&
        result.previousRevision < std::numeric_limits<std::int64_t>::max() &&
        result.revision == result.previousRevision + 1 && result.changed &&
        result.wallpaperID == request.wallpaperID &&
        result.settings.reference.kind == SceneBackgroundMediaKind::image &&
        result.settings.reference.origin == SceneBackgroundMediaOrigin::desktopSnapshot &&
        result.importedByteCount >= 1 &&
        result.importedByteCount <= ImportSceneBackgroundMediaUseCase::kMaximumImageBytes &&
        ImportSceneBackgroundMediaUseCase::isDigestText(result.sha256) &&
        result.warnings.size() <= ImportSceneBackgroundMediaUseCase::kMaximumWarnings;
    if (!holds) {
        throw invalidCommitFailure();
    }
}

// Looks the asset up in the committed document by the ID in the commit's settings. A missing
// record fails in the same way as one that carries another catalog resource.
void ImportWallpaperUseCase::validateCatalogIdentity(const SceneBackgroundMediaImportCommit& commit,
                                                     const ImportWallpaperRequest& request) {
    const std::optional<SceneBackgroundAssetRecord> record =
        SceneBackgroundAssetProjection::record(commit.settings.reference.assetID, commit.document);
    if (!record || record->catalogResourceID != request.wallpaperID) {
        throw identityNotCommittedFailure();
    }
}

ImportWallpaperResult ImportWallpaperUseCase::execute(const ImportWallpaperRequest& request,
                                                      std::stop_token stop) const {
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    if (!WallpaperCatalogContractValidator::isSafeID(request.wallpaperID)) {
        throw WallpaperCatalogFailures::unavailableWallpaper();
    }
    // The intent is the wallpaper request's own JSON under this contract ID, not the media request
    // built later. The same transaction object serves the replay lookup and the import, so both
    // refer to one identity.
    const SceneMutationIntentTransactionRequest transaction{
        {request.projectID, std::string(kContractID), 1, request.requestID},
        request.expectedRevision,
        request.author,
        request.toJSON()};
    // Inside a landing scope the import may be built on a newer revision than expected.
    const bool lands = SceneMutationLanding::current() != nullptr;

    ImportWallpaperResult result;
    SceneUseCaseChecks::mappingFailures([&] {
        // The replay lookup has to come before the provider call, since a stored result needs no
        // descriptor. The return leaves only the lambda; the caller then gets the result assigned
        // here.
        if (auto replayed =
                importMedia_.importer().replaySceneBackgroundMediaImport(transaction, stop)) {
            result = decodedWallpaperImportResult(replayed->output);
            validate(result, request, lands);
            return;
        }
        SceneUseCaseChecks::throwIfCancelled(stop);
        const std::optional<WallpaperAssetDescriptor> descriptor =
            provider_.loadWallpaper(request.wallpaperID, stop);
        // The descriptor's ID is compared again because the import below records the requested ID:
        // a descriptor for another wallpaper would otherwise store that image under the wrong
        // name.
        if (!descriptor || descriptor->summary.id != request.wallpaperID ||
            !WallpaperCatalogContractValidator::isSafe(descriptor->summary)) {
            throw WallpaperCatalogFailures::unavailableWallpaper();
        }
        SceneUseCaseChecks::throwIfCancelled(stop);

        // Project, revision, request ID and author repeat the values in the transaction and must
        // stay equal to them. Kind and origin must agree with what validate expects, or each fresh
        // import would be refused.
        ImportSceneBackgroundMediaRequest media;
        media.projectID = request.projectID;
        media.expectedRevision = request.expectedRevision;
        media.requestID = request.requestID;
        media.author = request.author;
        media.sourceURL = descriptor->sourceURL;
        media.destination = SceneProjectMediaDestination::background;
        media.kind = SceneBackgroundMediaKind::image;
        media.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
        media.presentation = {SceneBackgroundMediaContentMode::fill, 0, 1, 1};

        const JSONValue output = importMedia_.execute(
            media, transaction, request.wallpaperID,
            [&](const SceneBackgroundMediaImportCommit& commit) {
                // Checked before the output is built, so a commit lacking the wallpaper identity
                // yields no output JSON.
                validateCatalogIdentity(commit, request);
                ImportWallpaperResult built;
                copySceneImportCommitFields(commit, built);
                built.wallpaperID = request.wallpaperID;
                built.settings = commit.settings;
                built.importedByteCount = commit.importedByteCount;
                built.sha256 = commit.sha256;
                return built.toJSON();
            },
            [&](const JSONValue& output, const SceneBackgroundMediaSettings&) {
                // Decoding the JSON again, rather than checking the struct it came from, also
                // proves that the output can be read back on a later replay.
                validate(decodedWallpaperImportResult(output), request, lands);
            },
            stop);
        result = decodedWallpaperImportResult(output);
    });
    return result;
}

}  // namespace mirel::scene
