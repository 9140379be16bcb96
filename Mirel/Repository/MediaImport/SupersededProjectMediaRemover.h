#pragma once

#include <filesystem>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class HistoryAssetRetentionStore;

// Deletes the media copies a replaced document used that nothing needs any more. A copy stays
// when the current document or a live history retention lease names its path (whatever the
// record's id), when it lies outside the package (links resolved), when it cannot be hashed, and
// when its size or digest no longer match the record that named it. Never fails: any doubt keeps
// the file, and an unreadable retention folder stops all deletion in the package.
class SupersededProjectMediaRemover {
public:
    explicit SupersededProjectMediaRemover(HistoryAssetRetentionStore& retention);

    // Called after every successful replacement of a project document.
    void removeSupersededProjectMedia(const scene::SceneDocument& previous,
                                      const scene::SceneDocument& current,
                                      const std::filesystem::path& package) const;

    // The rule for each kind of media record: `candidates` are the records that may have become
    // unused; `retainedRecords` those of live leases.
    static void removeSupersededCopies(
        const std::vector<scene::SceneBackgroundAssetRecord>& candidates,
        const scene::SceneDocument& current,
        const std::vector<scene::SceneBackgroundAssetRecord>& retainedRecords,
        const std::filesystem::path& package);
    static void removeSupersededCopies(
        const std::vector<scene::SceneAudioAssetRecord>& candidates,
        const scene::SceneDocument& current,
        const std::vector<scene::SceneAudioAssetRecord>& retainedRecords,
        const std::filesystem::path& package);

private:
    HistoryAssetRetentionStore& retention_;
};

}  // namespace mirel::repository
