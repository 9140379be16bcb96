#pragma once

#include <QObject>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "Mirel/Settings/Library/ProjectLibraryLocationUseCases.h"

namespace mirel::settings {

// The four use cases the location model drives.
struct DashboardProjectLibraryLocationUseCases {
    LoadProjectLibraryLocationUseCase load;
    UpdateProjectLibraryLocationUseCase update;
    RevealProjectLibraryUseCase reveal;
    RelaunchApplicationUseCase relaunch;
};

// The settings' model of the project folder: the snapshot of the location setting, what the
// model is doing, the failure to show with its suggested action, and the start-up recovery state
// (why the configured folder was not activated at launch). A folder change is committed as
// pending and the application relaunches itself at once when the store says a restart is needed.
// Main thread; the use cases run on worker threads and their results are dropped when the model
// is gone.
class DashboardProjectLibraryLocationModel final : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, loading, saving, loaded, failed };
        Kind kind = Kind::idle;
        std::string message;  // failed only
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Starts the first load. `keepAlive` holds what the use cases point at for as long as any of
    // their work may still run.
    DashboardProjectLibraryLocationModel(DashboardProjectLibraryLocationUseCases useCases,
                                         const std::filesystem::path& activeDirectory,
                                         std::optional<ProjectLibraryAccessState> startupRecovery,
                                         std::shared_ptr<void> keepAlive = nullptr,
                                         QObject* parent = nullptr);
    ~DashboardProjectLibraryLocationModel() override;

    const std::optional<ProjectLibraryAccessState>& startupRecoveryState() const {
        return startupRecoveryState_;
    }
    const ProjectLibraryLocationSnapshot& snapshot() const { return snapshot_; }
    const Phase& phase() const { return phase_; }
    const std::optional<std::string>& suggestedAction() const { return suggestedAction_; }
    bool isRevealing() const { return isRevealing_; }
    bool isBusy() const {
        return phase_.kind == Phase::Kind::loading || phase_.kind == Phase::Kind::saving;
    }

    // Loads when idle (the local files section calls it whenever it is shown).
    void loadIfNeeded();
    // Starts a change of the library location to the chosen folder.
    void selectDirectory(const std::filesystem::path& directory);
    // Shows the folder picker's error as a failure.
    void reportImporterFailure(const std::string& description);
    // Shows the folder in use in the file manager.
    void revealActiveDirectory();

Q_SIGNALS:
    void changed();

private:
    void load();
    void save(UpdateProjectLibraryLocationRequest request);
    void handleUpdateFailure(const ProjectLibraryLocationFailure& failure,
                             const UpdateProjectLibraryLocationRequest& request);
    void loadAfterUncertainUpdate(const ProjectLibraryLocationFailure& failure,
                                  const UpdateProjectLibraryLocationRequest& request);
    bool selectionMatches(const ProjectLibraryLocationSelection& selection,
                          const ProjectLibraryLocationSnapshot& snapshot) const;
    void install(const ProjectLibraryLocationSnapshot& snapshot);
    void fail(std::string message, std::optional<std::string> suggestedAction, bool retryLoad,
              std::optional<UpdateProjectLibraryLocationRequest> retryUpdate = std::nullopt);
    void setPhase(Phase phase);

    DashboardProjectLibraryLocationUseCases useCases_;
    std::shared_ptr<void> keepAlive_;
    std::optional<ProjectLibraryAccessState> startupRecoveryState_;
    ProjectLibraryLocationSnapshot snapshot_;
    Phase phase_;
    std::optional<std::string> suggestedAction_;
    bool isRevealing_ = false;
    // The retry the current failure offers: none, a load, or the update to send again.
    std::variant<std::monostate, bool, UpdateProjectLibraryLocationRequest> retryAction_;
    std::stop_source stop_;
};

}  // namespace mirel::settings
