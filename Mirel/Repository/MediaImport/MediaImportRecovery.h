#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Repository/MediaImport/PreparedMediaCopyRecovering.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectDocumentStore;
class ProjectMediaFileCheck;
class ProjectWriteGuard;
class SceneMutationTransactionReceiptStore;

// Completes a media import that stopped between its prepared receipt and its committed receipt.
// It never abandons the import: the staged copy is moved into place (or found there already,
// byte for byte), the asset files of the prepared document are verified with their digests, the
// prepared document is written when the disk still holds the previous one, and the receipt is
// recorded as committed. Anything on disk that agrees with neither side of the receipt refuses
// the project with "The scene transaction journal is inconsistent.". The caller holds the
// project's exclusive lock.
class MediaImportRecovery final : public PreparedMediaCopyRecovering {
public:
    MediaImportRecovery(const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media);

    // Moves the staged copy a prepared receipt describes into place, after checking that exactly
    // one asset record of the prepared document, made by this import at its revision, names it.
    // Does nothing for a receipt without a media descriptor. Returns the copy moved now.
    std::optional<PlacedMediaCopy> recoverPreparedMediaCopyIfNeeded(
        const SceneMutationTransactionReceipt& receipt,
        const scene::SceneDocument& preparedDocument,
        const std::filesystem::path& package) override;
    void checkPreparedMediaCopy(const SceneMutationTransactionReceipt& receipt,
                                const scene::SceneDocument& preparedDocument) const override;

    // Rolls an import whose commit step failed forward from its prepared receipt and returns the
    // document now committed. `previous` is the document the import loaded before it applied its
    // operation. Failures leave the receipt prepared for the next mutation lock to retry. Nothing
    // is changed unless the lock of `guard` still stands, and the document is not written unless
    // "project.json" is still the file judged here and the receipt still stands in the journal (a
    // settling write, see SceneMutationRecovery::writeSettlingDocument); a lost lock is
    // LostProjectWrite, also where the document would otherwise refuse the journal.
    scene::SceneDocument resolveInterruptedMediaImport(
        const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
        const SceneMutationTransactionReceiptStore& store, const ProjectWriteGuard& guard) const;

private:
    std::optional<PlacedMediaCopy> recoverMediaCopy(const SceneMutationTransactionReceipt& receipt,
                                                    const scene::SceneDocument& preparedDocument,
                                                    const std::filesystem::path& package) const;
    // The valid descriptor of a media receipt, checked against the record of `preparedDocument`
    // it must describe; nothing for a receipt without one.
    static std::optional<SceneMutationMediaRecoveryDescriptor> checkedDescriptor(
        const SceneMutationTransactionReceipt& receipt,
        const scene::SceneDocument& preparedDocument);
    std::optional<PlacedMediaCopy> recoverPreparedAudioCopy(
        const SceneMutationMediaRecoveryDescriptor& descriptor,
        const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& document,
        const std::filesystem::path& package) const;
    std::optional<PlacedMediaCopy> recoverPreparedBackgroundCopy(
        const SceneMutationMediaRecoveryDescriptor& descriptor,
        const std::filesystem::path& package) const;

    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
};

}  // namespace mirel::repository
