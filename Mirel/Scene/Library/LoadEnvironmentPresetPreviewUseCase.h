#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

namespace mirel::scene {

class EnvironmentPresetDescriptorProviding;
class ProjectOperationFailure;

struct LoadEnvironmentPresetPreviewRequest {
    std::string presetID;

    friend bool operator==(const LoadEnvironmentPresetPreviewRequest&,
                           const LoadEnvironmentPresetPreviewRequest&) = default;
};

struct LoadEnvironmentPresetPreviewResult {
    // The requested identifier, unchanged.
    std::string presetID;
    // The whole preview file.
    std::string pngData;

    friend bool operator==(const LoadEnvironmentPresetPreviewResult&,
                           const LoadEnvironmentPresetPreviewResult&) = default;
};

// Loads the PNG preview of one installed environment preset for the preset picker. Trusts nothing
// on disk: the preview must be a regular file, not a symbolic link, of 1 to 262,144 bytes, read
// whole and beginning with the PNG signature.
class LoadEnvironmentPresetPreviewUseCase {
public:
    static constexpr std::uint64_t kMaximumPreviewBytes = 262'144;

    explicit LoadEnvironmentPresetPreviewUseCase(EnvironmentPresetDescriptorProviding& provider);

    // Blocking; throws ProjectOperationFailure only: the not-installed failure, the integrity
    // failure (also for any failure of the provider or the file system that is not a project
    // failure) or the shared cancelled failure.
    LoadEnvironmentPresetPreviewResult execute(const LoadEnvironmentPresetPreviewRequest& request,
                                               std::stop_token stop) const;

    // "invalid_environment" "The requested environment preset is not installed.", retryable.
    static const ProjectOperationFailure& notInstalledFailure();
    // "resource_integrity_failed" "The environment preset preview could not be validated.".
    static const ProjectOperationFailure& integrityFailure();

private:
    EnvironmentPresetDescriptorProviding& provider_;
};

}  // namespace mirel::scene
