#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/MediaImport/OrphanedMediaStagingCleaning.h"
#include "Mirel/Repository/MediaImport/PreparedProjectBackgroundMediaCopy.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaCopyRequest.h"
#include "Mirel/Scene/BackgroundMedia/BackgroundAssetChecksumValidating.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

class MediaFileWriteProgress;
struct SceneMutationMediaRecoveryDescriptor;

// Brings a user's image or video into a project package and proves later that the copies are
// intact. A copy is streamed into a locked private staging file while it is hashed, proved to
// decode, and only then moved to "Assets/Backgrounds/" by the import transaction; the final file
// appears only by a no-replace rename of a complete, verified staging file. Every file is opened
// without following symbolic links and checked for owner and identity, because other processes
// may change the package at the same time.
//
// The copier holds no state; every call may run on any thread. Failures are
// scene::ProjectOperationFailure values (project unchanged, no current revision); errors of the
// file system where the rules let them pass are support::FileOperationFailure; the request and
// asset identifier validators' failures pass unchanged; a requested stop throws
// support::OperationCancelled. The file steps consult support::FileOperationFaultInjector.
class ProjectBackgroundMediaFileCopier final : public scene::BackgroundAssetChecksumValidating,
                                               public OrphanedMediaStagingCleaning {
public:
    struct FileDigest {
        std::int64_t byteCount = 0;
        // "sha256:" followed by 64 lower-case hexadecimal digits.
        std::string sha256;
    };
    struct SnapshotCopy {
        std::int64_t byteCount = 0;
        std::string sha256;
        std::shared_ptr<ProjectBackgroundMediaStagingLease> lease;
    };
    // Told the running byte count after each chunk written to the staging file.
    using CopyProgress = std::function<void(std::int64_t copiedBytes)>;

    static constexpr std::int64_t kMaximumImageBytes = 536'870'912;
    static constexpr std::int64_t kMaximumVideoBytes = 8'589'934'592;
    static constexpr std::int64_t kMaximumHashedBytes = 8'589'934'592;
    static constexpr std::size_t kChunkBytes = 1'048'576;
    static constexpr int kMaximumPixelsPerSide = 16'384;
    static constexpr std::int64_t kMaximumPixelCount = 134'217'728;
    static constexpr double kMaximumVideoSeconds = 86'400;
    static constexpr int kThumbnailMaximumSide = 512;
    static constexpr int kMaximumEntriesPerCleanup = 512;

    // Copies the source into a fresh staging file of the package and proves that it decodes.
    // On failure no staging file remains.
    PreparedProjectBackgroundMediaCopy stage(const ProjectBackgroundMediaCopyRequest& request,
                                             std::stop_token stop = {}) const;
    // Moves the staging file to the destination (which must not exist).
    void commit(const PreparedProjectBackgroundMediaCopy& copy) const;
    // True when it moved the staging file now; false when the destination already holds exactly
    // this copy.
    bool commitOrRecover(const PreparedProjectBackgroundMediaCopy& copy) const;
    // Removes the staging file when it exists.
    void discard(const PreparedProjectBackgroundMediaCopy& copy) const;
    // The prepared copy (without lease) a recovery descriptor names inside the package.
    PreparedProjectBackgroundMediaCopy preparedCopy(
        const SceneMutationMediaRecoveryDescriptor& descriptor,
        const std::filesystem::path& package) const;

    // Whether the destination is a regular file of the recorded size and digest; `stop` is
    // checked between chunks. A file this process copied and that is unchanged since (see
    // KnownMediaCopies) is not read again.
    bool matchesCommittedCopy(const PreparedProjectBackgroundMediaCopy& copy,
                              std::stop_token stop = {}) const;
    // Whether the staging file holds the recorded size and digest (not read again when it is the
    // unchanged copy this process wrote).
    bool matchesStagedCopy(const PreparedProjectBackgroundMediaCopy& copy) const;

    // Removes leftover staging files whose lock nobody holds (at most 512 entries per pass).
    void cleanupOrphanedStaging(const std::filesystem::path& package) override;
    // ".transactions/scene-v1/media-staging" of the package, created or verified; nothing when
    // it does not exist and `creates` is false, or when the journal folder is absent.
    std::optional<std::filesystem::path> stagingDirectory(const std::filesystem::path& package,
                                                          bool creates) const;
    // Creates (mode 0700) or verifies a directory of the effective user inside `root`.
    void createAndValidateDirectory(const std::filesystem::path& directory,
                                    const std::filesystem::path& root) const;
    // The path itself (not followed) is a directory owned by the effective user.
    bool isOwnedDirectory(const std::filesystem::path& path) const;
    // The package is an owned directory, not a symbolic link, whose extension is "mirel" in any
    // case.
    void validatePackage(const std::filesystem::path& package) const;
    // Hashes each record's file and compares its size and digest with the record.
    void validateChecksums(const std::vector<scene::SceneBackgroundAssetRecord>& records,
                           const std::filesystem::path& package,
                           std::stop_token stop) const override;
    // Size and digest of a regular file of the effective user of 1 byte to 8 GiB, checked to be
    // unchanged by the read; `stop` is checked before each chunk is hashed.
    FileDigest hashRegularFile(const std::filesystem::path& file, std::stop_token stop = {}) const;
    // Streams the source into a new, locked staging file while hashing it, and checks that the
    // source did not change meanwhile. The flushed staging file is remembered with its digest. The
    // staging file stays behind on failure (stage removes it).
    SnapshotCopy copySnapshot(const std::filesystem::path& source,
                              const std::filesystem::path& staging, std::int64_t maximumBytes,
                              std::stop_token stop = {}, const CopyProgress& progress = {}) const;

    // The lower-cased extension when it is 1 to 16 letters, marks and digits.
    static std::optional<std::string> safeFilenameExtension(std::string_view extension);
    // The path of `url` below `root` (both standardised, no links resolved).
    static std::string relativePath(const std::filesystem::path& url,
                                    const std::filesystem::path& root);
    // Both sides finite, above 0 and at most 16,384; rounded up, their product at most
    // 134,217,728.
    static bool safeNaturalSize(double width, double height);

    // The image proof: size and pixel bounds from the header, then a decoded thumbnail.
    void validateDecodableImage(const std::filesystem::path& file, std::stop_token stop = {}) const;
    // The video proof: a video track, a duration of at most a day, bounded frame sizes and a
    // decodable first frame.
    void validateDecodableVideo(const std::filesystem::path& file, std::stop_token stop = {}) const;

    // The failures of this component.
    static scene::ProjectOperationFailure unsupportedFormatFailure();
    static scene::ProjectOperationFailure integrityFailure();
    // permission_denied for EACCES and EPERM, resource_integrity_failed otherwise.
    static scene::ProjectOperationFailure sourceAccessFailure(int errorNumber);
    static scene::ProjectOperationFailure stagingFailure();
    static scene::ProjectOperationFailure unsafePackageFailure();
    static scene::ProjectOperationFailure destinationConflictFailure();

private:
    void removeOrphanedStaging(const std::filesystem::path& package) const;
    // `copySnapshot` followed by `validateDecodableImage` of the staging file, with the image
    // proof reading the staging file on a second thread while it is being written. A failure of
    // the copy takes precedence over one of the proof.
    void validateDecodableImage(const std::filesystem::path& file, std::stop_token stop,
                                const MediaFileWriteProgress* progress) const;
    void validateDecodableVideo(const std::filesystem::path& file, std::stop_token stop,
                                const MediaFileWriteProgress* progress) const;
    // `copySnapshot` followed by the image or video proof of the staging file, with the proof
    // reading the staging file on a second thread while it is being written. A failure of the
    // copy takes precedence over one of the proof.
    SnapshotCopy copySnapshotProvingDecodable(const std::filesystem::path& source,
                                              const std::filesystem::path& staging,
                                              std::int64_t maximumBytes, std::int64_t expectedBytes,
                                              bool isVideo, std::stop_token stop) const;
};

}  // namespace mirel::repository
