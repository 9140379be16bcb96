/*
 * Holds the state the dashboard shows and runs its loads and project actions in the background.
 * Background closures work on copies and the shared services; their completions write the results
 * back through setters that emit signals. Two counters decide what a completion may still touch:
 * the content generation lets a newer change discard an older load, and the task ID keeps an old
 * action from clearing a newer one's handle. Creating and importing share startProjectAction,
 * while removal has its own path that ends in a reload. An action starts only when none is running
 * and no workspace request waits to be consumed.
 */
#include "Mirel/Dashboard/DashboardViewModel.h"

#include <algorithm>
#include <utility>

#include "Mirel/Dashboard/DashboardRequestID.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::dashboard {

namespace {

using FailureCode = scene::ProjectOperationFailure::Code;

// The item ID by which a general integrity warning is recognised as one about the template
// catalog.
constexpr std::string_view kTemplateCatalogItem = "mirel.templates";

// "request_" and a new lower-case UUID: one per user action.
}  // namespace

// The services are held by a shared pointer to const, so each background closure can copy it and
// keep the bundle alive without reaching through this object.
DashboardViewModel::DashboardViewModel(DashboardViewModelServices services, QObject* parent)
    : QObject(parent),
      services_(std::make_shared<const DashboardViewModelServices>(std::move(services))) {}

DashboardViewModel::~DashboardViewModel() {
    // A running action ends early; the work still running is waited for by backgroundWork_.
    if (projectActionTask_)
        projectActionTask_->stop.request_stop();
}

const scene::ProjectOperationFailure& DashboardViewModel::internalFailure() {
    static const scene::ProjectOperationFailure failure(
        FailureCode::internalError, "Mirel could not complete the project operation.",
        /*retryable=*/true, /*projectUnchanged=*/true, std::nullopt, "Retry the operation.");
    return failure;
}

// Two warnings count: the one that names the catalog as unavailable, and an integrity warning
// whose item is the catalog itself. An integrity warning about another item does not.
bool DashboardViewModel::hasTemplateCatalogFailure() const {
    return std::any_of(warnings_.begin(), warnings_.end(), [](const DashboardContentWarning& w) {
        return w.code == DashboardContentWarningCode::templateCatalogUnavailable ||
               (w.code == DashboardContentWarningCode::resourceIntegrityFailed &&
                w.itemID == kTemplateCatalogItem);
    });
}

// A workspace request that has not been consumed blocks new actions just as a running action does.
// Whoever handles the request must therefore take it with consumePendingWorkspaceRequest, or
// creating, importing and removing stay without effect.
bool DashboardViewModel::canStartProjectAction() const {
    return !pendingWorkspaceRequest_ && !projectActionState_.isRunning();
}

// Setters: publish only a changed value.

void DashboardViewModel::setPhase(Phase phase) {
    if (phase_ == phase) {
        return;
    }
    // The value is stored before the signal goes out, so a directly connected slot already reads
    // the new one. The other setters keep this order.
    phase_ = phase;
    Q_EMIT phaseChanged();
}

void DashboardViewModel::setRecentProjects(std::vector<DashboardProjectSummary> projects) {
    // Cut before the comparison, so lists that differ only beyond the limit cause no signal. apply
    // may pass one project more than the limit; the last one then drops off here.
    if (projects.size() > static_cast<std::size_t>(kRecentProjectLimit)) {
        projects.resize(kRecentProjectLimit);
    }
    if (recentProjects_ == projects) {
        return;
    }
    recentProjects_ = std::move(projects);
    Q_EMIT recentProjectsChanged();
}

void DashboardViewModel::setTemplates(std::vector<DashboardTemplateSummary> templates) {
    if (templates_ == templates) {
        return;
    }
    templates_ = std::move(templates);
    Q_EMIT templatesChanged();
}

void DashboardViewModel::setWarnings(std::vector<DashboardContentWarning> warnings) {
    if (warnings_ == warnings) {
        return;
    }
    warnings_ = std::move(warnings);
    Q_EMIT warningsChanged();
}

void DashboardViewModel::setProjectActionState(ProjectActionState state) {
    if (projectActionState_ == state) {
        return;
    }
    projectActionState_ = std::move(state);
    Q_EMIT projectActionStateChanged();
}

void DashboardViewModel::setPendingDeletion(std::optional<DashboardProjectSummary> summary) {
    if (pendingDeletion_ == summary) {
        return;
    }
    pendingDeletion_ = std::move(summary);
    Q_EMIT pendingDeletionChanged();
}

