#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OwnedFileRemoval.h"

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

void removeUnkept(const std::vector<Candidate>& candidates, const std::set<std::string>& keep,
                  const fs::path& package) {
    const ProjectBackgroundMediaFileCopier hasher;
    for (const Candidate& candidate : candidates) {
        if (keep.count(candidate.relativePath) != 0 ||
            !ProjectLibraryLayout::isSafeRelativePath(candidate.relativePath)) {
            continue;
        }
        const fs::path file = ProjectLibraryLayout::standardized(package / candidate.relativePath);
        // Only a regular file at the recorded path itself is a copy; a symbolic link there is
        // left alone, so that its target (which another record may name) is never deleted.
        std::error_code error;
        const fs::file_status status = fs::symlink_status(file, error);
        if (error || !fs::is_regular_file(status)) {
            continue;
        }
        const auto resolvedPackage = resolvedPath(package);
        const auto resolvedFile = resolvedPath(file);
        if (!resolvedPackage || !resolvedFile ||
            resolvedFile->string().rfind(resolvedPackage->string() + "/", 0) != 0) {
            continue;
        }
        // A copy this process wrote and hashed, unchanged since, is known without reading it.
        struct stat identity {};
        const bool identified = ::lstat(file.c_str(), &identity) == 0;
        if (!identified ||
            !KnownMediaCopies::holds(identity, candidate.byteCount, candidate.sha256)) {
            try {
                const auto digest = hasher.hashRegularFile(file);
                if (digest.byteCount != candidate.byteCount || digest.sha256 != candidate.sha256) {
                    continue;
                }
            } catch (...) {
                continue;
            }
        }
        if (::unlink(file.c_str()) == 0 && identified) {
            KnownMediaCopies::forget(identity);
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

// Deletes the import copies directly in `folder` (a path relative to the package, ending in "/")
// whose names carry `prefix` and that `keep` does not name. Every folder on the way is opened
// without following links.
void removeUnkeptImportCopies(int packageFolder, std::string_view folder, std::string_view prefix,
                              const std::set<std::string>& keep) {
    support::FileDescriptor directory(::dup(packageFolder));
    for (const fs::path& component : fs::path(std::string(folder)).relative_path()) {
        if (directory && !component.empty()) {
            directory = support::openFolderNoFollow(directory.get(), component.c_str());
        }
    }
    support::removeOwnedFilesMatching(directory, [&](std::string_view name) {
        return SceneMutationMediaRecoveryValidator::isSafeFilename(name, prefix) &&
               keep.count(std::string(folder) + std::string(name)) == 0;
    });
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
    removeUnkept(candidatesOf(candidates), keep, package);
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
    removeUnkept(candidatesOf(candidates), keep, package);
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
    const support::FileDescriptor packageFolder =
        support::openFolderNoFollow(AT_FDCWD, standardized.c_str());
    if (!packageFolder) {
        return;
    }
    namespace rules = SceneMutationMediaRecoveryValidator;
    removeUnkeptImportCopies(packageFolder.get(), rules::kBackgroundsDirectoryPath,
                             rules::kBackgroundAssetPrefix, keep);
    removeUnkeptImportCopies(packageFolder.get(), rules::kAudioDirectoryPath,
                             rules::kAudioAssetPrefix, keep);
}

}  // namespace mirel::repository
