#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// The check that every media file a document names (background, screen and audio media) is
// present in the package with its recorded size and type, and with checksums on, its digest.
class ProjectMediaFileCheck {
public:
    ProjectMediaFileCheck();
    ~ProjectMediaFileCheck();
    ProjectMediaFileCheck(const ProjectMediaFileCheck&) = delete;
    ProjectMediaFileCheck& operator=(const ProjectMediaFileCheck&) = delete;

    // Throws ProjectOperationFailure, or support::OperationCancelled during the checksum pass.
    void validateBackgroundAssetFiles(const scene::SceneDocument& document,
                                      const std::filesystem::path& package, bool verifiesChecksums,
                                      std::stop_token stop) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::repository
