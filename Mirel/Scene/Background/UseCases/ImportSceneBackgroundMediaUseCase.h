#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class ProjectOperationFailure;
class SceneBackgroundMediaImporting;
struct SceneBackgroundMediaImportCommit;
struct SceneDocument;
struct SceneMutationIntentTransactionRequest;
struct SceneMutationTransactionKey;

// Copies one local image or video into a project and makes it the background image or video, or
// the environment image, as one receipted transaction ("mirel.scene.background.import_media").
// It decides what is imported under which asset identity, replays a repeated request, and accepts
// nothing unless the committed document, its asset record and the result agree with the request.
// The general form is shared with the wallpaper and environment image imports, each with its own
// transaction, result and result check; results travel in their JSON form.
class ImportSceneBackgroundMediaUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.background.import_media";
    static constexpr std::int64_t kContractMajor = 1;
    static constexpr std::int64_t kMaximumImageBytes = 536'870'912;
    static constexpr std::int64_t kMaximumVideoBytes = 8'589'934'592;
    static constexpr std::size_t kMaximumWarnings = 64;
    static constexpr std::size_t kMaximumSourcePathBytes = 4096;

    // Builds the caller's result from the commit, inside the transaction.
    using BuildResult = std::function<JSONValue(const SceneBackgroundMediaImportCommit&)>;
    // Checks a result (fresh or replayed) against the settings built for the request.
    using ValidateResult =
        std::function<void(const JSONValue& output, const SceneBackgroundMediaSettings& settings)>;

    explicit ImportSceneBackgroundMediaUseCase(SceneBackgroundMediaImporting& importer);

    SceneBackgroundMediaImporting& importer() const { return importer_; }

    // The plain import. Throws ProjectOperationFailure.
    ImportSceneBackgroundMediaResult execute(const ImportSceneBackgroundMediaRequest& request,
                                             std::stop_token stop = {}) const;
    // The general import; returns the caller's result. Throws ProjectOperationFailure.
    JSONValue execute(const ImportSceneBackgroundMediaRequest& request,
                      const SceneMutationIntentTransactionRequest& transaction,
                      const std::optional<std::string>& catalogResourceID,
                      const BuildResult& buildResult, const ValidateResult& validateResult,
                      std::stop_token stop = {}) const;

    // "asset_" + destination + "_" + the first 20 bytes, in lower-case hexadecimal, of the SHA-256
    // of the key's project, contract, major version, request identifier and the destination,
    // joined by U+001F.
    static std::string assetID(const SceneMutationTransactionKey& key,
                               SceneProjectMediaDestination destination);
    // Background and screen media through the media validator, the environment image through the
    // environment image validator; a SceneDomainFailure becomes the project failure.
    static SceneBackgroundMediaSettings validatedSettings(
        const SceneBackgroundMediaSettings& settings, SceneProjectMediaDestination destination);
    // The document's media of the destination: the background's image, desktop image or video (by
    // its mode), the environment image; never a screen's.
    static std::optional<SceneBackgroundMediaSettings> committedMedia(
        const SceneDocument& document, SceneProjectMediaDestination destination);
    // The transaction names the request's project and request identifier, major version 1, and the
    // request's expected revision and author.
    static void validate(const SceneMutationIntentTransactionRequest& transaction,
                         const ImportSceneBackgroundMediaRequest& request);
    // The commit check run inside the transaction, and the result check of the plain import.
    // `landsOnNewerRevision`: the import ran inside a landing scope (see SceneMutationLanding), so
    // it may have been built on a revision newer than the request expected.
    static void validate(const SceneBackgroundMediaImportCommit& commit,
                         const ImportSceneBackgroundMediaRequest& request,
                         const SceneBackgroundMediaSettings& settings,
                         bool landsOnNewerRevision = false);
    static void validate(const ImportSceneBackgroundMediaResult& result,
                         const ImportSceneBackgroundMediaRequest& request,
                         const SceneBackgroundMediaSettings& settings,
                         bool landsOnNewerRevision = false);

    // "sha256:" followed by 64 hexadecimal digits of either case.
    static bool isDigestText(std::string_view text);
    // The byte limit of an imported file of the kind.
    static std::int64_t maximumBytes(SceneBackgroundMediaKind kind);

    // "internal_error", "The background media import returned an invalid commit.": inside the
    // transaction with the project unchanged, afterwards without.
    static ProjectOperationFailure invalidCommitFailure(bool projectUnchanged);
    // "unsupported_format", "The background source is not a local media file."
    static ProjectOperationFailure nonLocalSourceFailure();
    // "invalid_background", "A device target is required for screen media."
    static ProjectOperationFailure screenDestinationFailure();
    // "invalid_environment", "Only imported images can be used as an environment source."
    static ProjectOperationFailure environmentSourceFailure();
    // "revision_conflict", "The project revision can no longer advance."
    static ProjectOperationFailure revisionExhaustedFailure(std::int64_t revision);

private:
    SceneBackgroundMediaImporting& importer_;
};

}  // namespace mirel::scene
