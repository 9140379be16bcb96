#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Dashboard/Content/DashboardContentError.h"
#include "Mirel/Dashboard/Content/DashboardContentWarning.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"

namespace mirel::scene {
struct ProjectCreationResult;
}

namespace mirel::dashboard {

struct DashboardViewModelServices;
struct CreateProjectFromTemplateRequest;
struct CreateProjectFromDeviceRequest;
struct CreateProjectFromSceneResourceRequest;
class DashboardDeviceCatalogModel;

// The dashboard window's model of the project library: the recent projects and templates, the
// project actions the dashboard runs (import a package copy, move a project to the Trash), the one
// pending request to open a workspace window, and the queue of project packages the system asked
// the application to open. Main thread only; blocking work runs on worker threads and its results
// come back on the main thread, dropped when the model is gone. Every property notifies its signal
// only when its value changes.
class DashboardViewModel : public QObject {
    Q_OBJECT

public:
    // The most recent projects listed.
    static constexpr int kRecentProjectLimit = 50;

    struct Phase {
        enum class Kind { idle, loading, loaded, failed };
        Kind kind = Kind::idle;
        // The load's failure code; meaningful only when `kind` is failed.
        DashboardContentError::Code failureCode = DashboardContentError::Code::resourceUnavailable;

        static Phase idle() { return {Kind::idle, {}}; }
        static Phase loading() { return {Kind::loading, {}}; }
        static Phase loaded() { return {Kind::loaded, {}}; }
        static Phase failed(DashboardContentError::Code code) { return {Kind::failed, code}; }
        friend bool operator==(const Phase& lhs, const Phase& rhs) {
            return lhs.kind == rhs.kind &&
                   (lhs.kind != Kind::failed || lhs.failureCode == rhs.failureCode);
        }
    };

    enum class ProjectAction { create, importCopy, moveToTrash };

    struct ProjectActionState {
        enum class Kind { idle, running, failed };
        Kind kind = Kind::idle;
        // Meaningful when running or failed.
        ProjectAction action = ProjectAction::create;
        // Present exactly when failed.
        std::optional<scene::ProjectOperationFailure> failure;

        static ProjectActionState idle() { return {}; }
        static ProjectActionState running(ProjectAction action) {
            return {Kind::running, action, std::nullopt};
        }
        static ProjectActionState failed(ProjectAction action,
                                         scene::ProjectOperationFailure failure) {
            return {Kind::failed, action, std::move(failure)};
        }
        bool isRunning() const { return kind == Kind::running; }
        friend bool operator==(const ProjectActionState& lhs, const ProjectActionState& rhs) {
            return lhs.kind == rhs.kind && (lhs.kind == Kind::idle || lhs.action == rhs.action) &&
                   lhs.failure == rhs.failure;
        }
    };

    explicit DashboardViewModel(DashboardViewModelServices services, QObject* parent = nullptr);
    ~DashboardViewModel() override;

    const Phase& phase() const { return phase_; }
    // At most 50, in the order the load delivered them (created or imported projects first).
    const std::vector<DashboardProjectSummary>& recentProjects() const { return recentProjects_; }
    const std::vector<DashboardTemplateSummary>& templates() const { return templates_; }
    const std::vector<DashboardContentWarning>& warnings() const { return warnings_; }
    // A "template_catalog_unavailable" warning, or "resource_integrity_failed" about
    // "mirel.templates".
    bool hasTemplateCatalogFailure() const;

    const ProjectActionState& projectActionState() const { return projectActionState_; }
    // The views return a shown failure to idle.
    void setProjectActionState(ProjectActionState state);

    // The project whose deletion the user is asked to confirm.
    const std::optional<DashboardProjectSummary>& pendingDeletion() const {
        return pendingDeletion_;
    }
    void setPendingDeletion(std::optional<DashboardProjectSummary> summary);

    // The one project a workspace window is to be opened for; setting it asks the root view to
    // open it. Cleared only by consumePendingWorkspaceRequest().
    const std::optional<scene::OpenLibraryProjectRequest>& pendingWorkspaceRequest() const {
        return pendingWorkspaceRequest_;
    }
    void setPendingWorkspaceRequest(std::optional<scene::OpenLibraryProjectRequest> request);
    // The pending request, if any, cleared on the way out.
    std::optional<scene::OpenLibraryProjectRequest> consumePendingWorkspaceRequest();

    // The template whose new project is being named; empty until the template flow sets it.
    const std::optional<DashboardTemplateSummary>& pendingCreationTemplate() const {
        return pendingCreationTemplate_;
    }
    void setPendingCreationTemplate(std::optional<DashboardTemplateSummary> summary);

    // Project packages waiting to be imported and opened, oldest first, in standardised form.
    const std::vector<std::filesystem::path>& pendingProjectPackageURLs() const {
        return pendingProjectPackageURLs_;
    }
    // Appends each standardised location that is neither queued nor earlier in the batch.
    void enqueueProjectPackageOpenRequests(const std::vector<std::filesystem::path>& locations);
    // Removes and returns the first queued location; none on an empty queue.
    std::optional<std::filesystem::path> consumeNextProjectPackageOpenRequest();
    void discardProjectPackageOpenRequests();

