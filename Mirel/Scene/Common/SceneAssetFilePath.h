#pragma once

#include <string_view>

namespace mirel::scene {

// Whether `path` names an imported asset's file inside the project package:
// "Assets/<folder>/<assetID>.<extension>", at most 512 bytes, relative, without backslashes, the
// extension 1 to 16 characters that are letters, marks or digits.
bool isAssetFileRelativePath(std::string_view path, std::string_view folder,
                             std::string_view assetID);

}  // namespace mirel::scene
