/*
 * Turns project identifiers into paths under one library root, and decides whether a given path
 * belongs to that library. The root is made absolute and normalised once, at construction, and an
 * identifier is validated before it becomes part of a path. The reverse lookup and the containment
 * tests compare paths as text, so both sides must first go through the same normalisation and link
 * resolution.
 */
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"

#include <system_error>

#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"

namespace mirel::repository {

namespace fs = std::filesystem;

ProjectLibraryLayout::ProjectLibraryLayout(const fs::path& root) : root_(standardized(root)) {}

fs::path ProjectLibraryLayout::packageURL(std::string_view projectID) const {
    if (!scene::SceneProjectIdentity::isValidLibraryProjectID(projectID)) {
        throw RepositoryFailures::unsafeProjectIdentity();
    }
    return root_ / (std::string(projectID) + std::string(kPackageExtension));
}

std::optional<std::string> ProjectLibraryLayout::libraryProjectIDOfPackage(
    const fs::path& package) const {
    const fs::path resolved = resolvingSymlinks(standardized(package));
    // Both sides are resolved, so a library reached through a symbolic link still matches. Only
    // direct children of the root pass; a link inside the library that leads elsewhere fails here.
    if (resolved.parent_path() != resolvingSymlinks(root_) ||
        resolved.extension() != kPackageExtension) {
        return std::nullopt;
    }
    std::string projectID = resolved.stem().string();
    std::error_code error;
    if (!scene::SceneProjectIdentity::isValidLibraryProjectID(projectID) ||
        !fs::is_directory(resolved, error)) {
        return std::nullopt;
    }
    // A folder named like a project but holding another project's document (a copy or a rename
    // in a file manager) is not that project's package. A document that cannot be read is left
    // to the opener, which reports it as the card does.
    std::string documentProjectID;
    try {
        documentProjectID = scene::SceneDocumentCodec()
                                .decode(SourcePackageReader::readSourceDocument(resolved),
                                        scene::SceneDocumentCodec::IdentityContext::libraryProject)
                                .projectID;
    } catch (...) {
        return projectID;
    }
    if (documentProjectID != projectID) {
        return std::nullopt;
    }
    return projectID;
}

fs::path ProjectLibraryLayout::documentURL(std::string_view projectID) const {
    return packageURL(projectID) / kDocumentFileName;
}

fs::path ProjectLibraryLayout::projectLockFile(std::string_view projectID) const {
    if (!scene::SceneProjectIdentity::isValidLibraryProjectID(projectID)) {
        throw RepositoryFailures::unsafeProjectIdentity();
    }
    return projectLocksDirectory() / (std::string(projectID) + ".lock");
}

fs::path ProjectLibraryLayout::standardized(const fs::path& path) {
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
    fs::path normal = absolute.lexically_normal();
    std::string text = normal.string();
    // lexically_normal keeps a trailing slash, and parent_path of "/a/b/" would then be "/a/b"
    // instead of "/a". The size test keeps "/" itself from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

fs::path ProjectLibraryLayout::resolvingSymlinks(const fs::path& path) {
    std::error_code error;
    // The weak form accepts a path whose last components do not exist yet. On an error the result
    // is only normalised, with its links unresolved.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        return standardized(path);
    }
    return standardized(resolved);
}

namespace {

bool hasTextualPrefix(const fs::path& candidate, const fs::path& base) {
    std::string prefix = base.string();
    // The added separator keeps "/lib" from matching "/library/x"; "/" already ends in one. A path
    // equal to the base is not its descendant.
    if (prefix != "/") {
        prefix += '/';
    }
    const std::string text = candidate.string();
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ProjectLibraryLayout::isDescendant(const fs::path& candidate, const fs::path& base) {
    return hasTextualPrefix(resolvingSymlinks(standardized(candidate)),
                            resolvingSymlinks(standardized(base)));
}

// The order matters for "link/../x": here the link is followed before ".." is applied, whereas
// isDescendant first shortens the text to "x" and never visits the link.
bool ProjectLibraryLayout::isDescendantResolvingFirst(const fs::path& candidate,
                                                      const fs::path& base) {
    return hasTextualPrefix(standardized(resolvingSymlinks(candidate)),
                            standardized(resolvingSymlinks(base)));
}

bool ProjectLibraryLayout::isSafeRelativePath(std::string_view path) {
    return !path.empty() && path.front() != '/' && !hasParentComponent(path);
}

// Compares whole components, so "a/../b" is caught but "a..b" is not.
bool ProjectLibraryLayout::hasParentComponent(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace mirel::repository
