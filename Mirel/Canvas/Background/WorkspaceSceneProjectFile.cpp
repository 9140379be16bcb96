/*
 * Normalises a project file's two paths by the same purely lexical rule, so symbolic links are not
 * resolved.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"

#include <system_error>

namespace mirel::canvas {

namespace {

std::filesystem::path standard(const std::filesystem::path& path) {
    std::error_code error;
    // The error-code overload reports failure without throwing; the path is then normalised as
    // given.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    std::filesystem::path normal = absolute.lexically_normal();
    // "folder/" and "folder" name the same folder.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        // lexically_normal() keeps a trailing separator, so "a/b/" becomes "a/b" here; a root path
        // stays whole.
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

WorkspaceSceneProjectFile WorkspaceSceneProjectFile::standardized() const {
    return {standard(packageRoot), standard(path)};
}

}  // namespace mirel::canvas