void DashboardViewModel::setPendingWorkspaceRequest(
    std::optional<scene::OpenLibraryProjectRequest> request) {
    if (pendingWorkspaceRequest_ == request) {
        return;
    }
    pendingWorkspaceRequest_ = std::move(request);
    Q_EMIT pendingWorkspaceRequestChanged();
}

std::optional<scene::OpenLibraryProjectRequest>
DashboardViewModel::consumePendingWorkspaceRequest() {
    // Copied first, because the setter clears the member. Clearing it also lifts the block on new
    // project actions.
    std::optional<scene::OpenLibraryProjectRequest> request = pendingWorkspaceRequest_;
    setPendingWorkspaceRequest(std::nullopt);
    return request;
}

void DashboardViewModel::setPendingCreationTemplate(
    std::optional<DashboardTemplateSummary> summary) {
    if (pendingCreationTemplate_ == summary) {
        return;
    }
    pendingCreationTemplate_ = std::move(summary);
    Q_EMIT pendingCreationTemplateChanged();
}

void DashboardViewModel::setPendingProjectPackageURLs(
    std::vector<std::filesystem::path> locations) {
    if (pendingProjectPackageURLs_ == locations) {
        return;
    }
    pendingProjectPackageURLs_ = std::move(locations);
    Q_EMIT pendingProjectPackageURLsChanged();
}

// The package queue.

void DashboardViewModel::enqueueProjectPackageOpenRequests(
    const std::vector<std::filesystem::path>& locations) {
    // The additions are collected in a copy and published once, so a batch causes at most one
    // signal, and none when every location was already queued.
    std::vector<std::filesystem::path> queue = pendingProjectPackageURLs_;
    for (const std::filesystem::path& location : locations) {
        std::filesystem::path standardized =
            repository::ProjectLibraryLayout::standardized(location);
        // Searching the growing copy catches repeats within the batch as well as those queued
        // earlier. Paths are compared in standardized form, so two spellings that standardize
        // alike are queued once.
        if (std::find(queue.begin(), queue.end(), standardized) == queue.end()) {
            queue.push_back(std::move(standardized));
        }
    }
    setPendingProjectPackageURLs(std::move(queue));
}

std::optional<std::filesystem::path> DashboardViewModel::consumeNextProjectPackageOpenRequest() {
    if (pendingProjectPackageURLs_.empty()) {
        return std::nullopt;
    }
    // Works on a copy so that the setter sees a difference and emits; changing the member in place
    // would make the two lists equal. Packages leave in the order they came.
    std::vector<std::filesystem::path> queue = pendingProjectPackageURLs_;
    std::filesystem::path first = std::move(queue.front());
    queue.erase(queue.begin());
    setPendingProjectPackageURLs(std::move(queue));
    return first;
}

void DashboardViewModel::discardProjectPackageOpenRequests() {
    setPendingProjectPackageURLs({});
}

// Loading.

void DashboardViewModel::reload(std::function<void()> finished, std::stop_token stop) {
    // Each load remembers the generation it started with. If a load takes 5 and a project is then
    // created or removed, the counter becomes 6 and the load's result is ignored, so an older
    // listing cannot overwrite the newer change.
    const std::uint64_t generation = ++contentGeneration_;
    setPhase(Phase::loading());
    const auto services = services_;
    support::runInBackground(
        this, backgroundWork_.wrap([services, stop] {
            return services->loadContent.execute({kRecentProjectLimit}, stop);
        }),
        [this, generation, stop,
         finished = std::move(finished)](support::Outcome<DashboardContentResult> outcome) {
            // A stale completion changes neither the lists nor the phase; they belong to whatever
            // raised the counter.
            if (generation == contentGeneration_) {
                if (outcome.succeeded()) {
                    // The load can finish normally although a stop was requested. Its content is
                    // then dropped and the lists stay as they were.
                    if (stop.stop_requested()) {
                        restorePhaseAfterCancellation();
                    } else {
                        DashboardContentResult& result = outcome.get();
                        setRecentProjects(std::move(result.recentProjects));
                        setTemplates(std::move(result.templates));
                        setWarnings(std::move(result.warnings));
                        // Set after the three lists, so an observer that reacts to the loaded
                        // phase finds the new content in place.
                        setPhase(Phase::loaded());
                        support::PerformanceTrace::mark("dashboard.content.loaded");
                    }
                } else if (const std::optional<DashboardContentError> shown =
                               support::presentedFailure(
                                   outcome.failure(),
                                   LoadDashboardContentUseCase::unavailableError())) {
                    setPhase(Phase::failed(shown->code));
                } else {
                    restorePhaseAfterCancellation();
                }
            }
            // Called for stale, failed and cancelled loads too. removeProject relies on this to
            // end its task, whatever became of the reload.
            if (finished) {
                finished();
            }
        });
}

