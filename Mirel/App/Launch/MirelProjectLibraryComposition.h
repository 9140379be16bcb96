#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace mirel::settings {
class FileProjectLibraryLocationStore;
class ProjectLibrarySecurityScopeLease;
enum class ProjectLibraryAccessState;
}  // namespace mirel::settings

namespace mirel::app {

// The project library this run uses, fixed until the process ends.
struct ActivatedProjectLibraryLocation {
    enum class Source { managedDefault, userSelected };
    std::string libraryID;
    Source source = Source::managedDefault;
    std::filesystem::path directory;
    // Keeps the folder in use for the whole run.
    std::shared_ptr<settings::ProjectLibrarySecurityScopeLease> lease;
    // Why the configured folder could not be used at this launch (the settings show it).
    std::optional<settings::ProjectLibraryAccessState> pendingFailure;
};

// Start-up activation of the project library, before anything reads a project: the private
// folders are prepared, the one location store is created and the configured library (a folder
// chosen in an earlier run, its pending replacement, or the managed default folder as fallback)
// is activated under the store's lock.
namespace MirelProjectLibraryComposition {

inline constexpr const char* kManagedDefaultLibraryID = "managed-default";
inline constexpr const char* kTestingLibraryID = "qa-local-library";

struct Components {
    std::shared_ptr<settings::FileProjectLibraryLocationStore> store;
    ActivatedProjectLibraryLocation activation;
    // Where the library's project thumbnails are cached: <cache>/Mirel/ProjectThumbnails for the
    // managed library, <cache>/Mirel/ProjectLibraries/<library>/ProjectThumbnails for a chosen one.
    std::filesystem::path thumbnailDirectory;
    // The shared conversations folder.
    std::filesystem::path conversationDirectory;
};

// Prepares <data>/Mirel/Projects and <cache>/Mirel/ProjectThumbnails (0700) and activates the
// configured library. With a test projects root the location store is not consulted: the library
// is "qa-local-library" on that folder (thumbnails in the test thumbnails root when given).
// Throws support::FileOperationFailure when a private folder cannot be prepared and
// settings::ProjectLibraryLocationFailure when no library can be activated; start-up cannot
// continue without one.
Components make(const std::optional<std::filesystem::path>& testProjectsRoot = std::nullopt,
                const std::optional<std::filesystem::path>& testThumbnailsRoot = std::nullopt);

}  // namespace MirelProjectLibraryComposition

}  // namespace mirel::app
