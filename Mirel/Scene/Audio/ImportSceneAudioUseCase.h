#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class ProjectOperationFailure;
class SceneAudioImporting;
struct SceneAudioImportCommit;
struct SceneAudioImportSource;
struct SceneMutationIntentTransactionRequest;
struct SceneMutationTransactionKey;

// Makes a local audio file the project's background audio ("mirel.scene.audio.import"). Its core
// is shared with the installs of a bundled catalog track and of a track of the user's audio
// folder: check the request and source, derive the asset identity and the track, replay a
// repeated request, and have the importer copy and commit, checking the commit inside the
// transaction and every result (fresh or replayed) before it is returned. Results travel in
// their JSON form.
class ImportSceneAudioUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.audio.import";
    static constexpr std::size_t kMaximumSourcePathBytes = 4096;
    static constexpr std::size_t kMaximumWarnings = 64;

    using BuildResult = std::function<JSONValue(const SceneAudioImportCommit&)>;
    using ValidateResult = std::function<void(const JSONValue& output, const SceneAudioTrack&)>;

    // Who asks, for what, with which initial track settings.
    struct CoreRequest {
        std::string projectID;
        std::int64_t expectedRevision = 0;
        std::string requestID;
        SceneOperationAuthor author = SceneOperationAuthor::human;
        double volume = 1;
        bool muted = false;
    };

    explicit ImportSceneAudioUseCase(SceneAudioImporting& importer);

    SceneAudioImporting& importer() const { return importer_; }

    // Throws ProjectOperationFailure.
    ImportSceneAudioResult execute(const ImportSceneAudioRequest& request,
                                   std::stop_token stop = {}) const;
    // The shared core; returns the client's result. Throws ProjectOperationFailure.
    JSONValue execute(const CoreRequest& request, const SceneAudioImportSource& source,
                      const SceneMutationIntentTransactionRequest& transaction,
                      const BuildResult& buildResult, const ValidateResult& validateResult,
                      std::stop_token stop = {}) const;

    static void validateRequest(std::string_view projectID, std::int64_t expectedRevision,
                                std::string_view requestID, const SceneAudioImportSource& source);
    // "asset_audio_" + the first 20 bytes, in lower-case hexadecimal, of the SHA-256 of the key's
    // project, contract, major version and request identifier joined by U+001F.
    static std::string assetID(const SceneMutationTransactionKey& key);
    // The requested name (even an empty one), else the file name without its extension; trimmed
    // of white space and line breaks and checked by the display-name rule.
    static std::string displayName(const std::optional<std::string>& requested,
                                   const std::filesystem::path& sourceURL);
    // Whether the revision an import was built on answers the request's expected one: the same,
    // or a newer one while the calling thread's landing scope is open (see SceneMutationLanding),
    // where the import lands on another writer's newer write.
    static bool answersExpectedRevision(std::int64_t previousRevision,
                                        std::int64_t expectedRevision);
    // The commit check, run inside the transaction.
    static void validate(const SceneAudioImportCommit& commit, std::string_view projectID,
                         std::int64_t expectedRevision, std::string_view requestID,
                         const SceneAudioTrack& track);
    // The result check of the local-file import.
    static void validate(const ImportSceneAudioResult& result,
                         const ImportSceneAudioRequest& request, const SceneAudioTrack& track);

    // "internal_error", "The background audio import returned an invalid commit.": inside the
    // transaction with the project unchanged, afterwards without.
    static ProjectOperationFailure invalidCommitFailure(bool projectUnchanged);
    // "unsupported_format", "The audio source is not a supported local file."
    static ProjectOperationFailure unsupportedSourceFailure();

private:
    SceneAudioImporting& importer_;
};

}  // namespace mirel::scene
