#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

struct SceneMutationTransactionReceipt;

// Completes the staged media copy that a prepared receipt of a media import describes: checks its
// descriptor against the prepared document and moves the staged file to its final place (or finds
// it there already). Implemented by the media import recovery.
class PreparedMediaCopyRecovering {
public:
    virtual ~PreparedMediaCopyRecovering() = default;
    // The descriptor's own rules and its agreement with the prepared document, changing nothing:
    // the media part of deciding whether the journal is consistent. Does nothing for a receipt
    // without a media descriptor.
    virtual void checkPreparedMediaCopy(const SceneMutationTransactionReceipt& receipt,
                                        const scene::SceneDocument& preparedDocument) const = 0;
    // The copy moved into place now; nothing when it was there already or the receipt has no
    // media descriptor.
    virtual std::optional<PlacedMediaCopy> recoverPreparedMediaCopyIfNeeded(
        const SceneMutationTransactionReceipt& receipt,
        const scene::SceneDocument& preparedDocument, const std::filesystem::path& package) = 0;
};

}  // namespace mirel::repository
