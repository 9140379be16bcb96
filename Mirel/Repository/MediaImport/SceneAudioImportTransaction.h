#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionStep.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
struct SceneMutationIntentTransactionRequest;
}  // namespace mirel::scene

namespace mirel::scene {
struct SceneAudioImportCommand;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class SceneMutationTransactionReceiptStore;
namespace SceneMediaImportTransactionSupport {
struct HeldImportLock;
}
struct PreparedProjectAudioCopy;

// Imports an audio file (a local file, a bundled catalog track or a track of the user's audio
// folder) into a project as its background audio track, as one receipted, idempotent scene
// transaction with the same two-pass shape as the media imports: the copy is staged under
// "Assets/Audio"'s staging area outside the lock, then the prepared receipt (with the staged
// copy's recovery descriptor), the move, the verification of every media file with digests, the
// document and the committed receipt are written under the project lock. The asset identifier
// is derived from the request key, so a retry names the same file. A request that opts in to
// landing on a newer revision is built, in both passes, on a project another writer moved past its
// expected revision when the calling thread's landing scope accepts that document (see
// scene::SceneMutationLanding); the commit then names the document it met.
class SceneAudioImportTransaction final : public scene::SceneAudioImporting {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using SupersededMediaRemoval =
        std::function<void(const scene::SceneDocument& previous,
                           const scene::SceneDocument& current, const std::filesystem::path&)>;

    struct Options {
        Clock clock;
        SupersededMediaRemoval removeSupersededProjectMedia;
        std::function<void(SceneMediaImportTransactionStep)> beforeStep;
    };

    SceneAudioImportTransaction(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                                const ProjectDocumentStore& documents,
                                const ProjectMediaFileCheck& media, Options options = {});

    // Both throw ProjectOperationFailure only.
    scene::SceneAudioImportTransactionCommit importSceneAudio(
        const scene::SceneAudioImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop) override;
    std::optional<scene::SceneAudioImportTransactionCommit> replaySceneAudioImport(
        const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) override;

    // "asset_audio_" + the first 20 bytes, in lower-case hexadecimal, of the SHA-256 of the key's
    // project, contract, contract major and request identifier joined by U+001F.
    static std::string assetID(const scene::SceneMutationIntentTransactionRequest& request);

    static void validateAudioImportHeader(
        const scene::SceneMutationIntentTransactionRequest& request);
    // Returns the validated track.
    static scene::SceneAudioTrack validateAudioImport(
        const scene::SceneAudioImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request);
    static void validateAudioImportState(const scene::SceneAudioImportCommand& command,
                                         const scene::SceneAudioTrack& track,
                                         const scene::SceneDocument& document,
                                         bool landsOnDocument = false);

    static scene::ProjectOperationFailure transactionIdentityFailure();
    static scene::ProjectOperationFailure inconsistentRequestFailure();
    static scene::ProjectOperationFailure assetIdentityFailure();
    static scene::ProjectOperationFailure invalidTransitionFailure();

private:
    scene::SceneAudioImportTransactionCommit commitAudioMediaTransaction(
        const scene::SceneAudioImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneAudioTrack& track, const PreparedProjectAudioCopy& prepared,
        const scene::SceneDocument& previous, const SceneMutationTransactionReceiptStore& store,
        const std::string& requestFingerprint,
        const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop,
        const SceneMediaImportTransactionSupport::HeldImportLock& held) const;
    void announce(SceneMediaImportTransactionStep step) const;

    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    Options options_;
};

}  // namespace mirel::repository
