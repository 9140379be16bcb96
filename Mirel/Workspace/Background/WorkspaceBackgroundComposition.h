#pragma once

#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

namespace mirel::workspace {

class WorkspaceBackgroundModel;
class WorkspaceEnvironmentModel;
class WorkspaceGradientPresetCatalog;
class WorkspaceSession;
class WorkspaceView;

// Where the background and environment editing find the shipped catalogs and the user's
// wallpaper favourites.
struct WorkspaceBackgroundEditingServices {
    // The shipped resources folder (wallpapers, environment presets); none: the catalogs are
    // empty and fail to load.
    std::optional<std::filesystem::path> resourcesRoot;
    // The favourites file; empty: the default per-user file.
    std::filesystem::path wallpaperFavoritesFile;
};

// The background and lighting-environment editing of one open workspace: the shared gradient
// preset catalog, the use cases over the workspace's mutation coordinator and the shipped
// catalogs, and the two editor models (registered as the session's `background` and
// `environment` editors, each saving in the session's commit turn). `attach` puts the two
// inspector sections into a window and shows the models' failures as alerts.
//
// Owned by the session (a child QObject). Construction throws when the gradient preset catalog
// or a model cannot be built (the workspace then does not open).
class WorkspaceBackgroundComposition final : public QObject {
    Q_OBJECT
public:
    static WorkspaceBackgroundComposition& install(
        WorkspaceSession& session, const WorkspaceBackgroundEditingServices& services);
    static WorkspaceBackgroundComposition* of(WorkspaceSession& session);
    ~WorkspaceBackgroundComposition() override;

    WorkspaceBackgroundModel& background() const { return *background_; }
    WorkspaceEnvironmentModel& environment() const { return *environment_; }
    const WorkspaceGradientPresetCatalog& gradientPresetCatalog() const {
        return *gradientCatalog_;
    }

    // Registers the background and environment sections of `view` and their failure alerts.
    void attach(WorkspaceView& view);

private:
    struct Catalogs;
    WorkspaceBackgroundComposition(WorkspaceSession& session,
                                   const WorkspaceBackgroundEditingServices& services);

    WorkspaceSession& session_;
    std::unique_ptr<Catalogs> catalogs_;
    std::unique_ptr<WorkspaceGradientPresetCatalog> gradientCatalog_;
    std::unique_ptr<WorkspaceBackgroundModel> background_;
    std::unique_ptr<WorkspaceEnvironmentModel> environment_;
};

}  // namespace mirel::workspace
