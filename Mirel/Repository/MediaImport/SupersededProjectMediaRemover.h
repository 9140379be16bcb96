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
// the file, and an unreadable retention folder stops all deletion in the package. Callers run it
// only while their lock file still stands; and since it may be replaced mid-way, what is removed is
// judged once more, after the journal is listed, against the pending receipt, the live leases and
// the document as they are on disk then: a copy any of them names stays.
class SupersededProjectMediaRemover {
public:
    explicit SupersededProjectMediaRemover(HistoryAssetRetentionStore& retention);

    // Called after every successful replacement of a project document, under the project's
    // mutation lock: the copies the previous document named and `current` does not, each checked
    // against its digest (a copy changed in place stays), then the sweep below keeping what both
    // documents name.
    void removeSupersededProjectMedia(const scene::SceneDocument& previous,
                                      const scene::SceneDocument& current,
                                      const std::filesystem::path& package) const;

    // For a replacement whose previous document is no longer known (an interrupted import that
    // recovery completed, a process killed before it removed what its commit replaced): deletes
    // every copy that the copy journal (ProjectMediaCopyJournal) lists, that none of `documents`
    // and no live history retention lease names, and whose size and digest still match its
    // entry. A file the journal does not list is never touched. Runs under the project's mutation
    // lock, where no import can be placing a copy; linear in the journal's entries, reading only
    // the listed copies that nothing names. Never fails; any doubt (a document whose media records
    // do not validate, an unreadable retention folder, a copy that cannot be hashed) keeps files.
    void removeUnreferencedImportCopies(const std::vector<const scene::SceneDocument*>& documents,
                                        const std::filesystem::path& package) const;

    // removeUnreferencedImportCopies, skipped while a pending receipt exists (its recovery judges
    // the copies) or the journal cannot be read. A copy it cannot delete (a read-only package)
    // stays. Never fails.
    void sweepUnreferencedImportCopies(const std::vector<const scene::SceneDocument*>& kept,
                                       const std::filesystem::path& package) const;

    // The rule for each kind of media record: `candidates` are the records that may have become
    // unused; `retainedRecords` those of live leases. A candidate's journal entry goes with its
    // deleted copy, and with a copy changed in place (which stays for good).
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
