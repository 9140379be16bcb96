#pragma once

#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperRecords.h"

namespace mirel::scene {

class ImportSceneBackgroundMediaUseCase;
class ProjectOperationFailure;
class WallpaperDescriptorProviding;
struct SceneBackgroundMediaImportCommit;

// Makes one bundled wallpaper the project's background image ("mirel.scene.background.
// import_wallpaper"): the wallpaper's full image goes through the general media import as a
// desktop snapshot, and the committed asset record keeps the wallpaper identifier. A repeated
// request is answered from its receipt even when the wallpaper has left the catalog since.
class ImportWallpaperUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.background.import_wallpaper";

    ImportWallpaperUseCase(const WallpaperDescriptorProviding& provider,
                           const ImportSceneBackgroundMediaUseCase& importMedia);

    // Throws ProjectOperationFailure.
    ImportWallpaperResult execute(const ImportWallpaperRequest& request,
                                  std::stop_token stop = {}) const;

    // The result check, applied to fresh and replayed results. `landsOnNewerRevision`: the import
    // ran inside a landing scope (see SceneMutationLanding), so it may have been built on a
    // revision newer than the request expected.
    static void validate(const ImportWallpaperResult& result, const ImportWallpaperRequest& request,
                         bool landsOnNewerRevision = false);
    // The committed asset record names the wallpaper as its catalog resource.
    static void validateCatalogIdentity(const SceneBackgroundMediaImportCommit& commit,
                                        const ImportWallpaperRequest& request);

    // "internal_error", "The wallpaper import returned an invalid commit."
    static ProjectOperationFailure invalidCommitFailure();
    // "internal_error", "The wallpaper identity was not committed to the project."
    static ProjectOperationFailure identityNotCommittedFailure();

private:
    const WallpaperDescriptorProviding& provider_;
    const ImportSceneBackgroundMediaUseCase& importMedia_;
};

}  // namespace mirel::scene