// The phase before the load is not stored, so it is inferred from the content still held: any
// project or template gives loaded, neither gives idle.
void DashboardViewModel::restorePhaseAfterCancellation() {
    setPhase(!recentProjects_.empty() || !templates_.empty() ? Phase::loaded() : Phase::idle());
}

// Project actions.

DashboardViewModel::ActionTask& DashboardViewModel::beginActionTask() {
    // A task can still be held although a new action is allowed: after a removal the state is
    // already idle while the follow-up reload runs. Stopping the old task cancels that reload.
    if (projectActionTask_) {
        projectActionTask_->stop.request_stop();
    }
    // The returned reference points into the optional and dies with the next replacement or reset,
    // so callers copy the ID and the stop token straight away.
    projectActionTask_ = ActionTask{++lastActionTaskID_, std::stop_source()};
    return *projectActionTask_;
}

void DashboardViewModel::endActionTask(std::uint64_t taskID) {
    // A newer action may have replaced the handle meanwhile; it keeps its own.
    if (projectActionTask_ && projectActionTask_->id == taskID) {
        projectActionTask_.reset();
    }
}

// Leaves the running state in either case. When there is nothing to present, the action ends as
// idle, with no error shown.
void DashboardViewModel::finishFailedAction(ProjectAction action,
                                            const std::exception_ptr& failure) {
    if (const std::optional<scene::ProjectOperationFailure> shown =
            support::presentedFailure(failure, internalFailure())) {
        setProjectActionState(ProjectActionState::failed(action, *shown));
    } else {
        setProjectActionState(ProjectActionState::idle());
    }
}

// Runs an operation that yields a project and publishes its outcome. Callers must check
// canStartProjectAction first, since nothing here refuses a second action and beginActionTask
// would stop the current one. The operation gets only the stop token and what it captured; the
// device, template and scene resource IDs go around it to the completion, where they label the new
// card.
void DashboardViewModel::startProjectAction(
    ProjectAction action, bool opensWorkspace, std::optional<std::string> primaryDeviceID,
    std::optional<std::string> sourceTemplateID, std::optional<std::string> sourceSceneResourceID,
    std::function<scene::ProjectCreationResult(std::stop_token)> operation) {
    ActionTask& task = beginActionTask();
    const std::uint64_t taskID = task.id;
    const std::stop_token stop = task.stop.get_token();
    setProjectActionState(ProjectActionState::running(action));
    support::runInBackground(
        this,
        backgroundWork_.wrap([operation = std::move(operation), stop] { return operation(stop); }),
        [this, taskID, action, opensWorkspace, primaryDeviceID = std::move(primaryDeviceID),
         sourceTemplateID = std::move(sourceTemplateID),
         sourceSceneResourceID = std::move(sourceSceneResourceID)](
            support::Outcome<scene::ProjectCreationResult> outcome) {
            if (outcome.succeeded()) {
                const scene::ProjectCreationResult& result = outcome.get();
                // Decided before opensWorkspace is looked at, so a package already in the library
                // opens in either case.
                if (action == ProjectAction::importCopy && !result.createdNewCopy) {
                    // A package of the library, chosen by its path: nothing was made, and it
                    // opens as its card opens it (for viewing where the library cannot be
                    // written), at whatever revision is stored then, since a workspace or the
                    // agent may change it after this read; its card stays as the library lists it.
                    setPendingWorkspaceRequest(
                        scene::OpenLibraryProjectRequest{result.summary.id, std::nullopt});
                    setProjectActionState(ProjectActionState::idle());
                    endActionTask(taskID);
                    return;
                }
                // The card is listed before the workspace request is published, so the list
                // already holds the project when that signal arrives.
                apply(result, primaryDeviceID, sourceTemplateID, sourceSceneResourceID);
                if (opensWorkspace) {
                    // Asks for exactly the revision just stored, unlike the request above, which
                    // leaves the revision open.
                    setPendingWorkspaceRequest(scene::OpenLibraryProjectRequest{
                        result.summary.id, result.summary.revision});
                } else {
                    // A separate reload, started after this step has finished.
                    support::postToMainThread(this, [this] { reload(); });
                }
                // Comes after the workspace request is set, so canStartProjectAction stays false
                // throughout: first because the action runs, then because the request waits. The
                // other order would leave a moment in which another action could start.
                setProjectActionState(ProjectActionState::idle());
            } else {
                finishFailedAction(action, outcome.failure());
            }
            endActionTask(taskID);
        });
}

