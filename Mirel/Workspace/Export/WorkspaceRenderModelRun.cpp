// Runs an export: the submission, the job's observation and how it ends.

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModelSupport.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using render::RenderOutputJobPhaseV2;
using render::RenderOutputJobStateV2;
using scene::ProjectOperationFailure;

using render_model_support::recordableFailure;
using render_model_support::text;
using render_model_support::unmappedFailure;

// Runs one export from start to endExport as a chain of asynchronous steps: recheck the media,
// register the destination, submit the job, poll its status and publish the result. Each step
// passes on the same task handle, which carries cancellation and tells endExport whether the
// export has already been closed. Callbacks return to the model, which holds the progress, phase
// and ids shown meanwhile. A failure is recorded before endExport, since the notification is named
// after ids that endExport clears.
ProjectOperationFailure WorkspaceRenderModel::workspaceBusyFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict,
                                   text("workspace.export.workspaceBusy"), true, true, std::nullopt,
                                   text("workspace.export.workspaceBusyAction"));
}

// Prefers the job id, then the request id. An export that fails before its job is accepted is
// therefore still named by its request, and "unknown" remains for a call made with neither set.
std::string WorkspaceRenderModel::notificationJobID() const {
    if (activeJobID_) {
        return *activeJobID_;
    }
    if (activeRequestID_) {
        return *activeRequestID_;
    }
    return "unknown";
}

// Expects the overwrite question to be settled by the caller. It sets the visible state at once,
// then leaves the work to a later callback, so isRendering_ already turns away a second start.
void WorkspaceRenderModel::start(const PendingExport& pending, bool allowsOverwrite) {
    if (isRendering_) {
        return;
    }
    // Checked again although chooseDestination did so, because the workspace may have become busy
    // while a panel was open.
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    assign(isRendering_, true);
    assign(isExportPresented_, true);
    // A result left from an earlier export would make endExport keep the export presented even if
    // this one fails or is cancelled.
    assign(completedExport_, std::optional<CompletedExport>());
    assign(failure_, std::optional<ProjectOperationFailure>());
    assign(progress_, 0.0);
    assign(phase_, RenderOutputJobPhaseV2::preparing);
    std::string requestID = "request_render_" + support::makeLowercaseUUIDString();
    // Revision and duration are read once here and handed through the chain. The revision goes out
    // as expectedRevision, and the duration ends up in the completed export, so later edits do not
    // alter either value.
    const std::int64_t revision = currentRevision();
    const double duration = canvasDuration();
    assign(activeRequestID_, std::optional(requestID));
    auto task = std::make_shared<WorkspaceRenderTask>();
    assignTask(activeTask_, task);
    auto run = [this, task, pending, revision, requestID, allowsOverwrite, duration] {
        // The task can be cancelled between start and this call, while the event loop or the media
        // recheck is pending.
        if (task->isCancelled()) {
            endExport(task);
            return;
        }
        // A copy found missing or changed just now is refused in words, before any job exists.
        if (const auto missing = missingProjectMedia()) {
            recordExportFailure(missingProjectMediaFailure(*missing));
            endExport(task);
            return;
        }
        runExport(task, pending, revision, requestID, allowsOverwrite, duration);
    };
    // Without a media check the run still waits for the event loop, so start returns before any of
    // it executes in this case.
    if (mediaCheck_ == nullptr) {
        QTimer::singleShot(0, this, std::move(run));
        return;
    }
    // The copies are looked at again first (unchanged ones are not read again): a change the
    // watch has not reported yet is not exported either.
    // The check may outlive this model (it is the workspace's): a model gone by then runs nothing.
    mediaCheck_->recheck([self = QPointer<WorkspaceRenderModel>(this), run = std::move(run)] {
        if (self) {
            run();
        }
    });
}

ProjectOperationFailure WorkspaceRenderModel::missingProjectMediaFailure(
    const MissingProjectMedia& missing) {
    using Kind = MissingProjectMedia::Kind;
    switch (missing.kind) {
        case Kind::screen:
            return render::RenderProjectMediaVerification::screenMediaFailure();
        case Kind::background:
            return render::RenderProjectMediaVerification::backgroundMediaFailure();
        case Kind::environment:
            return render::RenderProjectMediaVerification::environmentImageFailure();
        // Audio leaves the switch and takes the failure returned after it, as would a value
        // outside the enumeration.
        case Kind::audio:
            break;
    }
    return render::SceneAudioRenderPlan::sourceFailure();
}

