#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"

#include <algorithm>

#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

struct ProjectMediaFileCheck::Parts {
    scene::MediaContentTypeTable contentTypes;
    scene::FileBackgroundAssetChecksumValidator checksums;
    FileProjectAudioAssetFileValidator audio;
    scene::SceneBackgroundAssetFileValidator validator{contentTypes, checksums, audio};
};

ProjectMediaFileCheck::ProjectMediaFileCheck() : parts_(std::make_unique<Parts>()) {}

ProjectMediaFileCheck::~ProjectMediaFileCheck() = default;

void ProjectMediaFileCheck::validateBackgroundAssetFiles(const scene::SceneDocument& document,
                                                         const std::filesystem::path& package,
                                                         bool verifiesChecksums,
                                                         std::stop_token stop) const {
    parts_->validator.validateBackgroundAssetFiles(document, package, verifiesChecksums, stop);
}

void ProjectMediaFileCheck::refuseUnavailableAdditions(const std::vector<std::string>& unavailable,
                                                       const scene::SceneDocument& previous) {
    if (unavailable.empty()) {
        return;
    }
    std::vector<std::string> named;
    try {
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(previous)) {
            named.push_back(record.relativePath);
        }
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(previous)) {
            named.push_back(record.relativePath);
        }
    } catch (...) {
        // A previous document whose records cannot be read vouches for none of its files.
        named.clear();
    }
    for (const std::string& path : unavailable) {
        if (std::find(named.begin(), named.end(), path) == named.end()) {
            throw path.starts_with("Assets/Audio/")
                ? FileProjectAudioAssetFileValidator::missingOrChangedFailure()
                : scene::SceneBackgroundAssetFileValidator::missingOrChangedFailure();
        }
    }
}

std::vector<std::string> ProjectMediaFileCheck::unavailableMediaFiles(
    const scene::SceneDocument& document, const std::filesystem::path& package,
    bool verifiesChecksums, std::stop_token stop) const {
    std::vector<std::string> unavailable;
    parts_->validator.validateBackgroundAssetFiles(document, package, verifiesChecksums, stop,
                                                   &unavailable);
    return unavailable;
}

}  // namespace mirel::repository
