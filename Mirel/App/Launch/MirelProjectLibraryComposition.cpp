#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"

#include <unistd.h>

#include <cerrno>

#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::app::MirelProjectLibraryComposition {

Components make() {
    const std::filesystem::path projects =
        (support::applicationSupportDirectory() / "Projects").lexically_normal();
    const std::filesystem::path thumbnails =
        (support::cachesDirectory() / "ProjectThumbnails").lexically_normal();
    support::preparePrivateDirectory(projects);
    support::preparePrivateDirectory(thumbnails);
    // The library must be readable and writable by this process, not only owned by its user.
    if (::access(projects.c_str(), R_OK | W_OK | X_OK) != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, projects, errno);
    }
    Components components;
    components.activation.libraryID = kManagedDefaultLibraryID;
    components.activation.source = ActivatedProjectLibraryLocation::Source::managedDefault;
    components.activation.directory = projects;
    components.thumbnailDirectory = thumbnails;
    return components;
}

}  // namespace mirel::app::MirelProjectLibraryComposition
