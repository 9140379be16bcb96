#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"

namespace mirel::settings {

// One library folder as stored. A chosen folder keeps a bookmark: the folder's path with the
// device and inode it had when it was chosen, so that a folder replaced by another one at the
// same path is noticed and never silently used.
struct ProjectLibraryLocation {
    std::string libraryID;
    ProjectLibraryLocationSource source = ProjectLibraryLocationSource::managedDefault;
    std::optional<std::string> bookmark;  // bytes; absent for the managed folder
    std::string displayPath;

    friend bool operator==(const ProjectLibraryLocation&, const ProjectLibraryLocation&) = default;
};

// What a chosen folder's bookmark records.
struct ProjectLibraryBookmark {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The folder's birth time in nanoseconds where the file system records one: tells a folder
    // recreated at the same path (whose inode number may be reused) from the chosen one.
    std::optional<std::int64_t> birthTime;

    // A bookmark of an existing folder; none when it cannot be examined.
    static std::optional<ProjectLibraryBookmark> make(const std::filesystem::path& folder);
    static std::optional<ProjectLibraryBookmark> decode(std::string_view bytes);
    std::string encode() const;
    // Whether `folder` (examined without following a final link) is still the bookmarked one.
    bool identifies(const std::filesystem::path& folder) const;
};

// A resolved location: the folder when it could be located, its access state, and a corrected
// copy of the stored location to write back (the managed folder's current path).
struct ResolvedProjectLibraryLocation {
    std::optional<std::filesystem::path> directory;
    ProjectLibraryAccessState accessState = ProjectLibraryAccessState::invalid;
    std::optional<ProjectLibraryLocation> refreshed;
};

// Keeps the library folder in use for the life of the process. Linux has no security scope to
// hold open, so the lease only names the folder.
class ProjectLibrarySecurityScopeLease {
public:
    ProjectLibrarySecurityScopeLease(std::filesystem::path directory, bool startsSecurityScope);
    const std::filesystem::path& directory() const { return directory_; }
    bool ownsScope() const { return ownsScope_; }

private:
    std::filesystem::path directory_;
    bool ownsScope_ = false;
};

// The checks with which the location store and start-up activation decide whether a folder can
// serve as the project library and recognise it again. Every check is real (a probe file is
// written, flushed and removed each time); nothing is cached. Failures are
// ProjectLibraryLocationFailure with the codes directory_unavailable, permission_denied and
// unsafe_directory.
class ProjectLibraryFolderChecks {
public:
    static constexpr std::string_view kManagedLibraryID = "managed-default";
    static constexpr std::size_t kMaximumBookmarkBytes = 1'048'576;

    explicit ProjectLibraryFolderChecks(std::filesystem::path managedDefault);

    const std::filesystem::path& managedDefault() const { return managedDefault_; }
    ProjectLibraryLocation managedLocation() const;

    ResolvedProjectLibraryLocation resolve(const ProjectLibraryLocation& location) const;
    ProjectLibraryAccessState accessState(const std::filesystem::path& folder) const;
    void probeDirectory(const std::filesystem::path& folder) const;
    // Whether a folder that fails the write probe can still be read: a safe library root, a real
    // folder that opens and can be listed. Its projects then open for viewing only.
    bool isViewable(const std::filesystem::path& folder) const;
    bool sameLocation(const ProjectLibraryLocation& lhs, const ProjectLibraryLocation& rhs) const;
    static bool sameFileIdentity(const std::filesystem::path& lhs,
                                 const std::filesystem::path& rhs);
    static std::string requestFingerprint(const ProjectLibraryLocationSelection& selection);
    static std::string selectionFingerprint(ProjectLibraryLocationSource source,
                                            const std::optional<std::filesystem::path>& folder);
    void validateSafeLibraryRoot(const std::filesystem::path& folder) const;
    static std::filesystem::path canonicalPathWithoutSymbolicLinks(
        const std::filesystem::path& folder);
    // The application's own folders, none of which may hold a chosen library.
    static std::vector<std::filesystem::path> reservedRoots();

private:
    std::filesystem::path managedDefault_;
};

}  // namespace mirel::settings
