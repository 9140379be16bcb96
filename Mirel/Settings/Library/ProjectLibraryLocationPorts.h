#pragma once

#include <filesystem>
#include <stop_token>

#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"

namespace mirel::settings {

// The location setting as seen from a process whose library is `activeDirectory`. Blocking calls
// made off the main thread.
class ProjectLibraryLocationStoring {
public:
    virtual ~ProjectLibraryLocationStoring() = default;
    virtual ProjectLibraryLocationSnapshot loadProjectLibraryLocation(
        const std::filesystem::path& activeDirectory, std::stop_token stop) = 0;
    // Stores the selection as the configured location when the stored revision is the expected
    // one; a repeated request identifier replays the stored result.
    virtual UpdateProjectLibraryLocationResult compareAndSwapProjectLibraryLocation(
        const UpdateProjectLibraryLocationRequest& request,
        const std::filesystem::path& activeDirectory, std::stop_token stop) = 0;
};

// Shows a folder in the desktop's file manager and answers the folder it showed.
class ProjectLibraryRevealing {
public:
    virtual ~ProjectLibraryRevealing() = default;
    virtual RevealProjectLibraryResult revealProjectLibrary(
        const RevealProjectLibraryRequest& request, std::stop_token stop) = 0;
};

// Arranges for the application to quit and start again. Main thread; a repeated request
// identifier answers the result already given.
class ApplicationRelaunching {
public:
    virtual ~ApplicationRelaunching() = default;
    virtual RelaunchApplicationResult relaunchApplication(
        const RelaunchApplicationRequest& request) = 0;
};

}  // namespace mirel::settings