// Puts the new project at the front of the list without waiting for a load. An older entry with
// the same ID is left out, so no project appears twice: with A, B, C listed, a result for B gives
// the new B, then A, C.
void DashboardViewModel::apply(const scene::ProjectCreationResult& result,
                               const std::optional<std::string>& primaryDeviceID,
                               const std::optional<std::string>& sourceTemplateID,
                               const std::optional<std::string>& sourceSceneResourceID) {
    ++contentGeneration_;  // a load still under way is discarded
    DashboardProjectSummary summary;
    summary.id = result.summary.id;
    summary.name = result.summary.name;
    summary.revision = result.summary.revision;
    summary.updatedAt = result.summary.updatedAt;
    summary.canvasWidth = static_cast<double>(result.summary.canvasWidth);
    summary.canvasHeight = static_cast<double>(result.summary.canvasHeight);
    summary.primaryDeviceID = primaryDeviceID;
    summary.sourceTemplateID = sourceTemplateID;
    summary.sourceSceneResourceID = sourceSceneResourceID;

    std::vector<DashboardProjectSummary> projects;
    projects.reserve(recentProjects_.size() + 1);
    projects.push_back(std::move(summary));
    for (const DashboardProjectSummary& listed : recentProjects_) {
        if (listed.id != result.summary.id) {
            projects.push_back(listed);
        }
    }
    setRecentProjects(std::move(projects));
    // A load that was under way has just been made stale and will no longer end the loading phase,
    // so that is done here. A failed phase stays, as one added card does not replace the content
    // that failed to load.
    if (phase_.kind == Phase::Kind::idle || phase_.kind == Phase::Kind::loading) {
        setPhase(Phase::loaded());
    }
}

// Does nothing while another action runs or a workspace request waits; the package is not queued
// for later. The IDs passed on are empty because an imported copy is not tied to a device,
// template or scene resource here.
void DashboardViewModel::importProject(const std::filesystem::path& packageURL,
                                       bool opensWorkspace) {
    if (!canStartProjectAction()) {
        return;
    }
    const auto services = services_;
    const std::filesystem::path location =
        repository::ProjectLibraryLayout::standardized(packageURL);
    startProjectAction(ProjectAction::importCopy, opensWorkspace, std::nullopt, std::nullopt,
                       std::nullopt, [services, location](std::stop_token stop) {
                           // A package of the library is opened by the card's own request, with
                           // nothing preflighted, fetched or installed first, so it opens wherever
                           // (and whenever, offline too) its card opens it.
                           if (services->library != nullptr) {
                               // The lookup below takes no stop token, so a stop is checked just
                               // before it.
                               support::throwIfCancelled(stop);
                               if (std::optional<std::string> projectID =
                                       services->library->libraryProjectIDOfPackage(location)) {
                                   // Only the ID and the two flags are filled in. The completion
                                   // sees createdNewCopy as false and reads nothing but the ID, so
                                   // the other summary fields can keep their defaults.
                                   scene::ProjectCreationResult inPlace;
                                   inPlace.summary.id = std::move(*projectID);
                                   inPlace.changed = false;
                                   inPlace.createdNewCopy = false;
                                   return inPlace;
                               }
                           }
                           scene::ImportMirelProjectCopyRequest request;
                           request.sourceURL = repository::FileURL::fileURLText(location, true);
                           // Made inside the operation, so a package opened in place uses up no
                           // request ID.
                           request.requestID = newDashboardRequestID();
                           return services->importProjectCopy.execute(request, stop);
                       });
}

DashboardDeviceCatalogModel* DashboardViewModel::deviceCatalog() const {
    return services_->deviceCatalog;
}

void DashboardViewModel::createProject(const CreateProjectFromTemplateRequest& request) {
    if (!canStartProjectAction()) {
        return;
    }
    const auto services = services_;
    startProjectAction(ProjectAction::create, true, std::nullopt, request.templateID, std::nullopt,
                       [services, request](std::stop_token stop) {
                           // Tested inside the operation and not before the start, so a service
                           // that is not there ends as a failed create action through the same
                           // path as other failures.
                           if (!services->createFromTemplate) {
                               throw internalFailure();
                           }
                           return services->createFromTemplate->execute(request, stop).project;
                       });
}