// Builds the definition first, so that an unusable setting ends the export before the destination
// is registered. Registration runs in the background, and its string result is what the job
// request carries in place of the path.
void WorkspaceRenderModel::runExport(const WorkspaceRenderTaskHandle& task, PendingExport pending,
                                     std::int64_t revision, std::string requestID,
                                     bool allowsOverwrite, double duration) {
    render::RenderOutputDefinitionV2 definition;
    try {
        definition = render::RenderOutputDefinitionV2::fromLegacy(
            outputKind(pending.mode), pending.stillTime, pending.settings);
    } catch (...) {
        if (auto failure = unmappedFailure(std::current_exception())) {
            recordExportFailure(*failure);
        }
        endExport(task);
        return;
    }
    auto registerDestination = dependencies_.registerDestination;
    const std::filesystem::path destination = pending.destinationURL;
    support::runInBackground(this, work_.wrap([registerDestination, destination] {
        // An empty callable is reported by throwing in the background function, so it arrives as a
        // failed outcome and is handled like any other registration failure.
        if (!registerDestination) {
            throw ProjectOperationFailure(ProjectOperationFailure::Code::permissionDenied,
                                          "The selected output destination is unavailable.", true,
                                          true, std::nullopt,
                                          "Choose the output destination again.");
        }
        return registerDestination(destination);
    }),
                             [this, task, definition, revision, requestID, allowsOverwrite,
                              duration](support::Outcome<std::string> outcome) {
                                 if (!outcome.succeeded()) {
                                     if (auto failure = unmappedFailure(outcome.failure())) {
                                         recordExportFailure(*failure);
                                     }
                                     endExport(task);
                                     return;
                                 }
                                 // No job has been submitted yet, so a cancellation noticed here
                                 // needs no cancel request and only closes the export.
                                 if (task->isCancelled()) {
                                     endExport(task);
                                     return;
                                 }
                                 render::SubmitRenderOutputRequest request;
                                 request.projectID = workspace_.projectID;
                                 request.expectedRevision = revision;
                                 request.requestID = requestID;
                                 request.definition = definition;
                                 // allowsOverwrite travels with the registered destination. It is
                                 // true only if the caller of start said so; destinationChosen
                                 // passes true when the save panel itself confirmed replacing the
                                 // file.
                                 request.destination =
                                     render::RenderOutputDestinationIntentV2::authorized(
                                         outcome.get(), allowsOverwrite);
                                 submitExport(task, std::move(request), duration);
                             });
}

// Once submission succeeds a job exists outside this model, so from here on a cancellation may
// have to reach that job and not just the task.
void WorkspaceRenderModel::submitExport(const WorkspaceRenderTaskHandle& task,
                                        render::SubmitRenderOutputRequest request,
                                        double duration) {
    auto submit = dependencies_.submit;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([submit, request, stop] { return submit(request, stop); }),
        [this, task, duration](support::Outcome<render::RenderOutputJobAcceptedV2> outcome) {
            if (!outcome.succeeded()) {
                if (auto failure = recordableFailure(outcome.failure())) {
                    recordExportFailure(*failure);
                }
                endExport(task);
                return;
            }
            const std::string jobID = outcome.get().jobID;
            if (task->isCancelled()) {
                // Cancelled while the submission was under way: the job the coordinator accepted
                // meanwhile is asked to stop too, so that no output appears after a cancel.
                auto cancel = dependencies_.cancel;
                const render::CancelRenderOutputJobRequest request{
                    workspace_.projectID, jobID,
                    "request_cancel_render_" + support::makeLowercaseUUIDString()};
                // The export is closed only after the cancel request has been answered, whether it
                // succeeded or not. Until then this path leaves isRendering_ set, and start
                // refuses a new export.
                support::runInBackground(
                    this, work_.wrap([cancel, request] { return cancel(request); }),
                    [this, task](support::Outcome<render::CancelRenderOutputJobResult>) {
                        endExport(task);
                    });
                return;
            }
            // Set before polling begins, so that notifications from now on use the job id instead
            // of the request id.
            assign(activeJobID_, std::optional(jobID));
            pollJob(task, jobID, duration);
        });
}

// Asks for the status once and schedules the next call only after an answer of queued or running.
// Requests of one chain therefore do not overlap, and a slow answer stretches the interval. A
// failed status request ends the export and is not repeated.
void WorkspaceRenderModel::pollJob(const WorkspaceRenderTaskHandle& task, std::string jobID,
                                   double duration) {
    if (task->isCancelled()) {
        endExport(task);
        return;
    }
    auto status = dependencies_.status;
    const render::GetRenderOutputJobStatusRequest request{workspace_.projectID, jobID};
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([status, request, stop] { return status(request, stop); }),
        [this, task, jobID, duration](support::Outcome<render::RenderOutputJobStatusV2> outcome) {
            if (!outcome.succeeded()) {
                if (auto failure = recordableFailure(outcome.failure())) {
                    recordExportFailure(*failure);
                }
                endExport(task);
                return;
            }
            // Refers into outcome and is valid only during this callback, which is why
            // finishJobSuccess copies what it needs for its delayed step.
            const render::RenderOutputJobStatusV2& answer = outcome.get();
            // Progress and phase are published before the state is examined, so the last reported
            // values also show for a job that failed or was cancelled.
            assign(progress_, answer.progress);
            assign(phase_, answer.phase);
            switch (answer.state) {
                case RenderOutputJobStateV2::queued:
                case RenderOutputJobStateV2::running:
                    // With this as context, the pending poll is dropped if the model is destroyed
                    // during the interval.
                    QTimer::singleShot(
                        kPollInterval, Qt::PreciseTimer, this,
                        [this, task, jobID, duration] { pollJob(task, jobID, duration); });
                    return;
                case RenderOutputJobStateV2::succeeded:
                    finishJobSuccess(task, answer, duration);
                    return;
                case RenderOutputJobStateV2::failed:
                    // A failed job may come without a reason; internalFailure then stands in, so
                    // that a failure is recorded in either case.
                    recordExportFailure(answer.failure.value_or(internalFailure()));
                    endExport(task);
                    return;
                // A cancelled job is not a failure: nothing is recorded and no notification is
                // scheduled.
                case RenderOutputJobStateV2::cancelled:
                    endExport(task);
                    return;
            }
        });
}

