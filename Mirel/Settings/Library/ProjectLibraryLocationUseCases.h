#pragma once

#include <filesystem>
#include <stop_token>

#include "Mirel/Settings/Library/ProjectLibraryLocationPorts.h"

namespace mirel::settings {

// The four use cases between the location model and the adapters. Load, update and reveal block
// and run off the main thread; every failure they raise is a ProjectLibraryLocationFailure
// (a requested stop becomes "cancelled", any other error "store_unavailable"). Relaunch runs on
// the main thread and raises ApplicationRelaunchFailure.

class LoadProjectLibraryLocationUseCase {
public:
    LoadProjectLibraryLocationUseCase(ProjectLibraryLocationStoring& store,
                                      std::filesystem::path activeDirectory);
    LoadProjectLibraryLocationResult execute(const LoadProjectLibraryLocationRequest& request,
                                             std::stop_token stop = {}) const;

private:
    ProjectLibraryLocationStoring* store_;
    std::filesystem::path activeDirectory_;
};

class UpdateProjectLibraryLocationUseCase {
public:
    UpdateProjectLibraryLocationUseCase(ProjectLibraryLocationStoring& store,
                                        std::filesystem::path activeDirectory);
    // A change the store committed is always reported as committed, also when a stop was
    // requested meanwhile.
    UpdateProjectLibraryLocationResult execute(const UpdateProjectLibraryLocationRequest& request,
                                               std::stop_token stop = {}) const;

private:
    ProjectLibraryLocationStoring* store_;
    std::filesystem::path activeDirectory_;
};

class RevealProjectLibraryUseCase {
public:
    RevealProjectLibraryUseCase(ProjectLibraryRevealing& revealer,
                                std::filesystem::path activeDirectory);
    // Only the active library can be shown.
    RevealProjectLibraryResult execute(const RevealProjectLibraryRequest& request,
                                       std::stop_token stop = {}) const;

private:
    ProjectLibraryRevealing* revealer_;
    std::filesystem::path activeDirectory_;
};

class RelaunchApplicationUseCase {
public:
    explicit RelaunchApplicationUseCase(ApplicationRelaunching& relauncher)
        : relauncher_(&relauncher) {}
    RelaunchApplicationResult execute(const RelaunchApplicationRequest& request) const;

private:
    ApplicationRelaunching* relauncher_;
};

}  // namespace mirel::settings
