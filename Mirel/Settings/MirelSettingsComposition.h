#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Settings/Storage/DashboardLocalStorageModel.h"

namespace mirel::dashboard {
class DashboardPreferencesModel;
}

namespace mirel::settings {

class DashboardProjectLibraryLocationModel;
class FileProjectLibraryLocationStore;
class ScriptApplicationRelauncher;
enum class ProjectLibraryAccessState;

// Turns the stores and folders of the installation settings into what the settings need: the
// local storage use cases, the project library location model and the preferences model. Called
// once each by the composition root after the library was activated; nothing here touches a file.
namespace MirelSettingsComposition {

// The adapter measures `projectsRoot` and the preview caches below `cachesRoot`; the active
// library's thumbnail folder is added unless it is the standard <caches>/ProjectThumbnails.
// `invalidatePreviewCache` makes the dashboard forget preview images in memory after a clearing.
DashboardLocalStorageUseCases localStorageUseCases(
    const std::filesystem::path& projectsRoot, const std::filesystem::path& cachesRoot,
    const std::filesystem::path& projectThumbnailsRoot, bool allowsTestingThumbnailRoot,
    std::function<void()> invalidatePreviewCache, std::shared_ptr<void>* keepAlive);

std::unique_ptr<DashboardLocalStorageModel> localStorageModel(
    const std::filesystem::path& projectsRoot, const std::filesystem::path& cachesRoot,
    const std::filesystem::path& projectThumbnailsRoot,
    std::function<void()> invalidatePreviewCache, QObject* parent = nullptr);

// How the relauncher restarts the application (the default starts the running executable with
// a detached /bin/sh and quits through the Qt application).
struct RelaunchEnvironment {
    std::filesystem::path executable;
    std::function<bool(const std::vector<std::string>&)> launch;
    std::function<void()> terminate;
};

std::unique_ptr<DashboardProjectLibraryLocationModel> projectLibraryLocationModel(
    std::shared_ptr<FileProjectLibraryLocationStore> store,
    const std::filesystem::path& activeDirectory,
    std::optional<ProjectLibraryAccessState> startupRecoveryState,
    RelaunchEnvironment relaunch = {}, QObject* parent = nullptr);

// Whether installation preferences were ever written for this user (the file exists).
bool installationPreferencesStored();

// Over <data>/Mirel/Settings/installation-preferences.json.
std::unique_ptr<dashboard::DashboardPreferencesModel> preferencesModel(QObject* parent = nullptr);

}  // namespace MirelSettingsComposition

}  // namespace mirel::settings