    // False while a workspace request is pending or a project action runs: then every project
    // action does nothing. The dashboard's own open and delete buttons check it too.
    bool canStartProjectAction() const;

    // The dashboard's device catalog model, when the composition root gave one.
    DashboardDeviceCatalogModel* deviceCatalog() const;

    // Creates a project (gated) and, on success, makes it the pending workspace request.
    void createProject(const CreateProjectFromTemplateRequest& request);
    void createProject(const CreateProjectFromDeviceRequest& request);
    void createProject(const CreateProjectFromSceneResourceRequest& request,
                       std::optional<std::string> primaryDeviceID);
    // Asks for the naming step of a listed template (gated): closes any device or composition
    // creation and sets the pending creation template.
    void requestCreation(const DashboardTemplateSummary& summary);

    // Loads the recent projects and the templates. `finished` runs on the main thread when this
    // load has ended, whether its result was published or superseded by a newer load or edit;
    // it is dropped with the model. A stop request cancels the load, which then restores the phase.
    void reload(std::function<void()> finished = {}, std::stop_token stop = {});
    // Imports a copy of the package (gated): opened with `opensWorkspace`, else listed by a reload.
    // A library project's own package is not copied: it becomes the pending workspace request.
    void importProject(const std::filesystem::path& packageURL, bool opensWorkspace);
    // Moves a project to the Trash (gated); on success drops it from the list and reloads.
    void removeProject(const scene::MoveProjectToTrashRequest& request);
    // Moves the pending deletion to the Trash (gated); does nothing without one.
    void confirmDeletion();
    // Drops a project from the list without touching the disk (not gated).
    void removeUnavailableProject(const std::string& projectID);

    // "internal_error" "Mirel could not complete the project operation.": the failure shown for an
    // error that is not a project failure.
    static const scene::ProjectOperationFailure& internalFailure();

Q_SIGNALS:
    void phaseChanged();
    void recentProjectsChanged();
    void templatesChanged();
    void warningsChanged();
    void projectActionStateChanged();
    void pendingDeletionChanged();
    void pendingWorkspaceRequestChanged();
    void pendingCreationTemplateChanged();
    void pendingProjectPackageURLsChanged();

private:
    struct ActionTask {
        std::uint64_t id = 0;
        std::stop_source stop;
    };

    // Runs a project action that creates or imports a project: the shared path of every creation
    // and of the import. `operation` runs on a worker thread.
    void startProjectAction(ProjectAction action, bool opensWorkspace,
                            std::optional<std::string> primaryDeviceID,
                            std::optional<std::string> sourceTemplateID,
                            std::optional<std::string> sourceSceneResourceID,
                            std::function<scene::ProjectCreationResult(std::stop_token)> operation);
    // Merges a created or imported project into the list, first.
    void apply(const scene::ProjectCreationResult& result,
               const std::optional<std::string>& primaryDeviceID,
               const std::optional<std::string>& sourceTemplateID,
               const std::optional<std::string>& sourceSceneResourceID);
    // Ends a failed project action: cancellations return to idle, project failures are shown,
    // anything else shows the internal failure.
    void finishFailedAction(ProjectAction action, const std::exception_ptr& failure);
    ActionTask& beginActionTask();
    void endActionTask(std::uint64_t taskID);
    void restorePhaseAfterCancellation();
    void removeListedProject(const std::string& projectID);

    void setPhase(Phase phase);
    void setRecentProjects(std::vector<DashboardProjectSummary> projects);
    void setTemplates(std::vector<DashboardTemplateSummary> templates);
    void setWarnings(std::vector<DashboardContentWarning> warnings);
    void setPendingProjectPackageURLs(std::vector<std::filesystem::path> locations);

    std::shared_ptr<const DashboardViewModelServices> services_;

    Phase phase_;
    std::vector<DashboardProjectSummary> recentProjects_;
    std::vector<DashboardTemplateSummary> templates_;
    std::vector<DashboardContentWarning> warnings_;
    ProjectActionState projectActionState_;
    std::optional<DashboardProjectSummary> pendingDeletion_;
    std::optional<scene::OpenLibraryProjectRequest> pendingWorkspaceRequest_;
    std::vector<std::filesystem::path> pendingProjectPackageURLs_;
    std::optional<DashboardTemplateSummary> pendingCreationTemplate_;

    std::optional<ActionTask> projectActionTask_;
    std::uint64_t lastActionTaskID_ = 0;
    // Raised by every load and every edit of the project list: a load whose generation has moved
    // on publishes nothing.
    std::uint64_t contentGeneration_ = 0;
    // Last, so that it is destroyed first: the model's work reaches catalogs and the repository,
    // which its owner destroys after the model.
    support::BackgroundWorkGroup backgroundWork_;
};

}  // namespace mirel::dashboard
