/*
 * Builds the settings models and the use cases they run. Each factory creates its adapters on the
 * heap, hands them to the use cases by dereferencing, and passes the shared owner along, so work
 * running in the background still finds its adapter after the model is gone. Folder paths are
 * brought to one standard form before they are compared or given to the library use cases. Only
 * the check for stored preferences asks the disk directly.
 */
#include "Mirel/Settings/MirelSettingsComposition.h"

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Dashboard/Preferences/FileInstallationPreferencesStore.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/DesktopProjectLibraryRevealer.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/Library/ScriptApplicationRelauncher.h"
#include "Mirel/Settings/Storage/FileLocalStorageAdapter.h"

namespace mirel::settings::MirelSettingsComposition {

DashboardLocalStorageUseCases localStorageUseCases(
    const std::filesystem::path& projectsRoot, const std::filesystem::path& cachesRoot,
    const std::filesystem::path& projectThumbnailsRoot, bool allowsTestingThumbnailRoot,
    std::function<void()> invalidatePreviewCache, std::shared_ptr<void>* keepAlive) {
    // Both sides are standardized, so two spellings of one folder compare equal. The adapter lists
    // the standard thumbnail folder itself; passing it again would only repeat a root. With caches
    // in /c, a thumbnails root of /c/ProjectThumbnails ends as no additional root.
    std::optional<std::filesystem::path> additional = standardizedDirectory(projectThumbnailsRoot);
    if (*additional == standardizedDirectory(cachesRoot / "ProjectThumbnails")) {
        additional.reset();
    }
    auto adapter = std::make_shared<FileLocalStorageAdapter>(projectsRoot, cachesRoot, additional,
                                                             allowsTestingThumbnailRoot,
                                                             std::move(invalidatePreviewCache));
    // The use cases work on the adapter owned by `adapter`, so the caller has to hold `*keepAlive`
    // for as long as it may run them. `keepAlive` is written without a check and must not be null.
    DashboardLocalStorageUseCases useCases{LoadLocalStorageSummaryUseCase(*adapter),
                                           ClearPreviewCacheUseCase(*adapter)};
    *keepAlive = adapter;
    return useCases;
}

std::unique_ptr<DashboardLocalStorageModel> localStorageModel(
    const std::filesystem::path& projectsRoot, const std::filesystem::path& cachesRoot,
    const std::filesystem::path& projectThumbnailsRoot,
    std::function<void()> invalidatePreviewCache, QObject* parent) {
    std::shared_ptr<void> keepAlive;
    DashboardLocalStorageUseCases useCases =
        localStorageUseCases(projectsRoot, cachesRoot, projectThumbnailsRoot, false,
                             std::move(invalidatePreviewCache), &keepAlive);
    return std::make_unique<DashboardLocalStorageModel>(useCases, keepAlive, parent);
}

std::unique_ptr<DashboardProjectLibraryLocationModel> projectLibraryLocationModel(
    std::shared_ptr<FileProjectLibraryLocationStore> store,
    const std::filesystem::path& activeDirectory,
    std::optional<ProjectLibraryAccessState> startupRecoveryState, RelaunchEnvironment relaunch,
    QObject* parent) {
    const std::filesystem::path active = standardizedDirectory(activeDirectory);
    // The adapters live as long as any work of the model may still use them.
    struct Adapters {
        std::shared_ptr<FileProjectLibraryLocationStore> store;
        DesktopProjectLibraryRevealer revealer;
        ScriptApplicationRelauncher relauncher;
    };
    ScriptApplicationRelauncher::Environment environment;
    environment.executable = relaunch.executable;
    environment.launch = std::move(relaunch.launch);
    environment.terminate = std::move(relaunch.terminate);
    // The shared object is created first and the use cases take its members, not the temporaries
    // used to fill it, so what they point at stays in place until the last owner lets go.
    auto adapters = std::make_shared<Adapters>(
        Adapters{store, DesktopProjectLibraryRevealer(), ScriptApplicationRelauncher(environment)});
    DashboardProjectLibraryLocationUseCases useCases{
        LoadProjectLibraryLocationUseCase(*adapters->store, active),
        UpdateProjectLibraryLocationUseCase(*adapters->store, active),
        RevealProjectLibraryUseCase(adapters->revealer, active),
        RelaunchApplicationUseCase(adapters->relauncher)};
    return std::make_unique<DashboardProjectLibraryLocationModel>(
        useCases, activeDirectory, startupRecoveryState, adapters, parent);
}

bool installationPreferencesStored() {
    std::error_code error;
    // A missing file is no error for `exists` and gives false. When the lookup itself fails, for
    // instance on a folder that may not be searched, `exists` answers false and sets `error`, and
    // the result is true: preferences count as absent only when that is certain.
    return std::filesystem::exists(dashboard::FileInstallationPreferencesStore::defaultFile(),
                                   error) ||
           error;
}

std::unique_ptr<dashboard::DashboardPreferencesModel> preferencesModel(QObject* parent) {
    // `store` is copied into the last argument, not moved: arguments are evaluated in no fixed
    // order, and a move could empty it before the `*store` beside it is read.
    auto store = std::make_shared<dashboard::FileInstallationPreferencesStore>();
    return std::make_unique<dashboard::DashboardPreferencesModel>(
        dashboard::LoadInstallationPreferencesUseCase(*store),
        dashboard::UpdateInstallationPreferencesUseCase(*store),
        dashboard::ReplaceInstallationKeyboardShortcutsUseCase(*store), store, parent);
}

}  // namespace mirel::settings::MirelSettingsComposition
