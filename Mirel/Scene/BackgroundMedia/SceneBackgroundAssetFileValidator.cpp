/*
 * Compares the media files of a project package with the document's background asset records.
 * validateBackgroundAssetFiles reads the records, runs the audio check, then has checkRecordFile
 * test each file's place, size and type, with the checksum pass last. The helpers report trouble
 * by throwing FileCheckFault, which does not leave the class. Without an `unavailable` list the
 * first fault ends the check; with one, each bad file is noted there and the loop goes on.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/BackgroundAssetChecksumValidating.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeResolving.h"
#include "Mirel/Scene/BackgroundMedia/ProjectAudioAssetFileValidating.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

namespace {

// A fault of the check itself; turned into the one public failure at the edge.
struct FileCheckFault {};

// lstat reports on a symbolic link itself, so a link is neither a directory nor a regular file to
// the callers' mode tests. A path that cannot be examined is a fault too.
struct stat entryStatus(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw FileCheckFault{};
    }
    return status;
}

void requireDirectoryInside(const std::filesystem::path& folder,
                            const std::filesystem::path& root) {
    const struct stat status = entryStatus(folder);
    if (!S_ISDIR(status.st_mode) || !SceneMediaPackagePaths::isDescendant(folder, root)) {
        throw FileCheckFault{};
    }
}

MediaContentFamily familyOf(SceneBackgroundMediaKind kind) {
    return kind == SceneBackgroundMediaKind::video ? MediaContentFamily::movie
                                                   : MediaContentFamily::image;
}

void checkRecordFile(const SceneBackgroundAssetRecord& record, const std::filesystem::path& root,
                     const std::filesystem::path& backgrounds,
                     const MediaContentTypeResolving& contentTypes) {
    // Joining with an absolute relativePath would drop `root`, so the result is tested against the
    // backgrounds folder below rather than assumed to lie in it.
    const std::filesystem::path file = root / record.relativePath;
    const struct stat status = entryStatus(file);
    if (!SceneMediaPackagePaths::isDescendant(file, backgrounds) || !S_ISREG(status.st_mode) ||
        static_cast<std::int64_t>(status.st_size) != record.byteCount) {
        throw FileCheckFault{};
    }
    const std::string& expectedType = record.contentTypeIdentifier;
    if (!contentTypes.isKnownType(expectedType)) {
        throw FileCheckFault{};
    }
    std::optional<std::string> actualType = contentTypes.reportedContentType(file);
    if (!actualType) {
        // extension() keeps its dot: ".jpeg" is looked up as "jpeg", and a name without an
        // extension as an empty text.
        actualType = contentTypes.typeForFilenameExtension(
            file.extension().string().substr(file.extension().empty() ? 0 : 1));
    }
    if (!actualType || !contentTypes.isKnownType(*actualType)) {
        throw FileCheckFault{};
    }
    const MediaContentFamily family = familyOf(record.kind);
    // The recorded and the actual type need not be equal, but both must belong to the family of
    // the record's kind.
    if (!contentTypes.conforms(expectedType, family) ||
        !contentTypes.conforms(*actualType, family)) {
        throw FileCheckFault{};
    }
}

}  // namespace

// The three collaborators are held by reference, not owned, and must outlive the validator.
SceneBackgroundAssetFileValidator::SceneBackgroundAssetFileValidator(
    const MediaContentTypeResolving& contentTypes,
    const BackgroundAssetChecksumValidating& checksums,
    const ProjectAudioAssetFileValidating& audioFiles)
    : contentTypes_(contentTypes), checksums_(checksums), audioFiles_(audioFiles) {}

ProjectOperationFailure SceneBackgroundAssetFileValidator::missingOrChangedFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "A project-owned background file is missing or changed.", false,
                                   true, std::nullopt, "Restore a complete project package.");
}

void SceneBackgroundAssetFileValidator::validateBackgroundAssetFiles(
    const SceneDocument& document, const std::filesystem::path& package, bool verifiesChecksums,
    std::stop_token stop, std::vector<std::string>* unavailable) const {
    try {
        const std::vector<SceneBackgroundAssetRecord> records =
            SceneBackgroundAssetProjection::validatedRecords(document);
        // Runs before the early return below, so that a project without background records still
        // has its audio files checked.
        audioFiles_.validateAudioAssetFiles(document, package, verifiesChecksums, stop,
                                            unavailable);
        if (records.empty()) {
            return;
        }

        const std::filesystem::path root = std::filesystem::absolute(package).lexically_normal();
        const std::filesystem::path assets = root / kAssetsFolder;
        const std::filesystem::path backgrounds = assets / kBackgroundsFolder;
        if (unavailable == nullptr) {
            requireDirectoryInside(assets, root);
            requireDirectoryInside(backgrounds, root);
            for (const SceneBackgroundAssetRecord& record : records) {
                checkRecordFile(record, root, backgrounds, contentTypes_);
            }
            // Hashing starts only after every file has passed the cheaper status and type checks.
            if (verifiesChecksums) {
                try {
                    checksums_.validateChecksums(records, root, stop);
                } catch (const ProjectOperationFailure& failure) {
                    // A file of the package that no longer holds its recorded bytes was changed
                    // after its import, not during one.
                    if (failure.code == ProjectOperationFailure::Code::resourceIntegrityFailed) {
                        throw missingOrChangedFailure();
                    }
                    throw;
                }
            }
            return;
        }

        // Collecting: each file is judged on its own.
        bool foldersPresent = true;
        // A missing or unfit folder is no failure here: it makes every record unavailable without
        // looking at its file.
        try {
            requireDirectoryInside(assets, root);
            requireDirectoryInside(backgrounds, root);
        } catch (const FileCheckFault&) {
            foldersPresent = false;
        }
        for (const SceneBackgroundAssetRecord& record : records) {
            bool available = foldersPresent;
            if (available) {
                try {
                    checkRecordFile(record, root, backgrounds, contentTypes_);
                    if (verifiesChecksums) {
                        // Passing one record at a time ties a checksum failure to that file; a
                        // single call for all of them could not tell which paths to add.
                        checksums_.validateChecksums({record}, root, stop);
                    }
                } catch (const support::OperationCancelled&) {
                    // Must come before the catch-all, which would otherwise record a cancelled
                    // check as a lost file. Paths already added stay in the list.
                    throw;
                } catch (...) {
                    available = false;
                }
            }
            if (!available) {
                unavailable->push_back(record.relativePath);
            }
        }
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        // Takes FileCheckFault, the records' own failures and library errors, such as one thrown
        // by std::filesystem::absolute.
        throw missingOrChangedFailure();
    }
}

}  // namespace mirel::scene
