#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"

#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"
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

}  // namespace mirel::repository
