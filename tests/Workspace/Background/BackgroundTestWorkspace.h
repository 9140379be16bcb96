#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
class WorkspaceBackgroundComposition;
class WorkspaceBackgroundModel;
class WorkspaceEnvironmentModel;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

// An open workspace on a temporary library with the background and environment editing installed
// over the shipped resources and a private favourites file.
class BackgroundTestWorkspace {
public:
    explicit BackgroundTestWorkspace(
        const scene::SceneBackgroundSettings& background =
            scene::SceneBackgroundSettings::workspaceDefault(),
        const std::optional<scene::SceneEnvironmentSettings>& environment = std::nullopt);
    ~BackgroundTestWorkspace();

    WorkspaceBackgroundModel& background() const;
    WorkspaceEnvironmentModel& environment() const;
    scene::SceneBackgroundSettings backgroundOnDisk() const;
    scene::SceneEnvironmentSettings environmentOnDisk() const;
    std::string projectJSONOnDisk() const;
    std::int64_t revisionOnDisk() const;
    // Waits until neither model saves, imports or loads.
    bool settle() const;
    // A small PNG written to the temporary folder.
    std::filesystem::path writeImage(const std::string& name, int width = 8, int height = 8) const;

    static std::filesystem::path resourcesRoot();

    mirel::testing::TemporaryDirectory scratch;
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceBackgroundComposition* composition = nullptr;
};

}  // namespace mirel::workspace::testing
