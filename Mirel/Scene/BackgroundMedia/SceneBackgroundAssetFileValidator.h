#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

struct SceneDocument;
class ProjectOperationFailure;
class MediaContentTypeResolving;
class BackgroundAssetChecksumValidating;
class ProjectAudioAssetFileValidating;

// Checks that the files the background asset records describe are really in the project package:
// regular files (no symbolic links) inside "Assets/Backgrounds" with the recorded size and a type
// of the record's kind, and, when asked, the recorded SHA-256. Blocking file system reads on the
// caller's thread; only the checksum pass observes cancellation.
class SceneBackgroundAssetFileValidator {
public:
    SceneBackgroundAssetFileValidator(const MediaContentTypeResolving& contentTypes,
                                      const BackgroundAssetChecksumValidating& checksums,
                                      const ProjectAudioAssetFileValidating& audioFiles);

    // Throws missingOrChangedFailure() for every fault of its own, the asset records' failures
    // included. ProjectOperationFailures of the audio check and of the checksum pass, and
    // support::OperationCancelled, pass through unchanged.
    //
    // Given `unavailable`, a file (background, screen, environment or audio) that is missing,
    // unreadable or changed fails nothing: the relative path of its record is added there and
    // the check goes on, so that one lost copy does not lock a project away. Records that break
    // their own rules still fail.
    void validateBackgroundAssetFiles(const SceneDocument& document,
                                      const std::filesystem::path& package, bool verifiesChecksums,
                                      std::stop_token stop = {},
                                      std::vector<std::string>* unavailable = nullptr) const;

    static ProjectOperationFailure missingOrChangedFailure();

private:
    const MediaContentTypeResolving& contentTypes_;
    const BackgroundAssetChecksumValidating& checksums_;
    const ProjectAudioAssetFileValidating& audioFiles_;
};

}  // namespace mirel::scene