// Accepts success only if the status brings an artifact, quality data and an output address that
// converts to a path. If one of them is missing, the export ends as an internal failure even
// though the job reported success.
void WorkspaceRenderModel::finishJobSuccess(const WorkspaceRenderTaskHandle& task,
                                            const render::RenderOutputJobStatusV2& status,
                                            double duration) {
    std::optional<std::filesystem::path> output;
    if (status.artifact) {
        output = render::RenderFileURL::toPath(status.artifact->outputURI);
    }
    if (!status.artifact || !status.quality || !output) {
        recordExportFailure(internalFailure());
        endExport(task);
        return;
    }
    assign(progress_, 1.0);
    assign(phase_, RenderOutputJobPhaseV2::succeeded);
    CompletedExport completed;
    completed.outputURL = *output;
    // The artifact's own size comes first. If it has none and the quality data says 4096, the
    // result shows 4096.
    completed.byteCount = status.artifact->byteCount.value_or(status.quality->byteCount);
    completed.itemCount = status.quality->itemCount;
    completed.definition = status.normalizedOutput.definition;
    completed.durationSeconds = duration;
    // Holds the finished progress on screen for kSuccessPause before the result replaces it. The
    // export still counts as running during the pause, and a cancellation in that time ends it
    // without a result or a notification.
    QTimer::singleShot(kSuccessPause, Qt::PreciseTimer, this, [this, task, completed] {
        if (task->isCancelled()) {
            endExport(task);
            return;
        }
        // Must be set before endExport, which closes the presentation when there is no completed
        // export.
        assign(completedExport_, std::optional(completed));
        recordExportCompleted(completed.outputURL);
        endExport(task);
    });
}

// The common end of every path in the chain. It acts once per task: finish marks the task at the
// end, and a later call with the same task returns at the top without disturbing the state.
void WorkspaceRenderModel::endExport(const WorkspaceRenderTaskHandle& task) {
    if (task->isFinished()) {
        return;
    }
    assign(isRendering_, false);
    // After a failure or a cancellation the presentation closes; after a success it stays open to
    // show the result.
    if (!completedExport_) {
        assign(isExportPresented_, false);
    }
    // Clears the field only if it still holds this task, so another task stored there is left in
    // place.
    if (activeTask_ == task) {
        assignTask(activeTask_, nullptr);
    }
    assign(activeRequestID_, std::optional<std::string>());
    assign(activeJobID_, std::optional<std::string>());
    task->finish();
}

// Has to run before endExport, while notificationJobID can still read the ids. Without a
// notification service the completed export is still shown in the model.
void WorkspaceRenderModel::recordExportCompleted(const std::filesystem::path& url) {
    if (notifications_ == nullptr) {
        return;
    }
    ScheduleSystemNotificationRequest request;
    request.notificationID = "export-completed-" + notificationJobID();
    request.kind = "export_completed";
    request.title = text("workspace.export.notification.completed.title");
    // Names only the last part of the path, such as "Demo.mp4", while the notification's
    // destination below keeps the full path for revealing the file.
    request.body =
        widgets::localized("workspace.export.notification.completed.body",
                           {{"project", workspace_.projectName}, {"file", url.filename().string()}})
            .toStdString();
    request.destination.kind = SystemNotificationDestination::Kind::revealFile;
    request.destination.file = url;
    notifications_->schedule(request);
}

// Stores the failure for the model first and then announces it, so failure_ is set even without a
// notification service. Both use the reworded failure, not the reported one.
void WorkspaceRenderModel::recordExportFailure(const ProjectOperationFailure& reported) {
    // A full disk names the project, not the folders of the snapshot the export reads.
    const ProjectOperationFailure failure =
        repository::RepositoryFailures::namingProject(reported, workspace_.projectName);
    assign(failure_, std::optional(failure));
    if (notifications_ == nullptr) {
        return;
    }
    ScheduleSystemNotificationRequest request;
    request.notificationID = "export-failed-" + notificationJobID();
    request.kind = "export_failed";
    request.title = text("workspace.export.notification.failed.title");
    request.body = widgets::localized("workspace.export.notification.failed.body",
                                      {{"project", workspace_.projectName},
                                       {"message", widgets::localizedSentence(failure.message)}})
                       .toStdString();
    request.destination.kind = SystemNotificationDestination::Kind::workspaceExport;
    request.destination.projectID = workspace_.projectID;
    // Stays empty if the export failed before a job was accepted; the project id then is the only
    // identifier in the destination.
    request.destination.jobID = activeJobID_;
    notifications_->schedule(request);
}

}  // namespace mirel::workspace
