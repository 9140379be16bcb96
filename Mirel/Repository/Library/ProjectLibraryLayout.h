#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::repository {

// Where everything lives in one project library: the packages "<projectID>.mirel" and the hidden
// bookkeeping folders at the root. Computes paths only; nothing here touches the disk except the
// link resolution of `isDescendant` and the document read of `libraryProjectIDOfPackage`.
class ProjectLibraryLayout {
public:
    static constexpr std::string_view kPackageExtension = ".mirel";
    static constexpr std::string_view kDocumentFileName = "project.json";
    static constexpr std::string_view kAssetsFolder = "Assets";
    static constexpr std::string_view kStagingFolder = ".staging";
    static constexpr std::string_view kLocksFolder = ".locks";
    static constexpr std::string_view kRequestLocksFolder = ".locks/v2";
    static constexpr std::string_view kRequestReceiptsFolder = ".requests/v2";
    static constexpr std::string_view kLegacyRequestReceiptsFolder = ".requests";
    static constexpr std::string_view kDeletionReceiptsFolder = ".deletion-requests/v2";
    static constexpr std::string_view kLegacyDeletionReceiptsFolder = ".deletion-requests";

    // `root` is made absolute and standardised lexically (no "." or ".." components, no trailing
    // separator).
    explicit ProjectLibraryLayout(const std::filesystem::path& root);

    const std::filesystem::path& rootURL() const { return root_; }

    // "<root>/<projectID>.mirel". Throws RepositoryFailures::unsafeProjectIdentity() for an
    // identifier that is not a library project identifier.
    std::filesystem::path packageURL(std::string_view projectID) const;
    std::filesystem::path documentURL(std::string_view projectID) const;
    // The project whose package `package` is: a folder "<projectID>.mirel" directly in the root,
    // compared with links resolved on both sides, whose document (when it reads) names that
    // project. None for anything else (another name, another project's document, a file, a
    // folder elsewhere). Reads the document.
    std::optional<std::string> libraryProjectIDOfPackage(
        const std::filesystem::path& package) const;
    std::filesystem::path stagingDirectory() const { return root_ / kStagingFolder; }
    std::filesystem::path projectLocksDirectory() const { return root_ / kLocksFolder; }
    std::filesystem::path projectLockFile(std::string_view projectID) const;

    // True when `candidate` lies strictly inside `base`: both are standardised lexically, then
    // their symbolic links resolved (as far as the paths exist), and compared as text.
    static bool isDescendant(const std::filesystem::path& candidate,
                             const std::filesystem::path& base);
    // The same test with link resolution first and lexical standardisation second.
    static bool isDescendantResolvingFirst(const std::filesystem::path& candidate,
                                           const std::filesystem::path& base);
    // A package-relative path: not empty, not absolute, no ".." piece.
    static bool isSafeRelativePath(std::string_view path);
    // Whether some "/"-separated piece of `path` is "..".
    static bool hasParentComponent(std::string_view path);

    // Lexical standardisation of an absolute path without a trailing separator.
    static std::filesystem::path standardized(const std::filesystem::path& path);
    // Symbolic links resolved as far as the path exists; the rest kept lexically.
    static std::filesystem::path resolvingSymlinks(const std::filesystem::path& path);

private:
    std::filesystem::path root_;
};

}  // namespace mirel::repository
