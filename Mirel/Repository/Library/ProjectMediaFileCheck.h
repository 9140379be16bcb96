#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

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

    // The same check for a project the user already has: a file that is missing, unreadable or
    // changed is listed (by its record's relative path, in record order) instead of failing, so
    // that the project still opens and edits, and its editors show the file as missing. Records
    // that break their own rules still throw ProjectOperationFailure.
    std::vector<std::string> unavailableMediaFiles(const scene::SceneDocument& document,
                                                   const std::filesystem::path& package,
                                                   bool verifiesChecksums,
                                                   std::stop_token stop) const;

    // Refuses a change to `document` that names a media file among `unavailable` (as listed
    // above) that `previous` did not name: a file already missing may stay missing, but every
    // file a change adds must be in place. Throws the failure that names the first such file and
    // its kind (picture, video or audio).
    static void refuseUnavailableAdditions(const std::vector<std::string>& unavailable,
                                           const scene::SceneDocument& document,
                                           const scene::SceneDocument& previous);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::repository