// The device ID of the request also becomes the primary device on the new card.
void DashboardViewModel::createProject(const CreateProjectFromDeviceRequest& request) {
    if (!canStartProjectAction()) {
        return;
    }
    const auto services = services_;
    startProjectAction(ProjectAction::create, true, request.deviceID, std::nullopt, std::nullopt,
                       [services, request](std::stop_token stop) {
                           if (!services->createFromDevice) {
                               throw internalFailure();
                           }
                           return services->createFromDevice->execute(request, stop).project;
                       });
}

// The primary device is a separate argument that goes only to the card; the operation sees the
// request alone.
void DashboardViewModel::createProject(const CreateProjectFromSceneResourceRequest& request,
                                       std::optional<std::string> primaryDeviceID) {
    if (!canStartProjectAction()) {
        return;
    }
    const auto services = services_;
    startProjectAction(ProjectAction::create, true, std::move(primaryDeviceID), std::nullopt,
                       request.resourceID, [services, request](std::stop_token stop) {
                           if (!services->createFromSceneResource) {
                               throw internalFailure();
                           }
                           return services->createFromSceneResource->execute(request, stop).project;
                       });
}

// Creates nothing yet: it only records the template as pending, and createProject does the work
// later. A template that is no longer listed, for instance after a reload, is ignored. The match
// is by ID alone, and the summary passed in is the one kept.
void DashboardViewModel::requestCreation(const DashboardTemplateSummary& summary) {
    if (!canStartProjectAction()) {
        return;
    }
    const bool listed = std::any_of(templates_.begin(), templates_.end(),
                                    [&](const DashboardTemplateSummary& listedTemplate) {
                                        return listedTemplate.id == summary.id;
                                    });
    if (!listed) {
        return;
    }
    // Dismissed before the template becomes pending, so observers of the template signal do not
    // meet both creations at once.
    if (services_->deviceCatalog != nullptr) {
        services_->deviceCatalog->dismissCreation();
    }
    setPendingCreationTemplate(summary);
}

// Runs apart from startProjectAction because its result is a deletion, not a project. On success
// the card goes at once and a reload follows; on failure the list stays untouched and only the
// action state changes.
void DashboardViewModel::removeProject(const scene::MoveProjectToTrashRequest& request) {
    if (!canStartProjectAction()) {
        return;
    }
    ActionTask& task = beginActionTask();
    const std::uint64_t taskID = task.id;
    const std::stop_token stop = task.stop.get_token();
    setProjectActionState(ProjectActionState::running(ProjectAction::moveToTrash));
    const auto services = services_;
    support::runInBackground(
        this, backgroundWork_.wrap([services, request, stop] {
            return services->moveProjectToTrash.execute(request, stop);
        }),
        [this, taskID, stop,
         projectID = request.projectID](support::Outcome<scene::ProjectDeletionResult> outcome) {
            if (!outcome.succeeded()) {
                finishFailedAction(ProjectAction::moveToTrash, outcome.failure());
                endActionTask(taskID);
                return;
            }
            // Also raises the content generation, so a load begun before the deletion cannot bring
            // the card back.
            removeListedProject(projectID);
            // New actions are allowed from here on, although the task lives until the reload below
            // has finished.
            setProjectActionState(ProjectActionState::idle());
            // The reload belongs to this action: a newer action cancels it with the task.
            reload([this, taskID] { endActionTask(taskID); }, stop);
        });
}

// While another action runs, the confirmation has no effect and the pending deletion stays, so it
// can be confirmed again afterwards.
void DashboardViewModel::confirmDeletion() {
    if (!canStartProjectAction() || !pendingDeletion_) {
        return;
    }
    // Copied before the pending value is cleared. The request carries the revision from that
    // summary, which is the one the user confirmed, even if the list has changed since.
    const DashboardProjectSummary summary = *pendingDeletion_;
    setPendingDeletion(std::nullopt);
    removeProject({summary.id, summary.revision, newDashboardRequestID()});
}

// Only takes the card off the list: no project is moved to the trash, no reload follows, and it
// works while an action is running.
void DashboardViewModel::removeUnavailableProject(const std::string& projectID) {
    removeListedProject(projectID);
}

void DashboardViewModel::removeListedProject(const std::string& projectID) {
    // Raised even when the ID is not listed, so a load under way is discarded in that case too,
    // while the unchanged list emits no signal.
    ++contentGeneration_;
    std::vector<DashboardProjectSummary> projects;
    projects.reserve(recentProjects_.size());
    for (const DashboardProjectSummary& listed : recentProjects_) {
        if (listed.id != projectID) {
            projects.push_back(listed);
        }
    }
    setRecentProjects(std::move(projects));
}

}  // namespace mirel::dashboard
