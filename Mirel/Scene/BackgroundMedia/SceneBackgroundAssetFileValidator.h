#pragma once

#include <filesystem>
#include <stop_token>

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
    void validateBackgroundAssetFiles(const SceneDocument& document,
                                      const std::filesystem::path& package, bool verifiesChecksums,
                                      std::stop_token stop = {}) const;

    static ProjectOperationFailure missingOrChangedFailure();

private:
    const MediaContentTypeResolving& contentTypes_;
    const BackgroundAssetChecksumValidating& checksums_;
    const ProjectAudioAssetFileValidating& audioFiles_;
};

}  // namespace mirel::scene
