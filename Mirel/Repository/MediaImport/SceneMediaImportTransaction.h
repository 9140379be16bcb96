#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionStep.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
struct SceneMutationIntentTransactionRequest;
}  // namespace mirel::scene

namespace mirel::scene {
struct SceneBackgroundMediaImportCommand;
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
struct PreparedProjectBackgroundMediaCopy;

// Imports one user image or video into a project as the background, a catalog wallpaper, the
// environment image or a device screen's media, as one receipted, idempotent scene transaction.
// The project lock is held for two short passes only: a replay and state check, then (after the
// file was copied into a locked staging file outside the lock) the same checks again and the
// commit: prepared receipt carrying the staged copy's recovery descriptor, move into
// "Assets/Backgrounds", verification of the document's media with digests, document write,
// committed receipt. A failure after the prepared receipt is rolled forward by MediaImportRecovery;
// when that fails too, the receipt and the staged file stay for the next mutation lock.
// A request that opts in to landing on a newer revision is built, in both passes, on a project
// another writer moved past its expected revision when the calling thread's landing scope accepts
// that document (see scene::SceneMutationLanding); the commit then names the document it met.
class SceneMediaImportTransaction final : public scene::SceneBackgroundMediaImporting {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using SupersededMediaRemoval =
        std::function<void(const scene::SceneDocument& previous,
                           const scene::SceneDocument& current, const std::filesystem::path&)>;

    struct Options {
        // The time of the import; the system clock when empty.
        Clock clock;
        // Deletes media the new document no longer refers to; failures are ignored.
        SupersededMediaRemoval removeSupersededProjectMedia;
        // Told before each durable step of the commit.
        std::function<void(SceneMediaImportTransactionStep)> beforeStep;
    };

    struct ValidatedImport {
        scene::SceneBackgroundMediaSettings settings;
        std::optional<scene::SceneDeviceScreenTarget> screenTarget;
    };

    SceneMediaImportTransaction(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                                const ProjectDocumentStore& documents,
                                const ProjectMediaFileCheck& media);
    SceneMediaImportTransaction(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                                const ProjectDocumentStore& documents,
                                const ProjectMediaFileCheck& media, Options options);

    // Both throw ProjectOperationFailure only.
    scene::SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneBackgroundMediaImportResultBuilder& buildResult,
        std::stop_token stop) override;
    std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
    replaySceneBackgroundMediaImport(const scene::SceneMutationIntentTransactionRequest& request,
                                     std::stop_token stop) override;

    // The checks of an import request, in the order the import runs them.
    static void validateMediaImportHeader(
        const scene::SceneMutationIntentTransactionRequest& request);
    static ValidatedImport validateMediaImport(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request);
    static std::optional<scene::SceneDeviceScreenTarget> validatedScreenTarget(
        const std::optional<scene::SceneDeviceScreenTarget>& target,
        scene::SceneProjectMediaDestination destination,
        const scene::SceneBackgroundMediaSettings& settings);
    static void validateBackgroundImportState(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneBackgroundMediaSettings& settings,
        const std::optional<scene::SceneDeviceScreenTarget>& screenTarget,
        const scene::SceneDocument& document, bool landsOnDocument = false);

    // Checks of a project package copy being imported: where an asset reference of the source
    // package points (a regular file inside its assets folder), the safe file-name rule, and the
    // digest of a file (lower-case hexadecimal) compared with an authored checksum when given.
    static std::filesystem::path sourceAssetURL(std::string_view reference,
                                                const std::filesystem::path& sourcePackage,
                                                const std::filesystem::path& sourceAssets);
    static bool isSafeImportedFilename(std::string_view name);
    static std::string validatedSHA256(const std::filesystem::path& file,
                                       const std::optional<std::string>& authoredChecksum,
                                       std::stop_token stop = {});

    // The failures of the import's own checks.
    static scene::ProjectOperationFailure invalidRevisionFailure();
    static scene::ProjectOperationFailure revisionExhaustedFailure(std::int64_t revision);
    static scene::ProjectOperationFailure identityFailure();
    static scene::ProjectOperationFailure environmentFailure();
    static scene::ProjectOperationFailure destinationTargetFailure();
    static scene::ProjectOperationFailure screenTargetMismatchFailure();
    static scene::ProjectOperationFailure revisionChangedFailure(std::int64_t currentRevision);
    static scene::ProjectOperationFailure requestReusedFailure();
    static scene::ProjectOperationFailure destinationInconsistentFailure();
    static scene::ProjectOperationFailure stagedPathFailure();
    static scene::ProjectOperationFailure screenTargetMissingFailure();
    static scene::ProjectOperationFailure invalidTransitionFailure();
    static scene::ProjectOperationFailure receiptNotSavedFailure(std::int64_t revision);
    static scene::ProjectOperationFailure unsafeSourceAssetFailure();
    static scene::ProjectOperationFailure checksumFailure();

private:
    scene::SceneBackgroundMediaImportTransactionCommit commitBackgroundMediaTransaction(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest& request, const ValidatedImport& valid,
        const PreparedProjectBackgroundMediaCopy& prepared, const scene::SceneDocument& current,
        const SceneMutationTransactionReceiptStore& store, const std::string& requestFingerprint,
        const scene::SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop,
        const SceneMediaImportTransactionSupport::HeldImportLock& held) const;
    std::chrono::system_clock::time_point now() const;
    void announce(SceneMediaImportTransactionStep step) const;

    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    Options options_;
};

}  // namespace mirel::repository
