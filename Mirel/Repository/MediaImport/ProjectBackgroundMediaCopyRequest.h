#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::repository {

// What to bring into a project package: the user's file, the package, and the asset identity
// and kind the copy is staged for.
struct ProjectBackgroundMediaCopyRequest {
    // The import's request identifier.
    std::string operationID;
    std::filesystem::path sourceURL;
    std::filesystem::path projectPackageURL;
    scene::SceneBackgroundMediaReference reference;
};

}  // namespace mirel::repository
