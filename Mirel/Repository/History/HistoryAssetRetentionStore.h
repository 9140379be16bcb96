#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Scene/Audio/ProjectHistoryAssetManifest.h"

namespace mirel::repository {

// Per package and per lease, the media records that undo history still needs, kept in memory and
// in lease files inside the package so that every process opening the package sees them:
// ".history-retention/<lease>.lock" (empty, exclusively flock-ed by its holder for the life of
// the lease) and ".history-retention/<lease>.json" (the manifest, replaced atomically). A lock
// file that nobody holds marks a lease whose process has ended; the next reader deletes it.
//
// A lease belongs to the store object (one per process, `shared()`) and the exact package path
// that created it. Flock locks belong to open file descriptions, so a second store object in the
// same process behaves exactly like another process. The mutex guards the entry map only; file
// work runs outside it, and the callers serialise work on one package with the project lock.
//
// Failures are support::FileOperationFailure values, never permission errors: EBADMSG for a
// malformed folder or lease file, EIO for a lock file that cannot be created, locked, opened or
// probed, EFBIG for an oversized manifest; decoding and record validation failures pass through.
class HistoryAssetRetentionStore {
public:
    static constexpr std::string_view kFolderName = ".history-retention";
    static constexpr std::uint64_t kMaximumManifestBytes = 67'108'864;

    HistoryAssetRetentionStore() = default;
    ~HistoryAssetRetentionStore();
    HistoryAssetRetentionStore(const HistoryAssetRetentionStore&) = delete;
    HistoryAssetRetentionStore& operator=(const HistoryAssetRetentionStore&) = delete;

    // The process's store, created on first use.
    static HistoryAssetRetentionStore& shared();

    // A new lease holding `records`: creates the folder (0700) when missing, the locked lock
    // file and the manifest. Nothing of the lease remains when it fails.
    SceneHistoryAssetRetentionLease acquire(const std::filesystem::path& package,
                                            const std::string& projectID,
                                            const scene::ProjectHistoryAssetRecords& records);
    // Rewrites the manifest of a lease this store holds and returns its previous records;
    // nothing (and nothing written) when it holds no such lease. On failure the lease keeps its
    // previous manifest and records.
    std::optional<scene::ProjectHistoryAssetRecords> update(
        const SceneHistoryAssetRetentionLease& lease, const std::filesystem::path& package,
        const scene::ProjectHistoryAssetRecords& records);
    // Ends a lease of this store and deletes its files; returns the records it retained, empty
    // when the store held no such lease. Throws only for a malformed lease identifier.
    scene::ProjectHistoryAssetRecords release(const SceneHistoryAssetRetentionLease& lease,
                                              const std::filesystem::path& package);
    // The union of the records of every live lease of the package (of any process) for the
    // project, deleting the files of dead leases on the way. Empty, and nothing created, when the
    // package has no retention folder. Any failure ends the call.
    scene::ProjectHistoryAssetRecords activeRecords(const std::filesystem::path& package,
                                                    const std::string& projectID);

    // The lease identifier when it is a UUID in exactly its lower-case canonical spelling.
    static std::string leaseID(const SceneHistoryAssetRetentionLease& lease);

private:
    struct Entry {
        int descriptor = -1;
        scene::ProjectHistoryAssetRecords records;
    };
    using Key = std::pair<std::string, std::string>;  // package path, lease identifier

    static std::filesystem::path retentionDirectory(const std::filesystem::path& package);
    static int lockedDescriptor(const std::filesystem::path& lockFile);
    static void writeManifest(const std::string& projectID,
                              const scene::ProjectHistoryAssetRecords& records,
                              const std::filesystem::path& target);

    std::mutex lock_;
    std::map<Key, Entry> entries_;
};

}  // namespace mirel::repository
