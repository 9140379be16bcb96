#pragma once

#include <filesystem>
#include <string>

namespace mirel::app {

// The project library this run uses, fixed until the process ends.
struct ActivatedProjectLibraryLocation {
    enum class Source { managedDefault, userSelected };
    std::string libraryID;
    Source source = Source::managedDefault;
    std::filesystem::path directory;
};

// Start-up activation of the project library, before anything reads a project. Today the
// library is always the managed default one, "Projects" in the per-user data folder; a folder
// chosen by the user (with its location file and relaunch) comes with the settings.
namespace MirelProjectLibraryComposition {

inline constexpr const char* kManagedDefaultLibraryID = "managed-default";

struct Components {
    ActivatedProjectLibraryLocation activation;
    // Where the library's project thumbnails are cached.
    std::filesystem::path thumbnailDirectory;
};

// Prepares the private folders (0700, created on first start, owned by the user) and activates
// the managed default library: <data>/Mirel/Projects, thumbnails in <cache>/Mirel/
// ProjectThumbnails. Throws support::FileOperationFailure when a folder cannot be prepared or the
// library cannot be read and written; start-up cannot continue without it.
Components make();

}  // namespace MirelProjectLibraryComposition

}  // namespace mirel::app
