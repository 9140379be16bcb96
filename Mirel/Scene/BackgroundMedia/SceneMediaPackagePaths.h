#pragma once

#include <filesystem>

namespace mirel::scene {

// Path rules for files inside a project package.
class SceneMediaPackagePaths {
public:
    // `location` in standard form with symbolic links resolved lies strictly inside `folder`
    // (resolved the same way): its path begins with the folder's path followed by "/".
    static bool isDescendant(const std::filesystem::path& location,
                             const std::filesystem::path& folder);
};

}  // namespace mirel::scene
