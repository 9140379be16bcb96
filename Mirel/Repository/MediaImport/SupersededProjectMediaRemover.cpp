#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

// Links resolved as far as the path exists, then standardised; nothing when it cannot be read.
std::optional<fs::path> resolvedPath(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return ProjectLibraryLayout::standardized(canonical);
}

struct Candidate {
    std::string relativePath;
    std::int64_t byteCount = 0;
    std::string sha256;
};

// Whether the regular file `file` (lstat-ed as `identity`) lies inside `package` with links
// resolved and holds `byteCount` bytes of digest `sha256`; nothing when it cannot be read.
std::optional<bool> holdsRecordedCopy(const fs::path& file, const struct stat& identity,
                                      const fs::path& package, std::int64_t byteCount,
                                      const std::string& sha256) {
    const auto resolvedPackage = resolvedPath(package);
    const auto resolvedFile = resolvedPath(file);
    if (!resolvedPackage || !resolvedFile ||
        resolvedFile->string().rfind(resolvedPackage->string() + "/", 0) != 0) {
        return std::nullopt;
    }
    // A copy this process wrote and hashed, unchanged since, is known without reading it.
    if (KnownMediaCopies::holds(identity, byteCount, sha256)) {
        return true;
    }
    try {
        const auto digest = ProjectBackgroundMediaFileCopier().hashRegularFile(file);
        return digest.byteCount == byteCount && digest.sha256 == sha256;
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the copy of `relativePath`, missing now, can no longer arrive: its staging file
// `stagingName` (when known) is gone, and the copy is still missing after that was seen. An
// import lists its copy before it renames it from its staging file, so while that file is there
// (another writer whose lock file was replaced may be between the two) the entry must stay, or
// the copy would land unlisted and never be removed once no document names it.
bool copyCanNoLongerArrive(const fs::path& package, const std::string& relativePath,
                           const std::string& stagingName) {
    if (stagingName.empty()) {
        return true;
    }
    struct stat status {};
    const fs::path staged =
        package / std::string(SceneMutationMediaRecoveryValidator::kStagingDirectoryPath) /
        stagingName;
    if (::lstat(staged.c_str(), &status) == 0 || errno != ENOENT) {
        return false;
    }
    // The rename takes the staging file away and puts the copy in place at once.
    return ::lstat((package / relativePath).c_str(), &status) != 0 && errno == ENOENT;
}

template <typename Record>
void addRecordPaths(std::set<std::string>& keep, const std::vector<Record>& records) {
    for (const Record& record : records) {
        keep.insert(record.relativePath);
    }
}

void addDocumentPaths(std::set<std::string>& keep, const scene::SceneDocument& document) {
    addRecordPaths(keep, scene::SceneBackgroundAssetProjection::validatedRecords(document));
    addRecordPaths(keep, scene::SceneAudioAssetProjection::validatedRecords(document));
}

// What the package names at the moment of a removal, read from disk and not from the documents
// the caller knew: the caller's lock file may have been replaced since its commit, and another
// writer holding the new one may have placed and named a copy. Read once, after the journal was
// listed and before the first removal, in this order: the pending receipt's document, the live
// history leases, then "project.json". A writer records a copy before it places it and writes its
// pending receipt before that, and writes its document before it removes that receipt, so a copy
// listed in the journal is named by one of these three whenever some writer still needs it. Any
// read that fails (a package being moved away, an unreadable receipt) removes nothing.
class NamesOnDisk {
public:
    NamesOnDisk(const fs::path& package, std::string projectID,
                HistoryAssetRetentionStore& retention)
        : package_(package), projectID_(std::move(projectID)), retention_(retention) {}

    // Whether `relativePath` may be removed: nothing on disk names it. False on any doubt.
    bool allowsRemoval(const std::string& relativePath) {
        if (!read_) {
            read_ = true;
            names_ = read();
        }
        return names_ && names_->count(relativePath) == 0;
    }

private:
    std::optional<std::set<std::string>> read() const {
        try {
            std::set<std::string> names;
            const auto pending = SceneMutationTransactionReceiptStore(package_).loadPending();
            if (pending && pending->preparedDocument) {
                addDocumentPaths(names, *pending->preparedDocument);
            }
            const scene::ProjectHistoryAssetRecords active =
                retention_.activeRecords(package_, projectID_);
            addRecordPaths(names, active.background);
            addRecordPaths(names, active.audio);
            const scene::SceneDocument document =
                scene::SceneDocumentCodec().decode(support::readFileSafely(
                    package_ / ProjectLibraryLayout::kDocumentFileName, package_.parent_path(),
                    ProjectDocumentStore::kMaximumDocumentBytes));
            if (document.projectID != projectID_) {
                return std::nullopt;
            }
            addDocumentPaths(names, document);
            return names;
        } catch (...) {
            return std::nullopt;
        }
    }

    fs::path package_;
    std::string projectID_;
    HistoryAssetRetentionStore& retention_;
    bool read_ = false;
    std::optional<std::set<std::string>> names_;
};

// Deletes `file` when it is a regular file of this user holding the recorded bytes. The journal
// entry of the path goes with a deleted copy, and with one changed since: that file is no longer
// the copy this library made, so no later sweep may delete it.
void removeRecordedCopy(const fs::path& package, const std::string& relativePath,
                        std::int64_t byteCount, const std::string& sha256,
                        const ProjectMediaCopyJournal& journal, NamesOnDisk& onDisk,
                        const std::string& stagingName = {}) {
    if (!ProjectLibraryLayout::isSafeRelativePath(relativePath)) {
        return;
    }
    const fs::path file = ProjectLibraryLayout::standardized(package / relativePath);
    // Only a regular file at the recorded path itself is a copy; a symbolic link there is left
    // alone, so that its target (which another record may name) is never deleted.
    struct stat identity {};
    if (::lstat(file.c_str(), &identity) != 0) {
        if (errno == ENOENT && copyCanNoLongerArrive(package, relativePath, stagingName)) {
            journal.forget(relativePath);
        }
        return;
    }
    if (!S_ISREG(identity.st_mode) || identity.st_uid != ::geteuid()) {
        return;
    }
    const std::optional<bool> holds = holdsRecordedCopy(file, identity, package, byteCount, sha256);
    if (!holds) {
        return;
    }
    if (*holds && !onDisk.allowsRemoval(relativePath)) {
        return;
    }
    if (*holds && ::unlink(file.c_str()) == 0) {
        KnownMediaCopies::forget(identity);
    }
    journal.forget(relativePath);
}

void removeUnkept(const std::vector<Candidate>& candidates, const std::set<std::string>& keep,
                  const fs::path& package, const std::string& projectID) {
    const ProjectMediaCopyJournal journal(package);
    NamesOnDisk onDisk(package, projectID, HistoryAssetRetentionStore::shared());
    for (const Candidate& candidate : candidates) {
        if (keep.count(candidate.relativePath) == 0) {
            removeRecordedCopy(package, candidate.relativePath, candidate.byteCount,
                               candidate.sha256, journal, onDisk);
        }
    }
}

template <typename Record>
std::vector<Candidate> candidatesOf(const std::vector<Record>& records) {
    std::vector<Candidate> candidates;
    for (const Record& record : records) {
        candidates.push_back({record.relativePath, record.byteCount, record.sha256});
    }
    return candidates;
}

template <typename Record>
void addPaths(std::set<std::string>& keep, const std::vector<Record>& records) {
    for (const Record& record : records) {
        keep.insert(record.relativePath);
    }
}

}  // namespace

SupersededProjectMediaRemover::SupersededProjectMediaRemover(HistoryAssetRetentionStore& retention)
    : retention_(retention) {}

void SupersededProjectMediaRemover::removeSupersededCopies(
    const std::vector<scene::SceneBackgroundAssetRecord>& candidates,
    const scene::SceneDocument& current,
    const std::vector<scene::SceneBackgroundAssetRecord>& retainedRecords,
    const fs::path& package) {
    std::set<std::string> keep;
    try {
        addPaths(keep, scene::SceneBackgroundAssetProjection::validatedRecords(current));
    } catch (...) {
        return;
    }
    addPaths(keep, retainedRecords);
    removeUnkept(candidatesOf(candidates), keep, package, current.projectID);
}

void SupersededProjectMediaRemover::removeSupersededCopies(
    const std::vector<scene::SceneAudioAssetRecord>& candidates,
    const scene::SceneDocument& current,
    const std::vector<scene::SceneAudioAssetRecord>& retainedRecords, const fs::path& package) {
    std::set<std::string> keep;
    try {
        addPaths(keep, scene::SceneAudioAssetProjection::validatedRecords(current));
    } catch (...) {
        return;
    }
    addPaths(keep, retainedRecords);
    removeUnkept(candidatesOf(candidates), keep, package, current.projectID);
}

void SupersededProjectMediaRemover::removeSupersededProjectMedia(
    const scene::SceneDocument& previous, const scene::SceneDocument& current,
    const fs::path& package) const {
    const fs::path standardized = ProjectLibraryLayout::standardized(package);
    scene::ProjectHistoryAssetRecords active;
    try {
        active = retention_.activeRecords(standardized, current.projectID);
    } catch (...) {
        return;
    }
    // A previous document whose records cannot be read names no copy to remove.
    std::vector<scene::SceneBackgroundAssetRecord> background;
    support::ignoringFailure("media import", "reading the previous background media records", [&] {
        background = scene::SceneBackgroundAssetProjection::validatedRecords(previous);
    });
    std::vector<scene::SceneAudioAssetRecord> audio;
    support::ignoringFailure("media import", "reading the previous audio records", [&] {
        audio = scene::SceneAudioAssetProjection::validatedRecords(previous);
    });
    removeSupersededCopies(background, current, active.background, standardized);
    removeSupersededCopies(audio, current, active.audio, standardized);
    // What the previous document named was judged above, a copy changed in place kept; the sweep
    // takes the copies left by earlier commits that never got that far.
    sweepUnreferencedImportCopies({&current, &previous}, package);
}

void SupersededProjectMediaRemover::sweepUnreferencedImportCopies(
    const std::vector<const scene::SceneDocument*>& kept, const fs::path& package) const {
    try {
        if (SceneMutationTransactionReceiptStore(ProjectLibraryLayout::standardized(package))
                .loadPending()) {
            return;
        }
    } catch (...) {
        return;  // a journal that cannot be read may still name a copy
    }
    removeUnreferencedImportCopies(kept, package);
}

void SupersededProjectMediaRemover::removeUnreferencedImportCopies(
    const std::vector<const scene::SceneDocument*>& documents, const fs::path& package) const {
    if (documents.empty()) {
        return;
    }
    const fs::path standardized = ProjectLibraryLayout::standardized(package);
    std::set<std::string> keep;
    try {
        for (const scene::SceneDocument* document : documents) {
            addPaths(keep, scene::SceneBackgroundAssetProjection::validatedRecords(*document));
            addPaths(keep, scene::SceneAudioAssetProjection::validatedRecords(*document));
        }
        const scene::ProjectHistoryAssetRecords active =
            retention_.activeRecords(standardized, documents.front()->projectID);
        addPaths(keep, active.background);
        addPaths(keep, active.audio);
    } catch (...) {
        return;
    }
    // Only copies this library recorded are candidates; a file anyone else put in the media
    // folders is never listed.
    const ProjectMediaCopyJournal journal(standardized);
    NamesOnDisk onDisk(standardized, documents.front()->projectID, retention_);
    for (const ProjectMediaCopyJournal::Entry& entry : journal.entries()) {
        if (keep.count(entry.relativePath) == 0) {
            removeRecordedCopy(standardized, entry.relativePath, entry.byteCount, entry.sha256,
                               journal, onDisk, entry.stagingName);
        }
    }
}

}  // namespace mirel::repository
